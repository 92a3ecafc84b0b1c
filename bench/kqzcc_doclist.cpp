// Merging a server listing into the workspace document list: 10^4 answers
// into 10^5 records (mostly updates) and 10^5 into 10^4 (mostly new
// records), with the rows a tenth the size beside them, and as many answers
// as records from 10^3 to 10^6, each row printing its growth over the row a
// tenth its size (growth_x10: linear is 10).
// The peer does the key work of the same merge with std::map: each
// answer's model name and ObjID looked up (and filed when new), then one
// walk over every name, as the merge's instance and disposal passes walk
// the list. Each iteration starts from a fresh list of the row's records
// (not timed) and alternates which side runs first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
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
    jzvcxmlRegisterTypes();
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
struct Cache {
  explicit Cache(jzvc::SeqDXRDocInfo* records) : core(&owner), cache(-1, false) {
    cache.setListener(&policy);
    if (!cache.init(&core, "WS", "http://bench", true)) std::abort();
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

void BM_MergeListing(benchmark::State& state) {
  folder();
  const long answers = state.range(0);
  const long records = state.range(1);
  xptr<jzvc::SeqDXRDocInfo> initial = listing(records, records, "1000");
  // Updates of records already listed, and new records past the list's end.
  xptr<jzvc::SeqDXRDocInfo> update = listing(answers, records, "2000");
  benchpair::Pair pair(benchpair::Side::Peer);
  long batch = 0;
  size_t after = 0;
  for (auto _ : state) {
    auto cache = std::make_unique<Cache>(initial.get());
    MapList peer;
    peer.merge(initial.get());
    std::vector<xstring> modified;
    pair.alternate(
        [&] {
          benchmark::DoNotOptimize(
              cache->cache.documents()->mergeServerList(update.get(), nullptr, 0, nullptr, false, modified));
        },
        [&] { benchmark::DoNotOptimize(peer.merge(update.get())); }, batch++);
    after = cache->cache.documents()->size();
    if (after != peer.byName.size()) state.SkipWithError("the lists differ after the merge");
  }
  pair.report(state);
  state.counters["records_after"] = static_cast<double>(after);
  // Each side's time per merge by row, for the growth of the row ten times
  // larger; the peer's shows what the machine's caches alone add.
  static std::map<std::pair<long, long>, std::pair<double, double>> perMerge;
  const double ours = state.counters["ours_ns"], theirs = state.counters["peer_ns"];
  perMerge[{answers, records}] = {ours, theirs};
  auto smaller = perMerge.find({answers / 10, records / 10});
  if (smaller != perMerge.end() && smaller->second.first > 0 && smaller->second.second > 0) {
    state.counters["growth_x10"] = ours / smaller->second.first;
    state.counters["peer_growth_x10"] = theirs / smaller->second.second;
  }
}

BENCHMARK(BM_MergeListing)
    ->ArgNames({"answers", "records"})
    ->Args({1000, 10000})
    ->Args({10000, 100000})
    ->Args({10000, 1000})
    ->Args({100000, 10000})
    ->Args({1000, 1000})
    ->Args({10000, 10000})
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
