// Square Newton iterations, weighted normal equations, Cholesky solve and
// Gram-Schmidt orthonormalisation.
#include "numerics/newton.h"

#include <cmath>

#include "coretools/ct_status.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "numerics/linsys.h"
#include "numerics/vec.h"

namespace {

// Small dense solvers over row-major n x n arrays. The two Newton loops have the client fill F and
// J, turn F into the step through solve_lin_sys_1rhs, show that step to the client and then
// subtract it from x. The least-squares routine sums weighted gradient rows into a symmetric
// matrix for the Cholesky pair, which factors in place and then substitutes. Gram-Schmidt stands
// apart and rewrites the caller's vectors directly.
constexpr int kRetryIterations = 30;
constexpr double kPivotTol = 1e-7;
constexpr double kCholeskyPivot = 1e-18;
constexpr double kIndependent = 1e-9;

// Work arrays F (n) and J (n x n): on the stack up to `local_max`, else from
// getmem; released by the destructor.
template <int kLocalN>
struct NewtonWork {
  double local_f[kLocalN];
  double local_j[kLocalN * kLocalN];
  double *f;
  double *j;
  explicit NewtonWork(int n) {
    if (n <= kLocalN) {
      f = local_f;
      j = local_j;
    } else {
      f = static_cast<double *>(getmem(static_cast<int>(sizeof(double) * n)));
      j = static_cast<double *>(getmem(static_cast<int>(sizeof(double) * n * n)));
    }
  }
  ~NewtonWork() {
    // f alone tells where both arrays live, because the constructor places them together: with
    // kLocalN = 10, n = 10 stays local and n = 11 uses getmem.
    if (f != local_f) {
      rlsmem(f);
      rlsmem(j);
    }
  }
  NewtonWork(const NewtonWork &) = delete;
  NewtonWork &operator=(const NewtonWork &) = delete;
};

}  // namespace

int newton_n_solve_with_retry(int n, const double *x0, intptr_t user, newton_retry_eval_fn eval,
                              int *iterations, double *x) {
  for (int i = 0; i < n; ++i) x[i] = x0[i];
  NewtonWork<10> w(n);
  int retry = 0;
  for (int it = 0; it < kRetryIterations; ++it) {
    if (iterations) *iterations = it;
    int r = eval(x, user, retry, 0, it, w.f, w.j);
    if (r == 1) return 0;
    if (r != 0) return r;
    if (solve_lin_sys_1rhs(n, w.j, w.f, kPivotTol) != 0) {
      if (retry) return E_DET_ZERO;
      // retry stays 1 for the remaining iterations, so a solve gets one second chance in total; F
      // and J are filled anew before the second attempt.
      retry = 1;
      r = eval(x, user, 1, 0, it, w.f, w.j);
      if (r == 1) return 0;
      if (r != 0) return r;
      if (solve_lin_sys_1rhs(n, w.j, w.f, kPivotTol) != 0) return E_DET_ZERO;
    }
    r = eval(x, user, retry, 1, it, w.f, w.j);
    subtract_vectors_n(n, x, w.f, x);
    if (r == 1) return 0;
    if (r != 0) return r;
  }
  return E_CONVERGENCE;
}

int newton_n_solve_limited(int n, newton_limited_eval_fn eval, intptr_t user, int max_iterations,
                           double *x) {
  NewtonWork<7> w(n);
  int r = 0;
  int it = 0;
  for (; it < max_iterations; ++it) {
    r = eval(x, w.f, w.j, 0, user);
    if (r != 0) break;
    if (solve_lin_sys_1rhs(n, w.j, w.f, kPivotTol) != 0) return E_DET_ZERO;
    r = eval(x, w.f, w.j, 1, user);
    subtract_vectors_n(n, x, w.f, x);
    if (r != 0) break;
  }
  // Both breaks leave it below max_iterations, even in the last round, so equality means that the
  // client did not stop the loop.
  if (it == max_iterations) return E_CONVERGENCE;
  return r == 1 ? E_NO_ERROR : E_CANT_SOLVE;
}

int newton_n_solve_limited_nouser(int n, newton_limited_eval_fn eval, int max_iterations,
                                  double *x) {
  return newton_n_solve_limited(n, eval, 0, max_iterations, x);
}

int accumulate_normal_equations(int count, const double *data, int stride, const double *r,
                                const double *w, int n, observation_row_fn row_fn,
                                intptr_t user, double *x) {
  double local_n[400];
  double local_g[20];
  double *nm = n * n <= 400 ? local_n
                            : static_cast<double *>(getmem(static_cast<int>(sizeof(double) * n * n)));
  double *g = n <= 20 ? local_g : static_cast<double *>(getmem(static_cast<int>(sizeof(double) * n)));
  for (int i = 0; i < n * n; ++i) nm[i] = 0.0;
  // x first collects the right-hand side, the sum of w_q r_q g_q. After a failing callback or
  // factorisation it therefore holds sums, not a solution.
  for (int i = 0; i < n; ++i) x[i] = 0.0;
  int status = 0;
  for (int q = 0; q < count && status == 0; ++q) {
    status = row_fn(user, data + static_cast<ptrdiff_t>(q) * stride, g);
    if (status != 0) break;
    const double wq = w ? w[q] : 1.0;
    for (int i = 0; i < n; ++i) {
      x[i] += w ? r[q] * g[i] * wq : r[q] * g[i];
      for (int j = i; j < n; ++j) nm[i * n + j] += w ? g[j] * g[i] * wq : g[j] * g[i];
    }
  }
  if (status == 0) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) nm[i * n + j] = nm[j * n + i];
    status = cholesky_solve(n, nm, x, x);
  }
  if (nm != local_n) rlsmem(nm);
  if (g != local_g) rlsmem(g);
  return status;
}

// Each row first loses the contribution of the rows above, then is divided by the root of its
// pivot. For A = [4 2; 2 5], row 0 becomes 2 1, the next pivot is 5 - 1 * 1 = 4, and R = [2 1; 0
// 2].
int cholesky_factor(int n, double *a) {
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      double sum = 0.0;
      for (int k = 0; k < i; ++k) sum += a[i * n + k] * a[k * n + j];
      a[i * n + j] -= sum;
    }
    if (a[i * n + i] < kCholeskyPivot) return i + 1;
    const double d = std::sqrt(a[i * n + i]);
    a[i * n + i] = d;
    for (int j = i + 1; j < n; ++j) {
      a[i * n + j] /= d;
      a[j * n + i] = a[i * n + j];
    }
  }
  return 0;
}

// Solves R^T y = b downwards, then R x = y upwards, keeping y in x; b[i] is read before x[i] is
// written, so the two may be one array. With R = [2 1; 0 2] and b = (8, 12), y = (4, 4) and x =
// (1, 2).
int cholesky_back_substitute(int n, const double *a, const double *b, double *x) {
  for (int i = 0; i < n; ++i) {
    double sum = b[i];
    for (int j = 0; j < i; ++j) sum -= a[i * n + j] * x[j];
    x[i] = sum / a[i * n + i];
  }
  for (int i = n - 1; i >= 0; --i) {
    double sum = x[i];
    for (int j = i + 1; j < n; ++j) sum -= a[i * n + j] * x[j];
    x[i] = sum / a[i * n + i];
  }
  return 0;
}

int cholesky_solve(int n, double *a, const double *b, double *x) {
  const int status = cholesky_factor(n, a);
  if (status == 0) cholesky_back_substitute(n, a, b, x);
  return status;
}

// Projections are taken from the vector as reduced so far. For (3,0), (6,0), (0,2) and start 0,
// the first becomes (1,0), the second shrinks to zero and frees its slot, the third lands in v[1]
// as (0,1), and the result is 2.
int gram_schmidt_vectors(int n, int count, int start, double **v) {
  int kept = start;
  for (int s = start; s < count; ++s) {
    double *vec = v[s];
    for (int j = 0; j < kept; ++j) {
      const double d = dot_product_n(n, vec, v[j]);
      for (int i = 0; i < n; ++i) vec[i] -= d * v[j][i];
    }
    const double len = vector_length_n(n, vec);
    if (len > kIndependent) {
      double *dst = v[kept];
      for (int i = 0; i < n; ++i) dst[i] = vec[i] / len;
      ++kept;
    }
  }
  return kept;
}
