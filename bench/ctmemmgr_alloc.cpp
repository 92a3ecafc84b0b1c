// Allocation paths of the core memory manager and the expandable arrays.
#define BENCH_COUNT_SYSCALLS
#include "pair.h"

#include <cstdlib>
#include <vector>

#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ct_sort.h"
#include "basictk/ctmemmgr/ct_tree.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"

using benchpair::Pair;

namespace {

// getmem/rlsmem (zero fill, chain, free fill) against calloc/free, and the
// futex calls per 1000 pairs. Unlocked first; the locked run, registered
// last, switches locking on for the rest of the process.
void blockVsCalloc(benchmark::State& state, bool locked) {
  if (locked) benchpair::lockingOn();
  const int len = static_cast<int>(state.range(0));
  constexpr int kBatch = 1000;
  Pair pair(benchpair::Side::Peer);
  long calls = 0;
  for (auto _ : state) {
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
void BM_ChainBlockVsCalloc(benchmark::State& state) { blockVsCalloc(state, false); }
BENCHMARK(BM_ChainBlockVsCalloc)->Arg(16)->Arg(1000)->Arg(10000);

// Its own 24-byte row, given back at the end: the benchmarks after it (the
// array appends start from 24-byte blocks) run without a row that no one
// else holds objects in, whose one clump would be made and freed per array.
void BM_ClumpObject(benchmark::State& state) {
  const int row = clump_register_std("bench", 24);
  std::vector<void*> live(256);
  for (auto _ : state) {
    for (void*& p : live) p = getmem(24);
    for (void* p : live) rlsmem(p);
  }
  state.SetItemsProcessed(state.iterations() * 256);
  clump_unregister(row);
}
BENCHMARK(BM_ClumpObject);

// Appends of n ints from empty, against push_back into an empty vector. The
// second argument is the arrays (vectors) per timed batch: with one, the two
// readings of the thread clock around a batch (a system call here, about a
// microsecond) are a large part of a 1000-element batch on both sides and
// pull the ratio towards 1; more arrays per batch show the ratio of the
// appends alone.
void BM_XarAppendVsPushBack(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int arrays = static_cast<int>(state.range(1));
  Pair pair(benchpair::Side::Peer);
  for (auto _ : state) {
    pair.run([&] {
               for (int k = 0; k < arrays; ++k) {
                 int* a = static_cast<int*>(xar_alloc(0, sizeof(int), 8));
                 for (int i = 0; i < n; ++i) XAR_APPEND(&a, 1, &i);
                 benchmark::DoNotOptimize(a);
                 XAR_FREE(&a);
               }
             },
             [&] {
               for (int k = 0; k < arrays; ++k) {
                 std::vector<int> v;
                 for (int i = 0; i < n; ++i) v.push_back(i);
                 benchmark::DoNotOptimize(v.data());
               }
             },
             static_cast<double>(n) * arrays);
  }
  pair.report(state);
}
BENCHMARK(BM_XarAppendVsPushBack)->Args({1000, 1})->Args({1000, 20})->Args({100000, 1});

void BM_SortElements(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::vector<int> base(static_cast<size_t>(n));
  unsigned x = 1;
  for (int& v : base) v = static_cast<int>((x = x * 1103515245u + 12345u) >> 8);
  for (auto _ : state) {
    std::vector<int> v = base;
    sort_elem_array(n, int_ptr_compare, v.data(), sizeof(int));
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortElements)->Arg(1000)->Arg(100000);

int key_compare(const void* a, const void* b) {
  auto x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void BM_RedBlackInsertDelete(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    BTree* t = btree_create(0);
    unsigned x = 7;
    for (int i = 0; i < n; ++i)
      btree_insert_balanced(t, reinterpret_cast<void*>(static_cast<intptr_t>((x = x * 69069u + 1) >> 4)),
                            key_compare);
    while (t->root) btree_delete_node(t, t->root);
    btree_free(&t);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RedBlackInsertDelete)->Arg(10000);

// Last: locking stays on from here.
void BM_LockedBlockVsCalloc(benchmark::State& state) { blockVsCalloc(state, true); }
BENCHMARK(BM_LockedBlockVsCalloc)->Arg(16)->Arg(1000)->Arg(10000);

}  // namespace
