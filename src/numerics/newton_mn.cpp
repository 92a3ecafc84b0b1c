// Newton solvers for m x n and square systems, and their steps.
#include "numerics/newton_mn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "coretools/ct_status.h"
#include "numerics/det.h"
#include "numerics/linsys.h"
#include "numerics/sotab.h"
#include "numerics/svd.h"
#include "numerics/vec.h"
#include "numerics/workbuf_int.h"
#include "basictk/report/dbg_err.h"

namespace {

// Newton iteration for m equations in n unknowns, where a client callback supplies F and J and
// judges each step. The m x n loop takes its step from one of three routines chosen by kind; two
// of them try the normal equations first and turn to a rank-tolerant method when that fails. The
// square loop can treat one equation as quadratic, which may give two candidate steps, and
// otherwise uses the SVD routine. Both loops report a step before subtracting it, and a rank flag
// travels from the step routine to the callback and the final status.
constexpr int kMaxIterations = 100;
constexpr double kPivotTol = 1e-7;
constexpr double kDropRatio = 1e-9;
constexpr double kQuadTol = 1e-7;

void copy_n(int n, const double *src, double *dst) {
  if (src != dst) std::memmove(dst, src, sizeof(double) * static_cast<size_t>(n));
}

// The client's answer r to a step report (the step is already applied):
// true with *status when the solver stops, false to go on.
bool step_stops(int r, int rank_flag, int *status) {
  // Convergence after a rank-deficient step is returned as E_DET_ZERO, so the caller can tell it
  // from a regular solution.
  if (r == 0) return false;
  *status = r == 1 ? (rank_flag ? E_DET_ZERO : E_NO_ERROR) : r;
  return true;
}

// x = x0, or zeros for a null x0.
void start_at(int n, const double *x0, double *x) {
  if (x0)
    copy_n(n, x0, x);
  else
    std::memset(x, 0, sizeof(double) * static_cast<size_t>(n));
}

}  // namespace

// ---------------------------------------------------------------- steps

void gram_matrix_banded(int n, int len, const double *A, double *N) {
  // N = A A^T for the n rows of A, each len long. The first and last non-zero of each row bound
  // the sums: spans 0..2 and 2..5 need just k = 2, and disjoint spans give an empty loop and 0.
  WorkBuf<int, 1000> first(n), last(n);
  for (int a = 0; a < n; ++a) {
    const double *row = A + static_cast<long>(a) * len;
    int lo = -1, hi = -1;
    for (int i = 0, j = len - 1; i < len && (lo < 0 || hi < 0); ++i, --j) {
      if (lo < 0 && row[i] != 0.0) lo = i;
      if (hi < 0 && row[j] != 0.0) hi = j;
    }
    // A zero row gets the span 0..0, which keeps -1 out of the index range and still yields zero
    // products.
    if (lo < 0 && hi < 0) lo = hi = 0;
    first[a] = lo;
    last[a] = hi;
  }
  for (int a = 0; a < n; ++a) {
    const double *ra = A + static_cast<long>(a) * len;
    for (int b = a; b < n; ++b) {
      const double *rb = A + static_cast<long>(b) * len;
      double s = 0.0;
      const int lo = std::max(first[a], first[b]), hi = std::min(last[a], last[b]);
      for (int k = lo; k <= hi; ++k)
        if (ra[k] != 0.0 && rb[k] != 0.0) s += ra[k] * rb[k];
      N[a * n + b] = s;
      N[b * n + a] = s;
    }
  }
}

// A non-zero result is the callers' cue to use another method, so J and F are only read here. A
// square system is solved as J x = F; m > n forms J^T J and J^T F, with J^T held in work.
int solve_normal_equations(int m, int n, const double *J, const double *F, double *work,
                           double *N, double *x) {
  if (m < n) return E_ERROR;
  if (m == n) {
    std::memcpy(N, J, sizeof(double) * static_cast<size_t>(n) * n);
    copy_n(n, F, x);
  } else {
    transpose_matrix(m, n, J, work);
    gram_matrix_banded(n, m, work, N);
    matrix_product(n, m, 1, work, F, x);
  }
  return solve_lin_sys_1rhs(n, N, x, kPivotTol);
}

int newton_mn_find_delta_so(int m, int n, double *J, double *F, double *, double *,
                            double *step, int *rank_flag, so_tableau *t) {
  *rank_flag = 0;
  so_reset(t);
  int first = -1;
  int k = 0;
  const int capacity = std::min(t->m, std::min(m, n));
  for (int i = 0; i < m; ++i) {
    double *row = J + static_cast<long>(i) * n;
    so_set_candidate(t, row, F[i]);
    // The residual is a squared length: compare it with the squared length.
    const double len2 = squared_length_n_nonzero(n, row);
    const double r = so_residual_squared(t, 0);
    // The relative bound rejects rows nearly dependent on those already taken, the absolute one
    // rows that are almost zero. first remembers the earliest rejected row.
    if (k < capacity && r > 1e-11 * len2 && r > n * 1e-18)
      k = so_incorporate_candidate_row(t, 0);
    else if (first == -1)
      first = i;
  }
  k = so_get_rows(t, J, F);
  // Rejected rows count only if k stays below both m and n. With m = n = 3 and row 1 rejected, k =
  // 2 and the flag is 2; with m = 5, n = 3 and k = 3 it stays 0.
  if (k < m && k < n) *rank_flag = first + 1;
  for (int c = 0; c < n; ++c) {
    double s = 0.0;
    for (int r = 0; r < k; ++r) {
      const double a = J[static_cast<long>(r) * n + c];
      if (a != 0.0 && F[r] != 0.0) s += a * F[r];
    }
    step[c] = s;
  }
  return E_NO_ERROR;
}

int newton_mn_find_delta_svd(int m, int n, double *J, const double *F, double *w, double *V,
                             double *work, double *N, double *step, int *rank_flag) {
  *rank_flag = 0;
  if (solve_normal_equations(m, n, J, F, work, N, step) == 0) return E_NO_ERROR;
  // Zero rows make the matrix square for the decomposition, so J needs room for max(m, n) * n
  // doubles even when m is smaller.
  if (m < n) std::memset(J + static_cast<long>(m) * n, 0, sizeof(double) * static_cast<size_t>(n - m) * n);
  const int rows = std::max(m, n);
  if (singular_value_decomposition(J, rows, n, w, V) != 0) return E_CANT_SOLVE;
  double wmax = 0.0;
  for (int j = 0; j < n; ++j) wmax = std::max(wmax, std::fabs(w[j]));
  int dropped = 0;
  for (int j = 0; j < n; ++j) {
    // Inverting a tiny singular value would blow up the step, so it is zeroed instead: with wmax =
    // 10, 1e-9 is dropped and 1e-7 kept. If wmax is at most 1e-9, all are dropped and the step is
    // zero.
    if (wmax > kDropRatio && std::fabs(w[j]) / wmax > kDropRatio) {
      w[j] = 1.0 / w[j];
    } else {
      w[j] = 0.0;
      ++dropped;
    }
  }
  // For m < n the padding alone accounts for n - m zero values: with m = 2 and n = 3, one dropped
  // value leaves the flag 0 and two set it.
  if (dropped > 0 && dropped > n - m) *rank_flag = 1;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int k = 0; k < m; ++k) {
      double pinv = 0.0;
      for (int l = 0; l < n; ++l) pinv += V[j * n + l] * w[l] * J[static_cast<long>(k) * n + l];
      s += pinv * F[k];
    }
    step[j] = s;
  }
  return E_NO_ERROR;
}

int newton_mn_find_delta_fast_svd(int m, int n, double *J, double *F, double *work, double *N,
                                  double *dx, int *first_dependent, so_tableau *row_tableau,
                                  so_tableau *column_tableau) {
  *first_dependent = 0;
  if (solve_normal_equations(m, n, J, F, work, N, dx) == 0) return E_NO_ERROR;
  const int r_col = so_select_columns(m, n, column_tableau, J, work, F, F);
  const int r_row = so_select_rows(m, n, J, F, first_dependent, row_tableau);
  // A mismatch between the two selections is only reported; the step still comes from the row
  // tableau.
  if (r_col != r_row) dbg_err_info("newton_mn_find_delta_fast_svd()", "not stable");
  so_min_norm_solution(row_tableau, dx);
  return E_NO_ERROR;
}

// ---------------------------------------------------------------- m x n solver

int newton_mn_solve(int m, int n, const double *x0, intptr_t user, newton_mn_eval_fn eval,
                    int *iterations, double *x, int kind) {
  int it = 0;
  int status = E_CONVERGENCE;
  if (kind < 0 || kind > 2 || m < 1 || n < 1) {
    if (iterations) *iterations = 0;
    return E_NOT_IMPLEMENTED;
  }
  const int rows = std::max(m, n);
  WorkBuf<double, 8> F(m), step(n), w(n);
  WorkBuf<double, 50> J(static_cast<long>(rows) * n);
  WorkBuf<double, 64> V(static_cast<long>(n) * n), N(static_cast<long>(n) * n);
  WorkBuf<double, 64> work(static_cast<long>(n) * m);
  so_tableau *row_tab = nullptr, *col_tab = nullptr;
  // The tableaus are built once and reused by each iteration. Stops inside the loop must be
  // breaks, so that the frees below run.
  if (kind == 0 || kind == 2) row_tab = so_construct(n, m, 1, 1);
  if (kind == 2) col_tab = so_construct(m, n, 0, 1);
  start_at(n, x0, x);

  for (it = 0; it < kMaxIterations; ++it) {
    // Here 1 asks for F and J and 0 reports the step, the reverse of the modes in
    // newton_n_solve_with_retry. An answer of 1 to this call does not end the solve; only the
    // report below can declare convergence.
    int r = eval(x, user, 1, it, step, F, J, 0);
    if (r != 0 && r != 1) {
      status = r;
      break;
    }
    int rank_flag = 0;
    int s = E_NO_ERROR;
    if (kind == 0)
      s = newton_mn_find_delta_so(m, n, J, F, work, N, step, &rank_flag, row_tab);
    else if (kind == 1)
      s = newton_mn_find_delta_svd(m, n, J, F, w, V, work, N, step, &rank_flag);
    else
      s = newton_mn_find_delta_fast_svd(m, n, J, F, work, N, step, &rank_flag, row_tab, col_tab);
    if (s != 0) {
      status = s;
      break;
    }
    r = eval(x, user, 0, it, step, F, J, rank_flag);
    subtract_vectors_n(n, x, step, x);
    if (step_stops(r, rank_flag, &status)) break;
  }
  so_free(&row_tab);
  so_free(&col_tab);
  if (iterations) *iterations = it;
  return status;
}

int newton_mn_solve_svd(int m, int n, const double *x0, intptr_t user, newton_mn_eval_fn eval,
                        int *iterations, double *x) {
  return newton_mn_solve(m, n, x0, user, eval, iterations, x, 1);
}

int newton_mn_solve_so(int m, int n, const double *x0, intptr_t user, newton_mn_eval_fn eval,
                       int *iterations, double *x) {
  return newton_mn_solve(m, n, x0, user, eval, iterations, x, 0);
}

int newton_mn_solve_fast_svd(int m, int n, const double *x0, intptr_t user,
                             newton_mn_eval_fn eval, int *iterations, double *x) {
  return newton_mn_solve(m, n, x0, user, eval, iterations, x, 2);
}

// ---------------------------------------------------------------- quadratic row

int solvequad_sys(int n, const double *J, double *F, double tol, double *x2,
                  newton_quad_info *quad, const double *Q, int *solution_count, int flag) {
  // The rows other than h are linear and are solved first, leaving a line dx = d + t p on which
  // the quadratic row fixes t. F then receives the first step and x2 the second, if there is one.
  if (quad->count != 1) return E_NOT_IMPLEMENTED;
  const int h = quad->equation;
  *solution_count = 0;
  if (h < 0 || h >= n) return QOR_E_ABORT;
  if (quad->free_column > n - 1 || quad->free_column < -1) quad->free_column = -1;

  const int r = n - 1;
  WorkBuf<double, 49> M(static_cast<long>(r) * r);
  WorkBuf<double, 28> buf(4L * n);  // two right-hand sides, then d and p
  double *rhs = buf, *d = buf + 2L * n, *p = buf + 3L * n;
  int c = 0;
  for (;;) {
    // A preset column is tried once; if its reduced system is singular, free_column becomes -1 and
    // the next pass picks a column by pivot. A failure there ends the search.
    if (quad->free_column >= 0) {
      c = quad->free_column;
    } else if (select_pivot_column(n, J, h, &c, tol) != 0) {
      return E_DET_ZERO;
    }
    for (int i = 0, ri = 0; i < n; ++i) {
      if (i == h) continue;
      for (int j = 0, rj = 0; j < n; ++j) {
        if (j == c) continue;
        M[ri * r + rj++] = J[i * n + j];
      }
      rhs[ri] = F[i];
      // Moving column c to the right-hand side gives M p = -J_c, so the linear rows hold for any
      // t.
      rhs[r + ri] = -J[i * n + c];
      ++ri;
    }
    if (solve_lin_sys(r, 2, M, rhs, tol) == 0) break;
    if (quad->free_column >= 0) {
      quad->free_column = -1;
      continue;
    }
    if (dbg_code_get() != 0) out_printf(" solvequad_sys error: can't solve linear system.\n");
    return E_DET_ZERO;
  }
  for (int j = 0, rj = 0; j < n; ++j) {
    if (j == c) {
      d[j] = 0.0;
      p[j] = 1.0;
    } else {
      d[j] = rhs[rj];
      p[j] = rhs[r + rj];
      ++rj;
    }
  }
  // Restricted to dx = d + t p the quadratic row is c2 t^2 + c1 t + c0 = 0.
  WorkBuf<double, 8> Qd(n), Qp(n);
  matrix_product(n, n, 1, Q, d, Qd);
  matrix_product(n, n, 1, Q, p, Qp);
  const double *Jh = J + static_cast<long>(h) * n;
  const double c0 = dot_product_n(n, Jh, d) - F[h] + dot_product_n(n, d, Qd);
  const double c1 = dot_product_n(n, Jh, p) + dot_product_n(n, d, Qp) + dot_product_n(n, p, Qd);
  const double c2 = dot_product_n(n, p, Qp);
  double t1 = 0.0, t2 = 0.0;
  int count = 1;
  if (std::fabs(c2) >= tol) {
    const double E = (c1 * 0.5) / c2;
    const double P = c0 / c2;
    const double D = E * E - P;
    // A negative D also lands here: without a real root, t = -E is where the quadratic comes
    // closest to zero. A non-zero flag also merges roots when D is below tol * |E|.
    if (D < tol * tol || (flag && D < tol * std::fabs(E))) {
      t1 = -E;
    } else {
      const double s = std::sqrt(D);
      // The root in which -E and s add up comes first and the other follows from the product P,
      // which avoids cancellation; t1 is the smaller one. For t^2 - 3t + 2, E = -1.5, P = 2 and s
      // = 0.5 give t2 = 2 and t1 = 2 / 2 = 1.
      if ((-E > 0) == (s > 0)) {
        t2 = -E + s;
        t1 = P / t2;
      } else {
        t1 = -E - s;
        t2 = P / t1;
      }
      count = 2;
    }
  } else if (std::fabs(c1) >= tol) {
    t1 = -c0 / c1;
  } else {
    // The quadratic row barely depends on t here, so the shortest dx on the line is taken. p[c] =
    // 1 keeps the divisor from being zero. F holds a step despite the E_DET_ZERO status, which
    // solution_count = 1 tells the caller.
    t1 = -dot_product_n(n, d, p) / dot_product_n(n, p, p);
    linear_combination_n(n, 1.0, d, t1, p, F);
    *solution_count = 1;
    return E_DET_ZERO;
  }
  linear_combination_n(n, 1.0, d, t1, p, F);
  if (count == 2) linear_combination_n(n, 1.0, d, t2, p, x2);
  *solution_count = count;
  return E_NO_ERROR;
}

int solvequad_sys_plain(int n, const double *J, double *F, double tol, double *x2,
                        newton_quad_info *quad, const double *Q, int *solution_count) {
  return solvequad_sys(n, J, F, tol, x2, quad, Q, solution_count, 0);
}

// ---------------------------------------------------------------- square solver

int newton_nn_solve_flag(int n, const double *x0, intptr_t user, newton_eval_fn eval,
                         int *iterations, double *x, int work_count, int flag) {
  if (n < 1) {
    if (iterations) *iterations = 0;
    return QOR_E_ABORT;
  }
  const long nn = static_cast<long>(n) * n;
  WorkBuf<double, 8> F(n), w(n), fcopy(n), x2(n);
  WorkBuf<double, 49> J(nn), V(nn), s1(nn), s2(nn);
  // The client writes Q into the first n*n doubles: give it at least that.
  WorkBuf<double, 49> work(std::max(1, work_count) * nn);
  newton_quad_info quad = {0, 0, -1};
  start_at(n, x0, x);

  int status = E_CONVERGENCE;
  int it = 0;
  for (it = 0; it < kMaxIterations; ++it) {
    quad.free_column = -1;
    int r = eval(x, user, it, F, J, &quad, work, 1, nullptr, 0);
    if (r != 0 && r != 1) {
      status = r;
      break;
    }
    int solutions = 0;
    int rank_flag = 0;
    if (quad.count != 0) {
      r = solvequad_sys(n, J, F, kQuadTol, x2, &quad, work, &solutions, flag);
      if (r == E_NOT_IMPLEMENTED) {
        status = r;
        break;
      }
      rank_flag = r == E_DET_ZERO;
      // Without a quadratic step the linear one below takes over; J and F are still as the client
      // wrote them, since solvequad_sys changes F only once it has a step.
      if (solutions == 0) quad.count = 0;
    }
    if (quad.count == 0 && solutions == 0) {
      // The step routine may write its output before the SVD reads the right-hand side, so F
      // cannot serve as both.
      copy_n(n, F, fcopy);
      const int s = newton_mn_find_delta_svd(n, n, J, fcopy, w, V, s1, s2, F, &rank_flag);
      if (s != 0) {
        status = s;
        break;
      }
      solutions = 1;
    }
    // F is what gets subtracted afterwards, not x2: a client that prefers the second solution has
    // to place it in F during this call.
    r = eval(x, user, it, F, J, &quad, work, 0, solutions == 2 ? x2.get() : nullptr, rank_flag);
    subtract_vectors_n(n, x, F, x);
    if (step_stops(r, rank_flag, &status)) break;
  }
  if (iterations) *iterations = it;
  return status;
}

int newton_nn_solve(int n, const double *x0, intptr_t user, newton_eval_fn eval,
                    int *iterations, double *x, int work_count) {
  return newton_nn_solve_flag(n, x0, user, eval, iterations, x, work_count, 0);
}
