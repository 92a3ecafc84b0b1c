// A GPU's recording pattern through handle memory against glibc's
// malloc/realloc/free doing the same sequence; the counters give both
// times per block and ours / malloc.
//
// Each side runs in a child process of its own, forked from the same
// parent state: in one process both sides share the C library's heap, so
// each side's time depends on what the other left there (trimmed tops,
// fragmented bins) rather than on its own pattern. A child repeats its
// side a fixed number of times per row and sends the median time per
// block back through a pipe; the order of the two children turns every
// iteration. Times are the child's processor time.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pair.h"
#include "tvr/tvrtoolkit/core/tvr_memmgr.h"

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

// Runs f the given number of times in a forked child and returns the
// child's median seconds per run; negative when the child failed.
template <class F>
double child_median(F&& f, int runs) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return -1;
  }
  if (pid == 0) {
    close(fd[0]);
    std::vector<double> t(static_cast<size_t>(runs));
    for (double& s : t) s = benchpair::seconds(f);
    std::nth_element(t.begin(), t.begin() + runs / 2, t.end());
    const double median = t[static_cast<size_t>(runs / 2)];
    const bool sent = write(fd[1], &median, sizeof median) == static_cast<ssize_t>(sizeof median);
    _exit(sent ? 0 : 1);
  }
  close(fd[1]);
  double median = -1;
  if (read(fd[0], &median, sizeof median) != static_cast<ssize_t>(sizeof median)) median = -1;
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? median : -1;
}

void BM_RecordingPattern(benchmark::State& state) {
  const Pattern p = make_pattern(static_cast<int>(state.range(0)));
  std::vector<TvrMemBlock*> handles(p.sizes.size());
  std::vector<void*> blocks(p.sizes.size());
  auto ours = [&] { run_ours(p, handles); };
  auto peer = [&] { run_malloc(p, blocks); };
  // About 50 ms of work per child, never fewer than 21 runs.
  const int runs = std::max(21, static_cast<int>(500000 / p.sizes.size())) | 1;
  benchpair::Pair pair(benchpair::Side::Peer);
  pair.ops = static_cast<double>(p.sizes.size());
  bool ours_first = true;
  for (auto _ : state) {
    double o, q;
    if (ours_first) {
      o = child_median(ours, runs);
      q = child_median(peer, runs);
    } else {
      q = child_median(peer, runs);
      o = child_median(ours, runs);
    }
    if (o < 0 || q < 0) {
      state.SkipWithError("a child process failed");
      break;
    }
    pair.ours += o;
    pair.peer += q;
    ours_first = !ours_first;
  }
  pair.report(state);
}
BENCHMARK(BM_RecordingPattern)->Arg(1000)->Arg(5000)->Arg(20000)->UseRealTime();

}  // namespace
