// A GPU's recording pattern through handle memory against glibc's
// malloc/realloc/free doing the same sequence, timed in one run; the
// counters give both times per block and ours / malloc.
//
// Both sides share the caches and the C library's heap, so each run starts
// with whatever the run before it left. The order turns every iteration
// (ours first, then malloc first), so each side follows itself as often as
// it follows the other. Times are the thread's processor time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pair.h"
#include "tvr/tvrtoolkit/tvr_memmgr.h"

namespace {

// One recording: sizes to append, which blocks grow (and by how much),
// which are freed before the compaction.
struct Pattern {
  std::vector<int32_t> sizes;
  std::vector<int32_t> growth;  // 0: not grown
  std::vector<char> freed;
};

Pattern make_pattern(int n) {
  Pattern p;
  unsigned x = 12345;
  auto next = [&] { return (x = x * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < n; ++i) {
    p.sizes.push_back(static_cast<int32_t>(8 * (1 + next() % 32)));  // 8-256 bytes
    p.growth.push_back(next() % 3 == 0 ? static_cast<int32_t>(8 * (1 + next() % 8)) : 0);
    p.freed.push_back(next() % 4 == 0);
  }
  return p;
}

void run_ours(const Pattern& p, std::vector<TvrMemBlock*>& handles) {
  TvrMemMgr* mgr = nullptr;
  itvrMemMgrCreate(&mgr, nullptr);
  size_t n = p.sizes.size();
  for (size_t i = 0; i < n; ++i) {
    MemMgrAllocateHandle(mgr, p.sizes[i], -1, 0, &handles[i]);
    memset(itvrMemMgrData(handles[i]), 1, static_cast<size_t>(p.sizes[i]));
  }
  for (size_t i = 0; i < n; ++i)
    if (p.growth[i]) itvrMemMgrResize(mgr, &handles[i], p.sizes[i] + p.growth[i]);
  for (size_t i = 0; i < n; ++i)
    if (p.freed[i]) MemMgrFreeHandle(mgr, &handles[i]);
  itvrMemMgrCompact(mgr);
  benchmark::DoNotOptimize(mgr->page_count);
  itvrMemMgrDestroy(&mgr);
}

void run_malloc(const Pattern& p, std::vector<void*>& blocks) {
  size_t n = p.sizes.size();
  for (size_t i = 0; i < n; ++i) {
    blocks[i] = malloc(static_cast<size_t>(p.sizes[i]));
    memset(blocks[i], 1, static_cast<size_t>(p.sizes[i]));
  }
  for (size_t i = 0; i < n; ++i)
    if (p.growth[i]) blocks[i] = realloc(blocks[i], static_cast<size_t>(p.sizes[i] + p.growth[i]));
  for (size_t i = 0; i < n; ++i)
    if (p.freed[i]) {
      free(blocks[i]);
      blocks[i] = nullptr;
    }
  for (void* b : blocks) free(b);
  benchmark::DoNotOptimize(blocks.data());
}

void BM_RecordingPattern(benchmark::State& state) {
  const Pattern p = make_pattern(static_cast<int>(state.range(0)));
  std::vector<TvrMemBlock*> handles(p.sizes.size());
  std::vector<void*> blocks(p.sizes.size());
  auto ours = [&] { run_ours(p, handles); };
  auto peer = [&] { run_malloc(p, blocks); };
  benchpair::Pair pair;
  pair.ops = static_cast<double>(p.sizes.size());
  bool ours_first = true;
  for (auto _ : state) {
    if (ours_first) {
      pair.ours += benchpair::seconds(ours);
      pair.peer += benchpair::seconds(peer);
    } else {
      pair.peer += benchpair::seconds(peer);
      pair.ours += benchpair::seconds(ours);
    }
    ours_first = !ours_first;
  }
  pair.report(state);
}
BENCHMARK(BM_RecordingPattern)->Arg(1000)->Arg(5000)->Arg(20000);

}  // namespace
