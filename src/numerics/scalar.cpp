// One-dimensional roots, interval searches, extrapolation and quadrature.
#include "numerics/scalar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "coretools/ct_status.h"
#include "basictk/ctmemmgr/xar.h"
#include "numerics/workbuf_int.h"

namespace {

// Finds scalar roots, intervals where a predicate holds, limits for a step going to zero, and
// integrals, all through caller-supplied callbacks that receive an opaque user value. The sampling
// search looks for sign changes and passes each such span to the bracketed refiner, while the
// Newton solver finds its own bracket as it goes. The subdivision driver repeats a sweep over
// parameter lists until no new values are left. Callback status codes steer the loops, and their
// meaning differs between the routines. Iteration counts are capped, and running out gives
// E_CONVERGENCE.
constexpr int kNewtonIterations = 50;
constexpr int kExpansionStart = 14;
constexpr int kRefineIterations = 29;
constexpr int kHalvings = 17;
constexpr int kDefaultSweeps = 20;
constexpr int kLevels = 20;
constexpr int kRombergLevels = 13;
constexpr int kMaxComponents = 100;

}  // namespace

// ---------------------------------------------------------------- Newton

int solve_scalar_newton(scalar_eval_fn eval, intptr_t user, double x0, int options, double *x) {
  bool have_pos = false, have_neg = false;
  double pos = 0.0, neg = 0.0;
  double s = 1e10, offset = 0.0;
  double xi = x0, prev_step = 0.0;
  for (int k = 0; k < kNewtonIterations; ++k) {
    // After 15 evaluations without both signs, Newton steps no longer choose the points. The
    // search alternates around x0 at growing distances: if the smallest Newton step so far was 1,
    // it tries x0 + 1.4, x0 - 1.4, then x0 + 3.36.
    const bool expanding = k > kExpansionStart && !(have_pos && have_neg);
    if (expanding) {
      if (k % 2 == 0) {
        xi = x0 - offset;
      } else {
        s *= 1.4;
        offset += s;
        xi = x0 + offset;
      }
    }
    double f = 0.0, df = 0.0, tol = 0.0;
    const int r = eval(xi, user, k, &f, &df, &tol);
    // The callback returns 0 to continue and 1 to make this the last pass. Another value is handed
    // back at once, with *x unwritten.
    if (r != 0 && r != 1) return r;
    // Until the other sign turns up, the first point of a sign is kept; afterwards the newest
    // point replaces its side. f == 0 sets both sides to xi, giving a bracket of zero width.
    if (f >= 0 && (!have_pos || have_neg)) {
      pos = xi;
      have_pos = true;
    }
    if (f <= 0 && (!have_neg || have_pos)) {
      neg = xi;
      have_neg = true;
    }
    const bool bracket = have_pos && have_neg;
    const double evaluated = xi;
    double d = 0.0;
    bool newton = true;
    if (bracket) {
      const double p = pos, q = neg;
      // A Newton step is kept only if it stays between the two bracket points and is at most half
      // the previous step. Otherwise the midpoint is taken, so a flat or badly curved stretch
      // cannot throw xi out of the bracket.
      if (!(std::fabs(f) <= (p - q) * df && std::fabs(2 * f) <= std::fabs(prev_step * df))) {
        newton = false;
        // With option bit 1, a last pass keeps the evaluated point instead of moving to a midpoint
        // whose function value was not computed.
        if (!((options & 1) && r == 1)) {
          d = (p - q) / 2;
          xi = q + d;
        }
      }
    }
    if (newton) {
      // A slope this small would make f / df meaningless. It is an error only while the callback
      // wants to continue; on a last pass the point is accepted as it is.
      if (std::fabs(df) <= 1e-9) {
        if (r == 0) {
          *x = xi;
          return E_DET_ZERO;
        }
      } else {
        d = f / df;
        if (!expanding) s = std::min(s, std::fabs(d));
        // The first step is cut to 30 percent unless it is already within tol, as the start may be
        // far from the root. s was taken from the full step.
        if (k == 0 && r == 0 && std::fabs(d) > tol) d *= 0.3;
        if (r == 0 || bracket) xi -= d;
      }
    }
    // A step too small to change xi ends the search. Option bit 2 turns this test off while the
    // search is expanding.
    const bool repeated = xi == evaluated && (!(options & 2) || !expanding);
    if (r != 0 || repeated || std::fabs(d) <= tol) {
      *x = xi;
      return E_NO_ERROR;
    }
    prev_step = d;
  }
  *x = xi;
  return E_CONVERGENCE;
}

// ---------------------------------------------------------------- brackets

int refine_bracketed_root(root_eval_fn eval, double *x, double a, double b, intptr_t user) {
  double fa = 0.0, fb = 0.0;
  int r = eval(a, &fa, 1, user, std::fabs(a - b), 0);
  if (r == 0) r = eval(b, &fb, 1, user, std::fabs(a - b), 0);
  *x = a;
  if (r != 0) return r;
  if (fa * fb == 0.0) {
    *x = fb == 0.0 ? b : a;
    return E_NO_ERROR;
  }
  // Equal signs at both ends mean no bracket; *x then holds a.
  if (fa * fb > 0.0) return E_CANT_SOLVE;
  double c = b, fc = fb;
  for (int i = 1; i <= kRefineIterations; ++i) {
    double p;
    // If the last step did not reduce the function value, interpolation is not trusted and the
    // interval is halved.
    if (std::fabs(fc) <= std::fabs(fa)) {
      p = (b - a) / 2;
    } else {
      const double s = fa / fc;
      double P, Q;
      // c equals b at the start and after b was replaced, leaving two distinct points and so a
      // secant step. With a = 0, b = 4, fa = -1, fb = 3 it gives p = 1. Otherwise inverse
      // quadratic interpolation uses all three points.
      if (c == b) {
        P = (b - a) * s;
        Q = s - 1;
      } else {
        const double u = fa / fb, w = fc / fb;
        P = s * ((u - w) * (b - a) * w - (1 - u) * (a - c));
        Q = (w - 1) * (s - 1) * (u - 1);
      }
      p = Q != 0.0 ? P / Q : 0.0;
      // A ratio of at most 1 means the step reaches or passes b, or points away from it; halving
      // keeps the estimate inside.
      if (Q == 0.0 || (b - a) / p <= 1) p = (b - a) / 2;
    }
    a += p;
    *x = a;
    double unused = 0.0;
    r = eval(a, &unused, 0, user, p, i);
    // The judging call comes before the value at the new a is computed. Its 0 ends the search with
    // success, and other codes pass through.
    if (r != 1) return r;
    double fnew = 0.0;
    r = eval(a, &fnew, 1, user, p, i);
    if (r != 0) return r;
    if (fnew == 0.0) return E_NO_ERROR;
    c = a - p;
    fc = fa;
    // The new point has the sign of b, so the root lies between the previous and the new estimate,
    // and the previous one becomes b. This must use fa before it is overwritten.
    if (fb * fnew > 0) {
      b = c;
      fb = fa;
    }
    fa = fnew;
  }
  return E_CONVERGENCE;
}

int find_roots_by_sampling(root_eval_fn eval, intptr_t user, double a, double b, double h,
                           double **roots, int **kinds) {
  // The negated test also rejects a NaN step. The sample count is checked as a double because
  // converting an oversized value to int is undefined.
  if (!(h > 0.0) || !std::isfinite(a) || !std::isfinite(b)) return QOR_E_ABORT;
  const double samples = std::ceil((b - a) / h);
  if (!(samples < INT_MAX)) return QOR_E_ABORT;
  const int n = static_cast<int>(samples);
  if (n < 1) return E_NO_ERROR;
  // Rounding the count up makes the step no larger than h. Two roots within one step leave equal
  // signs and go unseen, so h must be finer than the root spacing.
  const double step = (b - a) / n;
  double p0 = 0.0;
  int r = eval(a, &p0, 1, user, step, 1);
  if (r != 0) return r;
  for (int i = 1; i <= n; ++i) {
    double p1 = 0.0;
    r = eval(a + i * step, &p1, 1, user, step, 1);
    if (r != 0) return r;
    if (p0 * p1 <= 0.0) {
      double root = 0.0;
      r = refine_bracketed_root(eval, &root, a + (i - 1) * step, a + i * step, user);
      if (r != 0) return r;
      xar_alloc_or_append(roots, 1, sizeof(double), 10, &root);
      if (kinds) {
        // Kind 1 marks a rise through zero and 0 a fall. Both arrays grow together, so equal
        // indices belong together.
        const int kind = p0 <= 0.0 && p1 >= 0.0 ? 1 : 0;
        xar_alloc_or_append(kinds, 1, sizeof(int), 10, &kind);
      }
    }
    p0 = p1;
  }
  return E_NO_ERROR;
}

int find_true_interval(double a, double b, interval_predicate_fn predicate, intptr_t user,
                       double tol, double *lo, double *hi) {
  for (int k = 2; k <= 32; k *= 2) {
    // Odd r visits only points that coarser grids missed: 1/2, then 1/4 and 3/4, up to 31 points
    // in all. A true stretch that falls between them is not found.
    for (int r = 1; r < k; r += 2) {
      const double x = a + r * (b - a) / k;
      if (predicate(x, user) != 1) continue;
      // Bisect from the satisfied point towards an end that fails.
      auto bound = [&](double end) {
        // An end is returned unchanged for any nonzero answer, while inner points need exactly 1.
        if (predicate(end, user) != 0) return end;
        double in = x, out = end;
        for (int i = 0; i < kHalvings && std::fabs(in - out) > tol; ++i) {
          const double mid = (in + out) / 2;
          if (predicate(mid, user) == 1)
            in = mid;
          else
            out = mid;
        }
        // Returning the inner point guarantees a place where the predicate returned 1, not one
        // just past the edge.
        return in;
      };
      const double l = bound(a), u = bound(b);
      if (l == u) return E_NOT_FOUND;
      *lo = l;
      *hi = u;
      return E_NO_ERROR;
    }
  }
  return E_NOT_FOUND;
}

// ---------------------------------------------------------------- subdivision

int subdivide_spans_once(intptr_t ctx, intptr_t user, const double *list1, int count1,
                         const double *list2, int count2, span_value_fn value_fn,
                         span_all_fn all_fn, span_pair_fn pair_fn, span_done_fn done_fn,
                         double **out1, double **out2) {
  double *new1 = static_cast<double *>(xar_alloc(0, sizeof(double), 10));
  double *new2 = static_cast<double *>(xar_alloc(0, sizeof(double), 10));
  const bool two = count2 > 0;
  // Without a second list one dummy column is used, and the callbacks get 0.0 for the second
  // parameter.
  const int n2 = two ? count2 : 1;
  int status = 0;
  for (int i = 0; i < count1 && status == 0; ++i)
    for (int j = 0; j < n2 && status == 0; ++j)
      status = value_fn(user, list1[i], two ? list2[j] : 0.0);
  // The order is fixed: values at all points, the whole-list callback, neighbouring spans, then
  // the closing callback. The first nonzero status skips the rest, but the work arrays are still
  // freed.
  if (status == 0) status = all_fn(ctx, user, list1, count1, two ? list2 : nullptr, two ? count2 : 0);
  for (int i = 1; i < count1 && status == 0; ++i) {
    if (!two) {
      status = pair_fn(ctx, user, list1[i - 1], list1[i], 0.0, 0.0, &new1, &new2);
      continue;
    }
    for (int j = 1; j < count2 && status == 0; ++j)
      status = pair_fn(ctx, user, list1[i - 1], list1[i], list2[j - 1], list2[j], &new1, &new2);
  }
  if (status == 0)
    status = done_fn(ctx, user, list1, count1, two ? list2 : nullptr, two ? count2 : 0, &new1,
                     &new2, out1, out2);
  XAR_FREE(&new1);
  XAR_FREE(&new2);
  return status;
}

int subdivide_spans(intptr_t ctx, intptr_t user, const double *list1, int count1,
                    const double *list2, int count2, span_value_fn value_fn,
                    span_all_fn all_fn, span_pair_fn pair_fn, span_done_fn done_fn,
                    int max_sweeps) {
  if (max_sweeps < 0) max_sweeps = kDefaultSweeps;
  double *a1 = static_cast<double *>(xar_alloc(0, sizeof(double), 10));
  double *a2 = static_cast<double *>(xar_alloc(0, sizeof(double), 10));
  double *b1 = static_cast<double *>(xar_alloc(0, sizeof(double), 10));
  double *b2 = static_cast<double *>(xar_alloc(0, sizeof(double), 10));
  auto left = [&]() { return XAR_COUNT(&a1) > 0 || XAR_COUNT(&a2) > 0; };
  int status = subdivide_spans_once(ctx, user, list1, count1, list2, count2, value_fn, all_fn,
                                    pair_fn, done_fn, &a1, &a2);
  // The first pass is not counted, so max_sweeps = 0 still runs one. Each sweep reads the a lists
  // and fills the b lists; emptying a before the swap gives the next sweep empty outputs.
  for (int sweeps = 0; status == 0 && left() && sweeps < max_sweeps; ++sweeps) {
    status = subdivide_spans_once(ctx, user, a1, XAR_COUNT(&a1), a2, XAR_COUNT(&a2), value_fn,
                                  all_fn, pair_fn, done_fn, &b1, &b2);
    XAR_RESIZE(&a1, 0);
    XAR_RESIZE(&a2, 0);
    std::swap(a1, b1);
    std::swap(a2, b2);
  }
  if (status == 0 && left()) status = E_CONVERGENCE;
  XAR_FREE(&a1);
  XAR_FREE(&a2);
  XAR_FREE(&b1);
  XAR_FREE(&b2);
  return status;
}

// ---------------------------------------------------------------- extrapolation

int extrapolate_over_step(int n, extrapolation_eval_fn eval, intptr_t user, double h,
                          double *result) {
  if (n < 1) return QOR_E_ABORT;
  // One block holds two tables of 20 rows by n, T and D, followed by three vectors of n: base,
  // trial and R.
  WorkBuf<double, 2 * kLevels * 30 + 3 * 30> buf(2L * kLevels * n + 3L * n);
  double *T = buf, *D = buf + static_cast<long>(kLevels) * n;
  double *base = D + static_cast<long>(kLevels) * n, *trial = base + n, *R = trial + n;
  int status = E_CONVERGENCE;
  double div = 1;
  // The second pass, dividing the step by 4 instead of 2, runs only if the first diverged.
  for (int pass = 0; pass < 2; ++pass) {
    div *= 2;
    int diverging = 0;
    double previous = 0.0;
    bool diverged = false;
    int r = eval(0, h, user, base, nullptr, 0);
    if (r != 0) {
      status = r;
      break;
    }
    std::memcpy(R, base, sizeof(double) * static_cast<size_t>(n));
    double step = h;
    bool ended = false;
    for (int l = 1; l <= kLevels; ++l) {
      r = eval(0, step / div, user, trial, nullptr, l);
      if (r != 0) {
        status = r;
        ended = true;
        break;
      }
      for (int c = 0; c < n; ++c) {
        // The table holds corrections, not estimates, and R adds them up. For a value 1 + h at h =
        // 1, base is 2 and trial 1.5, so the correction is -1 and R becomes 1, the limit at step
        // zero.
        T[c] = 2 * trial[c] - 2 * base[c];
        for (int k = 1; k < l; ++k) {
          const double e = std::ldexp(1.0, k + 1);
          T[k * n + c] = (T[(k - 1) * n + c] - D[(k - 1) * n + c]) * e / (e - 1);
        }
        // Runs downwards because row k needs row k - 1 of D from the previous level; D[c] is
        // replaced last for the same reason.
        for (int k = l - 1; k >= 1; --k) {
          const double e = std::ldexp(1.0, k + 1);
          D[k * n + c] = (T[(k - 1) * n + c] - D[(k - 1) * n + c]) / (e - 1);
        }
        D[c] = trial[c] - base[c];
      }
      const double *latest = T + static_cast<long>(l - 1) * n;
      double m = 0.0;
      for (int c = 0; c < n; ++c) m = std::max(m, std::fabs(latest[c]));
      // Each correction should be at most half the one before. Four misses in a row count as
      // divergence, and the fourth correction is not added to R.
      if (previous / 2 >= m)
        diverging = 0;
      else
        ++diverging;
      previous = m;
      if (diverging == 4) {
        diverged = true;
        break;
      }
      for (int c = 0; c < n; ++c) R[c] += latest[c];
      r = eval(1, h, user, R, latest, l);
      // Here E_CONVERGENCE from the callback means carry on; any other code ends the work and
      // becomes the return value.
      if (r != E_CONVERGENCE) {
        status = r;
        ended = true;
        break;
      }
      std::memcpy(base, trial, sizeof(double) * static_cast<size_t>(n));
      step /= div;
    }
    if (ended || !diverged) break;
  }
  std::memcpy(result, R, sizeof(double) * static_cast<size_t>(n));
  return status;
}

// ---------------------------------------------------------------- quadrature

int romberg_integrate(double a, double b, int n, const double *tol, integrand_fn integrand,
                      intptr_t user, double *result, int mode, int initial_intervals) {
  // The fixed local tables hold at most 100 components, so a larger n must be refused before
  // anything is written.
  if (n > kMaxComponents || n < 1 || initial_intervals < 1) return QOR_E_ABORT;
  if (mode < 0 || mode > 3) return E_NOT_IMPLEMENTED;
  if (a == b) {
    for (int i = 0; i < n; ++i) result[i] = 0.0;
    return E_NO_ERROR;
  }
  double T[kRombergLevels][kMaxComponents];
  double D[kMaxComponents], f[kMaxComponents];
  const int N = initial_intervals;
  double h = (b - a) / N;
  integrand(a, user, f);
  for (int i = 0; i < n; ++i) T[0][i] = f[i] / 2;
  integrand(b, user, f);
  for (int i = 0; i < n; ++i) T[0][i] += f[i] / 2;
  for (int k = 1; k < N; ++k) {
    integrand(a + k * h, user, f);
    for (int i = 0; i < n; ++i) T[0][i] += f[i];
  }
  for (int i = 0; i < n; ++i) T[0][i] *= h;

  // More starting intervals leave fewer halvings: 13 levels for N = 1, 10 for N = 5. Above 1024 no
  // tested level remains, and the call returns E_CONVERGENCE with its last estimate.
  const int levels = kRombergLevels - static_cast<int>(std::ceil(std::log2(double(N))));
  bool converged = false;
  long intervals = N;
  for (int r = 1; r < levels && !converged; ++r) {
    h /= 2;
    // Halving the old sum accounts for the new spacing, so the integrand is called only at the new
    // midpoints.
    for (int i = 0; i < n; ++i) T[r][i] = T[r - 1][i] / 2;
    for (long k = 0; k < intervals; ++k) {
      integrand(a + (2 * k + 1) * h, user, f);
      for (int i = 0; i < n; ++i) T[r][i] += h * f[i];
    }
    intervals *= 2;
    double e = 4;
    // Works from the newest row down, leaving the best estimate in T[0] and its last correction in
    // D. For x^2 on [0, 1] the sums 0.5 and 0.375 give D = -0.041667 and T[0] = 0.333333.
    for (int k = r - 1; k >= 0; --k, e *= 4)
      for (int i = 0; i < n; ++i) {
        D[i] = (T[k + 1][i] - T[k][i]) / (e - 1);
        T[k][i] = T[k + 1][i] + D[i];
      }
    // The first extrapolation is never tested, as two coarse sums can agree by chance.
    if (r < 2) continue;
    const double scale = std::ldexp(1.0, 2 * r);  // 4^r
    converged = true;
    for (int i = 0; i < n && converged; ++i) {
      const double err = std::fabs(D[i]);
      // Modes 0 and 1 compare relative to the result using tol[0]; 2 and 3 use an absolute tol[i]
      // and skip components whose tolerance is not positive. Modes 1 and 3 scale the error by 4^r,
      // which is much stricter.
      switch (mode) {
        case 0:
          converged = err * 2 <= (std::fabs(T[0][i]) + 1e-9) * tol[0];
          break;
        case 1:
          converged = err * scale <= (std::fabs(T[0][i]) + 1e-9) * tol[0];
          break;
        case 2:
          converged = !(tol[i] > 0) || err * 2 <= tol[i];
          break;
        default:
          converged = !(tol[i] > 0) || err * scale <= tol[i];
          break;
      }
    }
  }
  for (int i = 0; i < n; ++i) result[i] = T[0][i];
  return converged ? E_NO_ERROR : E_CONVERGENCE;
}

int romberg_integrate_single(double a, double b, int n, const double *tol,
                             integrand_fn integrand, intptr_t user, double *result, int mode) {
  return romberg_integrate(a, b, n, tol, integrand, user, result, mode, 1);
}
