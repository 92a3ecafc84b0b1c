// The pool memory managers against malloc: allocate and release batches of
// small blocks of mixed sizes, the pattern of short-lived toolkit objects.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "basictk/baselib/ziz_base.h"

namespace {

constexpr int kBatch = 1024;

size_t sizeAt(int i, size_t maxSize) { return 8 + (static_cast<size_t>(i) * 2654435761u) % maxSize; }

template <class Alloc, class Free>
void churn(benchmark::State& state, Alloc alloc, Free release) {
  size_t maxSize = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) blocks[i] = alloc(sizeAt(i, maxSize));
    benchmark::DoNotOptimize(blocks.data());
    // Release every other block first, then the rest, so that free lists and
    // buddy merges see interleaved holes.
    for (int i = 0; i < kBatch; i += 2) release(blocks[i]);
    for (int i = 1; i < kBatch; i += 2) release(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Malloc(benchmark::State& state) {
  churn(state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

void BM_BlockPool(benchmark::State& state) {
  zizBlockPoolMgr pool(131072);
  churn(state, [&](size_t n) { return pool.allocate(n, 8); }, [&](void* p) { pool.deallocate(p); });
}

void BM_BuddyPool(benchmark::State& state) {
  zizBuddyPoolMgr pool(131072);
  churn(state, [&](size_t n) { return pool.allocate(n, 8); }, [&](void* p) { pool.deallocate(p); });
}

void BM_BuddyPoolShortHeader(benchmark::State& state) {
  zizBuddyPoolMgr pool(131072);
  churn(state, [&](size_t n) { return pool.allocate(n, 4); }, [&](void* p) { pool.deallocate(p); });
}

}  // namespace

BENCHMARK(BM_Malloc)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_BlockPool)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_BuddyPool)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_BuddyPoolShortHeader)->Arg(64)->Arg(512);
