// Ours against a peer in one benchmark row: each iteration runs a batch of
// each, timed separately, and the row carries both per-operation times and
// their ratio (ours / peer).
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdarg>

namespace benchpair {

using Clock = std::chrono::steady_clock;

template <class F>
double seconds(F &&f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Accumulates the two batches; report() writes the counters.
struct Pair {
  double ours = 0, peer = 0;
  double ops = 0;  // operations per batch
  template <class O, class P>
  void run(O &&o, P &&p, double batchOps) {
    ops = batchOps;
    ours += seconds(o);
    peer += seconds(p);
  }
  void report(benchmark::State &state) const {
    const double n = static_cast<double>(state.iterations()) * ops;
    state.counters["ours_ns"] = n > 0 ? ours / n * 1e9 : 0;
    state.counters["peer_ns"] = n > 0 ? peer / n * 1e9 : 0;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
  }
};

// Every futex call goes through the C library's syscall(): counting them
// there shows whether an uncontended lock enters the kernel.
inline std::atomic<long> &syscallCount() {
  static std::atomic<long> n{0};
  return n;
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
