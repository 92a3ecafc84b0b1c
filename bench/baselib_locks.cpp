// Locks and text growth of the base library, with locking on as it is once
// the background worker runs: thrMutex against std::mutex (and the futex
// calls of 1000 uncontended pairs), a shared text copy against a shared
// pointer copy, and appends against std::string.
#define BENCH_COUNT_SYSCALLS
#include "pair.h"

#include <memory>
#include <mutex>
#include <string>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_string.h"

using benchpair::Pair;

namespace {

// Runs a library operation and its standard counterpart through one Pair per benchmark, handing it
// both loops and the number of operations in each. The mutex and text-copy benchmarks switch
// locking on before they build their objects. Results are passed to DoNotOptimize where the
// compiler could otherwise drop the work.
constexpr int kBatch = 1000;

void BM_MutexVsStdMutex(benchmark::State& state) {
  benchpair::lockingOn();
  // Argument 0 passes false and 1 passes true. The peer is a plain std::mutex in both rows, so the
  // recursive row is measured against a lock that cannot be taken twice.
  thrMutex ours(state.range(0) != 0);
  std::mutex peer;
  Pair pair(benchpair::Side::Peer);
  long calls = 0;
  for (auto _ : state) {
    const long before = benchpair::syscallCount().load();
    pair.run([&] {
               for (int i = 0; i < kBatch; ++i) {
                 ours.lock();
                 ours.unlock();
               }
             },
             [&] {
               for (int i = 0; i < kBatch; ++i) {
                 peer.lock();
                 peer.unlock();
               }
             },
             kBatch);
    calls += benchpair::syscallCount().load() - before;
  }
  pair.report(state);
  // The sum is divided by iterations and not by kBatch, so the counter's name holds only while
  // kBatch is 1000: 30 calls over 10 iterations show as 3.
  state.counters["syscalls_per_1000"] = static_cast<double>(calls) / state.iterations();
}
BENCHMARK(BM_MutexVsStdMutex)->ArgName("recursive")->Arg(0)->Arg(1);

void BM_TextCopyVsSharedPtr(benchmark::State& state) {
  benchpair::lockingOn();
  zizCSBuf text("a shared text of the viewer");
  auto peerText = std::make_shared<std::string>("a shared text of the viewer");
  Pair pair(benchpair::Side::Peer);
  for (auto _ : state) {
    pair.run([&] {
               for (int i = 0; i < kBatch; ++i) {
                 zizCSBuf copy(text);
                 benchmark::DoNotOptimize(copy.rawText());
               }
             },
             [&] {
               for (int i = 0; i < kBatch; ++i) {
                 // Each pass raises the reference count and lowers it at the end of the scope;
                 // peerText keeps the string alive, so no pass frees it.
                 std::shared_ptr<std::string> copy(peerText);
                 benchmark::DoNotOptimize(copy.get());
               }
             },
             kBatch);
  }
  pair.report(state);
}
BENCHMARK(BM_TextCopyVsSharedPtr);

// n appends of one character, or of a 5-character text.
void BM_AppendVsStdString(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool chars = state.range(1) == 0;
  Pair pair(benchpair::Side::Peer);
  for (auto _ : state) {
    pair.run([&] {
               // The text starts empty in every run, so its growth and final release are timed
               // too; with 16 appends they weigh far more per append than with 4096.
               zizCSBuf s;
               for (int i = 0; i < n; ++i) {
                 if (chars) s.appendChar('x');
                 else s.appendText("abcde");
               }
               benchmark::DoNotOptimize(s.rawText());
             },
             [&] {
               std::string s;
               for (int i = 0; i < n; ++i) {
                 if (chars) s.push_back('x');
                 else s.append("abcde");
               }
               benchmark::DoNotOptimize(s.data());
             },
             n);
  }
  pair.report(state);
}
// Six rows: each append count with single characters (0) and with the 5-character text (1), which
// at 4096 appends builds 20480 characters.
BENCHMARK(BM_AppendVsStdString)->ArgNames({"appends", "text"})->ArgsProduct({{16, 256, 4096}, {0, 1}});

}  // namespace
