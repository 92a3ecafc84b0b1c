// Merging a server listing into the workspace document list: 10^4 answers
// into 10^5 records (mostly updates) and 10^5 into 10^4 (mostly new
// records), with the rows a tenth the size beside them, and as many answers
// as records from 10^3 to 10^6.
// The peer does the key work of the same merge with std::map: each
// answer's model name and ObjID looked up (and filed when new), then one
// walk over every name, as the merge's instance and disposal passes walk
// the list. Each merge starts from a fresh list of the row's records (not
// timed) and alternates which side runs first.
// A row whose tenth is 10^3 or more also merges that tenth in each of its
// iterations, just before its own merge, and prints the growth per tenfold
// (growth_x10, ours; peer_growth_x10, the peer's; linear is 10): rows run
// seconds apart on a shared machine, and a ratio of two rows' times would
// carry the machine's change between them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_policy.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_host.h"
#include "pair.h"
#include "servertypes/jzvcxml/jzvcxml.h"

namespace {

std::string modelName(long i) {
  char name[32];
  std::snprintf(name, sizeof name, "document%07ld.prt", i);
  return name;
}

xptr<jzvc::DXRDocInfo> answer(long i, const char* time) {
  const std::string model = modelName(i);
  char objID[32], content[64];
  std::snprintf(objID, sizeof objID, "O%ld", i);
  std::snprintf(content, sizeof content, "O%ld:%s", i, time);
  xptr<jzvc::SeqItem> items(new jzvc::SeqItem());
  items->set(0, xptr<jzvc::DocItem>(new jzvc::DocItem_i(0, model.c_str(), content, 4096, time)));
  return xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(model.c_str(), xstring(), objID, "part", time,
                                                         xptr<stringdict>(), items, false, false));
}

// Answers for records first .. first + count - 1, spread over span names.
xptr<jzvc::SeqDXRDocInfo> listing(long count, long span, const char* time) {
  xptr<jzvc::SeqDXRDocInfo> seq(new jzvc::SeqDXRDocInfo());
  const long step = span > count ? span / count : 1;
  for (long i = 0; i < count; ++i) seq->set(static_cast<xint>(i), answer(i * step, time));
  return seq;
}

struct Folder {
  Folder() {
    zom_life_start(jzvcxmlTypesLayer);
    tmp = benchpair::scratchDir("zom_bench_doclist");
    kqzl_cachedir_create_root(tmp.c_str());
  }
  std::string tmp;
};

Folder& folder() {
  static Folder* f = new Folder;
  return *f;
}

// A started cache whose list holds the given records.
// Two at once need two workspaces: each holds its root's lock.
struct Cache {
  Cache(jzvc::SeqDXRDocInfo* records, const char* workspace) : core(&owner), cache(-1, false) {
    cache.setListener(&policy);
    if (!cache.init(&core, workspace, "http://bench", true)) std::abort();
    std::vector<xstring> modified;
    cache.documents()->mergeServerList(records, nullptr, 0, nullptr, true, modified);
  }
  ~Cache() { cache.setListener(nullptr); }
  kqzlhost::NoOwner owner;
  kqzlhost::CountingCore core;
  kqzccCachePolicy policy;
  KQZLCache cache;
};

// The peer's list: name to record number, ObjID to record number.
struct MapList {
  std::map<std::string, long> byName;
  std::map<std::string, long> byObjID;
  long merge(jzvc::SeqDXRDocInfo* answers) {
    for (xint i = 0; i < answers->getarraysize(); ++i) {
      xptr<jzvc::DXRDocInfo> a = answers->get(i);
      const std::string name = a->ModelName().narrowText();
      const std::string objID = a->ObjID().narrowText();
      auto hit = byName.find(name);
      if (hit == byName.end()) {
        const long n = static_cast<long>(byName.size());
        byName.emplace(name, n);
        byObjID.emplace(objID, n);
      } else if (byObjID.find(objID) == byObjID.end()) {
        byObjID.emplace(objID, hit->second);
      }
    }
    long sum = 0;
    for (const auto& [name, n] : byName) sum += n + static_cast<long>(name.size());
    return sum;
  }
};

// A row's listings: the records its list starts with and the answers
// merged into them.
struct Row {
  Row(long answers, long records)
      : initial(listing(records, records, "1000")), update(listing(answers, records, "2000")) {}
  xptr<jzvc::SeqDXRDocInfo> initial;
  // Updates of records already listed, and new records past the list's end.
  xptr<jzvc::SeqDXRDocInfo> update;
};

// A fresh list of the row's records on each side (the set-up, not timed),
// then one merge of each into it.
struct Merge {
  Merge(Row& r, const char* workspace) : row(r), cache(std::make_unique<Cache>(r.initial.get(), workspace)) {
    peer.merge(r.initial.get());
  }
  // Times the merges into pair; which runs first follows batch. The records
  // after the merge, -1 when the sides' lists differ.
  long run(benchpair::Pair& pair, long batch) {
    std::vector<xstring> modified;
    pair.alternate(
        [&] {
          benchmark::DoNotOptimize(
              cache->cache.documents()->mergeServerList(row.update.get(), nullptr, 0, nullptr, false, modified));
        },
        [&] { benchmark::DoNotOptimize(peer.merge(row.update.get())); }, batch);
    const size_t after = cache->cache.documents()->size();
    return after == peer.byName.size() ? static_cast<long>(after) : -1;
  }
  Row& row;
  std::unique_ptr<Cache> cache;
  MapList peer;
};

// The middle of the values (the mean of the middle two).
void BM_MergeListing(benchmark::State& state) {
  folder();
  const long answers = state.range(0);
  const long records = state.range(1);
  Row row(answers, records);
  std::unique_ptr<Row> tenth;
  if (answers / 10 >= 1000 && records / 10 >= 1000) tenth = std::make_unique<Row>(answers / 10, records / 10);
  benchpair::Pair pair(benchpair::Side::Peer), tenthPair(benchpair::Side::Peer);
  // Each iteration's growth: an iteration slowed by the machine slows both
  // of its merges.
  std::vector<double> growth, peerGrowth;
  long batch = 0;
  long after = 0;
  for (auto _ : state) {
    const double ours0 = pair.ours, peer0 = pair.peer, tenthOurs0 = tenthPair.ours, tenthPeer0 = tenthPair.peer;
    // The row's lists are set up first, the tenth's after them: the tenth
    // merges right after its own set-up, as the row would, and the row
    // right after the tenth, not a set-up of seconds later.
    Merge merge(row, "WS");
    std::unique_ptr<Merge> tenthMerge;
    if (tenth) {
      tenthMerge = std::make_unique<Merge>(*tenth, "WS10");
      if (tenthMerge->run(tenthPair, batch) < 0) state.SkipWithError("the lists differ after the merge");
    }
    after = merge.run(pair, batch++);
    if (after < 0) state.SkipWithError("the lists differ after the merge");
    if (tenth && tenthPair.ours > tenthOurs0 && tenthPair.peer > tenthPeer0) {
      growth.push_back((pair.ours - ours0) / (tenthPair.ours - tenthOurs0));
      peerGrowth.push_back((pair.peer - peer0) / (tenthPair.peer - tenthPeer0));
    }
  }
  pair.report(state);
  state.counters["records_after"] = static_cast<double>(after);
  if (!growth.empty()) {
    state.counters["growth_x10"] = benchpair::median(growth);
    state.counters["peer_growth_x10"] = benchpair::median(peerGrowth);
  }
}

// Rows of up to 10^4 records take milliseconds: more iterations steady them.
BENCHMARK(BM_MergeListing)
    ->ArgNames({"answers", "records"})
    ->Args({1000, 10000})
    ->Args({10000, 1000})
    ->Args({1000, 1000})
    ->Args({10000, 10000})
    ->Iterations(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_MergeListing)
    ->ArgNames({"answers", "records"})
    ->Args({10000, 100000})
    ->Args({100000, 10000})
    ->Args({100000, 100000})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The largest row: two merges, its set-up alone takes seconds.
BENCHMARK(BM_MergeListing)
    ->ArgNames({"answers", "records"})
    ->Args({1000000, 1000000})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
