// Singular value decomposition against LAPACK's dgesvd and the complex
// polynomial root finder against GSL's companion-matrix solver, timed in
// the same run; each result row carries both times and their ratio.
#include <benchmark/benchmark.h>
#include <gsl/gsl_poly.h>
#include <lapacke.h>

#include <chrono>
#include <random>
#include <vector>

#include "numerics/polyroot.h"
#include "numerics/svd.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double seconds(F &&f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void report(benchmark::State &state, double ours, double peer) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["peer_us"] = peer / n * 1e6;
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}

void BM_SvdVsLapack(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0)), m = n + n / 2;
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<double> a(m * n);
  for (double &x : a) x = d(rng);
  std::vector<double> work(m * n), w(n), v(n * n), u(m * n), vt(n * n), superb(n);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    work = a;
    ours += seconds([&] { singular_value_decomposition(work.data(), m, n, w.data(), v.data()); });
    work = a;
    peer += seconds([&] {
      LAPACKE_dgesvd(LAPACK_ROW_MAJOR, 'S', 'A', m, n, work.data(), n, w.data(), u.data(), n,
                     vt.data(), n, superb.data());
    });
    benchmark::DoNotOptimize(w.data());
  }
  report(state, ours, peer);
}
BENCHMARK(BM_SvdVsLapack)->Arg(4)->Arg(16)->Arg(64)->Arg(128);

void BM_PolyRootsVsGsl(benchmark::State &state) {
  const int deg = static_cast<int>(state.range(0));
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<double> c(deg + 1);
  for (double &x : c) x = d(rng);
  c[deg] = 1;
  std::vector<double> work(deg + 1), re(deg), im(deg), z(2 * deg);
  gsl_poly_complex_workspace *ws = gsl_poly_complex_workspace_alloc(deg + 1);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    ours += seconds([&] { poly_root_cmplx(c.data(), work.data(), deg, re.data(), im.data()); });
    peer += seconds([&] { gsl_poly_complex_solve(c.data(), deg + 1, ws, z.data()); });
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(z.data());
  }
  gsl_poly_complex_workspace_free(ws);
  report(state, ours, peer);
}
BENCHMARK(BM_PolyRootsVsGsl)->Arg(4)->Arg(12)->Arg(30);

}  // namespace
