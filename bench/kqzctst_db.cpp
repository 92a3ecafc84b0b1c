// The imitation database's folder: opening a store of 10^3 to 2*10^5
// documents against a bare Xerces-C SAX parse of the same two list files
// (peer: the goal is within 2x; each row prints its growth per tenfold over
// the row before, linear being 10). Beside it a floor: the same records
// made in code from ready texts and released again (`floor_records_ms`),
// which any reader of the lists must do besides the parse;
// `floor_parse_and_records_ratio` is the least ratio such a reader can
// show over this Xerces. Then one bracketed operation at 10^3 and 10^4
// documents against serializing the two lists into memory (floor: what
// any save must do; the per-operation time should grow at most linearly
// from one size to the next). The folders lie on tmpfs so that the syncs
// of a save do not measure the disk.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>

#include "kqzctst/kqzctstsrc/kqzctst_db.h"
#include "pair.h"
#include "soap_reply.h"

namespace {

std::string serialized(jzvc::SeqDXRDocInfo* list) { return kqzctstListBytes(list); }

xptr<jzvc::DXRDocInfo> document(int i, bool workspace) {
  xptr<stringdict> p(stringdict::create());
  std::string n = "doc" + std::to_string(i);
  p->set("JZVNumber", xstring((n + "_").c_str()));
  p->set("JZVName", xstring(n.c_str()));
  p->set("Iteration", xstring("1"));
  p->set("Version", xstring("A.1"));
  p->set("AuthoringApplication", xstring("DROVIK"));
  xptr<jzvc::SeqItem> items(jzvc::SeqItem::_create());
  items->append(xptr<jzvc::DocItem>(new jzvc::DocItem_i(0, xstring("whole"), xstring("kqzctst0000"), 0,
                                                        xstring("1000000000000"))));
  xstring id;
  id.format("%d", i + 1);
  if (workspace) {
    return xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(xstring(n.c_str()), xstring(), id,
                                                           xstring("ozv.dxr.DXRDocument"), xstring("1000000000000"),
                                                           p, items, 0, 0));
  }
  return xptr<jzvc::DXRDocInfo>(new jzvc::DXRJZVDocInfo_i(xstring(n.c_str()), xstring(), id,
                                                          xstring("ozv.dxr.DXRDocument"), xstring("1000000000000"), p,
                                                          items, xstring("/Public1")));
}

// A database folder holding n documents, half in the workspace, written as
// the store writes its lists.
struct Store {
  explicit Store(int n) {
    zom_life_start(jzvcTypesLayer);
    char name[] = "/dev/shm/kqzctst-bench.XXXXXX";
    root = ::mkdtemp(name);
    std::string db = root + "/DB";
    ::mkdir(db.c_str(), 0700);
    xptr<jzvc::SeqDXRDocInfo> ws(jzvc::SeqDXRDocInfo::_create()), dbDocs(jzvc::SeqDXRDocInfo::_create());
    for (int i = 0; i < n; ++i) (i % 2 ? dbDocs : ws)->append(document(i, i % 2 == 0));
    inside = serialized(ws.get());
    outside = serialized(dbDocs.get());
    std::ofstream(db + "/.inside", std::ios::binary) << inside;
    std::ofstream(db + "/.outside", std::ios::binary) << outside;
  }
  ~Store() {
    ::nftw(root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
           FTW_DEPTH | FTW_PHYS);
  }
  std::string root, inside, outside;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs both sides once per iteration, alternating which goes first, and
// reports their per-operation times and the ratio ours / other. Between
// them, untimed here, runs `between` (a floor that times itself).
template <class O, class P, class B = void (*)()>
void alternate(benchmark::State& state, O&& ours, P&& other, B&& between = [] {}) {
  double o = 0, p = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) {
      o += benchpair::seconds(ours);
      between();
      p += benchpair::seconds(other);
    } else {
      p += benchpair::seconds(other);
      between();
      o += benchpair::seconds(ours);
    }
    oursFirst = !oursFirst;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = o / n * 1e3;
  state.counters["other_ms"] = p / n * 1e3;
  state.counters["ratio"] = p > 0 ? o / p : 0;
}

struct Platform {
  Platform() { xercesc::XMLPlatformUtils::Initialize(); }
  ~Platform() { xercesc::XMLPlatformUtils::Terminate(); }
};

// The floor: the lists' records made through their constructors, as the
// store would hold them, and released.
void recordsAlone(int n) {
  xptr<jzvc::SeqDXRDocInfo> ws(jzvc::SeqDXRDocInfo::_create()), dbDocs(jzvc::SeqDXRDocInfo::_create());
  for (int i = 0; i < n; ++i) (i % 2 ? dbDocs : ws)->append(document(i, i % 2 == 0));
  benchmark::DoNotOptimize(ws->getarraysize() + dbDocs->getarraysize());
}

void BM_OpenVsBareParse(benchmark::State& state) {
  Platform platform;
  const int n = static_cast<int>(state.range(0));
  Store store(n);
  size_t docs = 0;
  auto ours = [&] {
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(store.root.c_str()));
    docs += static_cast<size_t>(db->docList(true)->getarraysize());
  };
  auto peer = [&] {
    benchsoap::bareParse(readAll(store.root + "/DB/.inside"));
    benchsoap::bareParse(readAll(store.root + "/DB/.outside"));
  };
  double floor = 0;
  alternate(state, ours, peer, [&] { floor += benchpair::seconds([&] { recordsAlone(n); }); });
  benchmark::DoNotOptimize(docs);
  const double floorMs = floor / static_cast<double>(state.iterations()) * 1e3;
  state.counters["floor_records_ms"] = floorMs;
  state.counters["floor_parse_and_records_ratio"] = (state.counters["other_ms"] + floorMs) / state.counters["other_ms"];
  state.SetLabel("peer: Xerces-C SAX parse of the two files");
  // The rows run from small to large: each compares with the one before.
  static double lastSize = 0, lastMs = 0;
  const double size = static_cast<double>(state.range(0)), ms = state.counters["ours_ms"];
  if (lastSize > 0 && lastMs > 0 && size > lastSize)
    state.counters["growth_x10"] = std::pow(ms / lastMs, 1.0 / std::log10(size / lastSize));
  lastSize = size;
  lastMs = ms;
}
BENCHMARK(BM_OpenVsBareParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_OpenVsBareParse)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OperationVsSerializeFloor(benchmark::State& state) {
  Store store(static_cast<int>(state.range(0)));
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(store.root.c_str()));
  xptr<stringseq> names(stringseq::create());
  names->append(xstring("doc0"));
  auto ours = [&] { db->wsUpdateDocs(nullptr, names, 0, 0, nullptr); };
  auto floor = [&] {
    benchmark::DoNotOptimize(serialized(db->docList(true).get()).size() +
                             serialized(db->docList(false).get()).size());
  };
  alternate(state, ours, floor);
  state.SetLabel("floor: serializing both lists");
}
BENCHMARK(BM_OperationVsSerializeFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
