// Newton solvers over client callbacks: m equations in n unknowns (steps
// by the least-squares tableau, by the normal equations with an SVD
// fallback, or the fast tableau step), the square solver with one optional
// quadratic equation, and the step routines they share.
//
// Matrices are row-major arrays of doubles (the Jacobian J of an m x n
// system has m rows of n doubles). Statuses are core status codes:
// 0 success, 10 (E_DET_ZERO) converged on a rank-deficient step or a
// degenerate quadratic, 13 (E_NOT_IMPLEMENTED), 30 (E_CANT_SOLVE) SVD failed,
// 33 (E_CONVERGENCE) no convergence in 100 iterations, 100 (E_ERROR).
// A client's own stop value is passed on unchanged.
#pragma once

#include <cstdint>

struct so_tableau;

// mode 1: write F(x) (m doubles) and J(x) (m x n). mode 0: step (n) is about
// to be subtracted from x; rank_flag non-zero when it came from a
// rank-deficient system. Answer 0 go on, 1 converged, else stop with it.
typedef int (*newton_mn_eval_fn)(const double *x, intptr_t user, int mode, int iteration,
                                 double *step, double *F, double *J, int rank_flag);

// kind 0 tableau step, 1 SVD step, 2 fast step; any other kind answers 13.
// x0 (null: zeros) may be x. *iterations (may be null) = the iteration in
// which the solver stopped, 100 after the limit.
int newton_mn_solve(int m, int n, const double *x0, intptr_t user, newton_mn_eval_fn eval,
                    int *iterations, double *x, int kind);
int newton_mn_solve_svd(int m, int n, const double *x0, intptr_t user, newton_mn_eval_fn eval,
                        int *iterations, double *x);
int newton_mn_solve_so(int m, int n, const double *x0, intptr_t user, newton_mn_eval_fn eval,
                       int *iterations, double *x);
int newton_mn_solve_fast_svd(int m, int n, const double *x0, intptr_t user,
                             newton_mn_eval_fn eval, int *iterations, double *x);

// Tableau step with t = so_construct(n, m, 1, 1): J and F are overwritten by
// the accepted orthonormal rows and reduced right-hand sides; step (n) = the
// minimum-norm solution. *rank_flag = first refused row + 1 when fewer than
// m and n rows were accepted, else 0. The work arrays are not used. 0.
int newton_mn_find_delta_so(int m, int n, double *J, double *F, double *work1, double *work2,
                            double *step, int *rank_flag, so_tableau *t);
// Normal equations, else the SVD with singular values below 1e-9 of the
// largest dropped. J needs max(m, n) rows of storage and is destroyed;
// w (n), V (n x n), work (n x m), N (n x n). *rank_flag = 1 when more values
// were dropped than n - m. 0, or 30 when the decomposition fails.
int newton_mn_find_delta_svd(int m, int n, double *J, const double *F, double *w, double *V,
                             double *work, double *N, double *step, int *rank_flag);
// The normal-equation solve first; when singular, the column tableau
// (so_construct(m, n, 0, 1)) projects F onto the span of J's columns and
// the row tableau (so_construct(n, m, 1, 1)) gives the minimum-norm step.
// *first_dependent as *rank_flag above. Always 0.
int newton_mn_find_delta_fast_svd(int m, int n, double *J, double *F, double *work, double *N,
                                  double *dx, int *first_dependent, so_tableau *row_tableau,
                                  so_tableau *column_tableau);
// m < n: 100. m = n: J x = F; m > n: J^T J x = J^T F (pivots to 1e-7).
// work (n x m) and N (n x n) are scratch; J and F are kept. 0 or the dense
// solver's non-zero status.
int solve_normal_equations(int m, int n, const double *J, const double *F, double *work,
                           double *N, double *x);
// N (n x n) = A A^T for A of n rows of len doubles, using each row's band of
// non-zero entries.
void gram_matrix_banded(int n, int len, const double *A, double *N);

// ---- the square solver ----

// One quadratic equation among the n: count (0 none, only 1 is supported),
// equation (its row h), free_column (the unknown left free; -1: chosen).
struct newton_quad_info {
  int count;
  int equation;
  int free_column;
};

// mode 1: write F(x) into vec and J(x) (n x n); may fill quad and Q (the
// first n*n doubles of work). mode 0: vec holds the step about to be
// subtracted (the client may change it); x2 the second candidate step or
// null; rank_flag 1 when the step was rank-deficient or degenerate.
// Answer 0 go on, 1 converged, else stop with it.
typedef int (*newton_eval_fn)(const double *x, intptr_t user, int iteration, double *vec,
                              double *J, newton_quad_info *quad, double *work, int mode,
                              const double *x2, int rank_flag);

// x0 null: zeros. work_count n x n matrices in the client's work area (at
// least one is provided). flag goes to solvequad_sys.
int newton_nn_solve_flag(int n, const double *x0, intptr_t user, newton_eval_fn eval,
                         int *iterations, double *x, int work_count, int flag);
int newton_nn_solve(int n, const double *x0, intptr_t user, newton_eval_fn eval,
                    int *iterations, double *x, int work_count);

// n-1 linear rows J_k dx = F_k (k != h) and the quadratic row
// J_h dx + dx^T Q dx = F_h. F receives the first step, x2 the second;
// *solution_count = 0, 1 or 2. 0; 13 unless quad->count is 1; 26 for an
// equation index outside 0 ... n-1; 10 when no free column has a usable
// minor or the linear part cannot be solved (count 0), or when the
// quadratic row does not constrain the free parameter (count 1, F = the
// shortest step on the solution line).
int solvequad_sys(int n, const double *J, double *F, double tol, double *x2,
                  newton_quad_info *quad, const double *Q, int *solution_count, int flag);
int solvequad_sys_plain(int n, const double *J, double *F, double tol, double *x2,
                        newton_quad_info *quad, const double *Q, int *solution_count);
