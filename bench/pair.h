// Ours against a peer in one benchmark row: each iteration runs a batch of
// each, timed separately, and the row carries both per-operation times and
// their ratio (ours / peer).
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include "basictk/life/zom_life.h"
#include "main/zom_bench_table.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace benchpair {

// The median of the figures (of the two middle ones, for an even count); 0
// for none.
inline double median(const std::vector<double>& figures) {
  if (figures.empty()) return 0;
  std::vector<double> values(figures);
  const size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + half, values.end());
  if (values.size() % 2 != 0) return values[half];
  return (*std::max_element(values.begin(), values.begin() + half) + values[half]) / 2;
}

// The calling thread's processor time: on a shared machine wall time mostly
// measures the other jobs.
inline double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F>
double seconds(F &&f) {
  const double t0 = threadSeconds();
  f();
  return threadSeconds() - t0;
}

// What the other side of a row is: a peer (another implementation of the
// same job; its ratio is a goal) or a floor (memcpy, a raw read, a vector
// copy; its ratio only shows how far the limit is). The counters carry the
// word, so no row passes a floor off as a peer.
enum class Side { Peer, Floor };

inline const char *sideName(Side s) { return s == Side::Peer ? "peer" : "floor"; }

// Accumulates the two batches; report() writes the counters. The two sides
// take turns at running first, so that neither always finds the caches and
// the frequency the other left behind.
struct Pair {
  explicit Pair(Side s) : side(s) {}
  Side side;
  double ours = 0, peer = 0;  // seconds of each side (peer: the other side, peer or floor)
  double ops = 0;  // operations per batch
  long turns = 0;
  template <class O, class P>
  void run(O &&o, P &&p, double batchOps) {
    ops = batchOps;
    if (turns++ % 2 == 0) {
      ours += seconds(o);
      peer += seconds(p);
    } else {
      peer += seconds(p);
      ours += seconds(o);
    }
  }
  // One of each, one operation per batch; which runs first alternates with
  // the batch number.
  template <class O, class P>
  void alternate(O &&o, P &&p, long batch) {
    ops = 1;
    if (batch & 1) {
      peer += seconds(p);
      ours += seconds(o);
    } else {
      ours += seconds(o);
      peer += seconds(p);
    }
  }
  void report(benchmark::State &state) const {
    const double n = static_cast<double>(state.iterations()) * ops;
    const std::string name = sideName(side);
    state.counters["ours_ns"] = n > 0 ? ours / n * 1e9 : 0;
    state.counters[name + "_ns"] = n > 0 ? peer / n * 1e9 : 0;
    state.counters[side == Side::Peer ? "ratio" : "floor_ratio"] = peer > 0 ? ours / peer : 0;
  }
};

// The peer of a file reader: the file's bytes read raw, counted.
inline size_t rawRead(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  static char buf[1 << 16];
  size_t n = 0, k;
  while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) n += k;
  std::fclose(f);
  return n;
}

// A file of pseudo-random bytes (xorshift from a fixed seed: the same bytes
// every run), for rows that move file contents; false when it could not
// be written whole.
// A private folder under /tmp, removed with what it holds when the table
// stops: a row's data runs to hundreds of MB, and its set-up is never torn
// down.
inline std::string scratchDir(const char *prefix) {
  std::string path = std::string("/tmp/") + prefix + "_XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) std::abort();
  zom_bench_keep_scratch(path);
  return path;
}

inline bool writeNoiseFile(const std::string &path, int64_t bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  static char piece[1 << 20];
  uint64_t x = 88172645463325252ull;
  bool ok = true;
  for (int64_t done = 0; ok && done < bytes; done += static_cast<int64_t>(sizeof piece)) {
    for (char &c : piece) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      c = static_cast<char>(x);
    }
    const size_t n = static_cast<size_t>(bytes - done < int64_t{sizeof piece} ? bytes - done : int64_t{sizeof piece});
    ok = std::fwrite(piece, 1, n, f) == n;
  }
  return std::fclose(f) == 0 && ok;
}

// Locking on, as once the background worker runs (benchmarks that need it
// are registered after those that do not): the table's threads row, which
// the program's main started unless a benchmark stopped the table since.
inline void lockingOn() {
  if (!zom_life_start(kZomBenchLayer)) std::abort();
}

// Every futex call goes through the C library's syscall(): counting them
// there shows whether an uncontended lock enters the kernel.
inline std::atomic<long> &syscallCount() {
  static std::atomic<long> n{0};
  return n;
}

// Wall time, for sides whose work is I/O or another process (the calling
// thread's processor time would miss it).
template <class F>
double wallSeconds(F &&f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Both sides once per iteration by wall time, taking turns at running
// first; each answers true when its work succeeded. Adds each side's
// seconds; false, with the row stopped by the error, when a side failed.
template <class O, class P>
bool alternateWall(benchmark::State &state, O &&o, P &&p, double &ours, double &peer, const char *error) {
  bool oursFirst = true;
  for (auto _ : state) {
    bool ok = true;
    if (oursFirst) {
      ours += wallSeconds([&] { ok = o() && ok; });
      peer += wallSeconds([&] { ok = p() && ok; });
    } else {
      peer += wallSeconds([&] { ok = p() && ok; });
      ours += wallSeconds([&] { ok = o() && ok; });
    }
    oursFirst = !oursFirst;
    if (!ok) {
      state.SkipWithError(error);
      return false;
    }
  }
  return true;
}

// The counters of a wall-time row: milliseconds per iteration of each side
// and their ratio (ours / the other side), named by what the other side is.
inline void reportWall(benchmark::State &state, double ours, double peer, Side side = Side::Peer) {
  const double n = static_cast<double>(state.iterations());
  const std::string name = sideName(side);
  state.counters["ours_ms"] = n > 0 ? ours / n * 1e3 : 0;
  state.counters[name + "_ms"] = n > 0 ? peer / n * 1e3 : 0;
  state.counters[side == Side::Peer ? "ratio" : "floor_ratio"] = peer > 0 ? ours / peer : 0;
}

}  // namespace benchpair

// Defined by the benchmark that counts system calls (BENCH_COUNT_SYSCALLS).
#ifdef BENCH_COUNT_SYSCALLS
extern "C" long syscall(long number, ...) {
  using Fn = long (*)(long, long, long, long, long, long, long);
  static Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "syscall"));
  va_list ap;
  va_start(ap, number);
  long a[6];
  for (long &x : a) x = va_arg(ap, long);
  va_end(ap);
  benchpair::syscallCount().fetch_add(1, std::memory_order_relaxed);
  return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
#endif
