// The core memory manager with locking on (as once the background worker
// runs) against calloc/free on one thread, with the futex calls per 1000
// pairs.
#define BENCH_COUNT_SYSCALLS
#include "pair.h"

#include <cstdlib>

#include "basictk/baselib/thr.h"
#include "coretools/ctmemmgr/ctmemmgr.h"

using benchpair::Pair;

namespace {

// Times getmem with rlsmem against calloc with free on one thread, after locking has been switched
// on. The batch size also gives the syscall counter its meaning, since calls are divided by
// iterations only.
constexpr int kBatch = 1000;

void BM_LockedBlockVsCalloc(benchmark::State& state) {
  // The library calls this function again for each argument and trial. The static initialiser runs
  // once per process, so the two active threads are added only once.
  static bool on = [] {
    thrEnableThreading();
    thrAddActiveThreads(2);
    return true;
  }();
  (void)on;
  const int len = static_cast<int>(state.range(0));
  Pair pair;
  long calls = 0;
  for (auto _ : state) {
    // The count is taken around the whole pair, so calls made by either side are included.
    const long before = benchpair::syscallCount().load();
    pair.run([&] {
               for (int i = 0; i < kBatch; ++i) {
                 void* p = getmem(len);
                 benchmark::DoNotOptimize(p);
                 rlsmem(p);
               }
             },
             [&] {
               for (int i = 0; i < kBatch; ++i) {
                 void* p = std::calloc(1, static_cast<size_t>(len));
                 benchmark::DoNotOptimize(p);
                 std::free(p);
               }
             },
             kBatch);
    calls += benchpair::syscallCount().load() - before;
  }
  pair.report(state);
  state.counters["syscalls_per_1000"] = static_cast<double>(calls) / state.iterations();
}
BENCHMARK(BM_LockedBlockVsCalloc)->Arg(16)->Arg(1000)->Arg(10000);

}  // namespace
