// Square Newton iterations driven by a client callback, weighted linear least
// squares through normal equations, Cholesky solve and Gram-Schmidt.
//
// Matrices are n x n row-major arrays of doubles. Results are core status
// codes: 0 success, 10 (E_DET_ZERO) singular, 30 (E_CANT_SOLVE),
// 33 (E_CONVERGENCE).
#pragma once

#include <cstdint>

// Callback of newton_n_solve_with_retry. mode 0: write F(x) into f and the
// Jacobian into j; retry is 1 once the solver asked for a different system
// after a singular one. mode 1: f holds the step about to be subtracted
// from x. Answer 0 to go on, 1 when converged, anything else stops the
// solver with that value.
typedef int (*newton_retry_eval_fn)(const double *x, intptr_t user, int retry, int mode,
                                    int iteration, double *f, double *j);

// Callback of newton_n_solve_limited: the same modes and answers.
typedef int (*newton_limited_eval_fn)(const double *x, double *f, double *j, int mode,
                                      intptr_t user);

// Callback of accumulate_normal_equations: writes the gradient row (n
// doubles) of the observation at `observation`; non-zero stops the fit.
typedef int (*observation_row_fn)(intptr_t user, const double *observation, double *row);

// At most 30 iterations from x0; one retry on a singular Jacobian. x gets
// the result. *iterations (when given) gets the last iteration number.
// Returns 0, 10, 33, or a client's value.
int newton_n_solve_with_retry(int n, const double *x0, intptr_t user, newton_retry_eval_fn eval,
                              int *iterations, double *x);

// At most max_iterations iterations; x holds the start value and receives
// the result. Returns 0 (client said converged), 10 (singular), 30 (client
// stopped otherwise) or 33 (ran all iterations).
int newton_n_solve_limited(int n, newton_limited_eval_fn eval, intptr_t user, int max_iterations,
                           double *x);
int newton_n_solve_limited_nouser(int n, newton_limited_eval_fn eval, int max_iterations,
                                  double *x);

// Least squares for sum w_q (g_q . x - r_q)^2 over `count` observations, the
// q-th at data + q*stride doubles. w may be NULL (all weights 1). Returns
// the callback's non-zero value, or cholesky_solve's status.
int accumulate_normal_equations(int count, const double *data, int stride, const double *r,
                                const double *w, int n, observation_row_fn row_fn,
                                intptr_t user, double *x);

// A = R^T R with R upper triangular, kept in the upper triangle and mirrored
// into the lower. Returns 0, or i + 1 when the pivot of row i is below 1e-18.
int cholesky_factor(int n, double *a);

// x = solution of A x = b for the factored A. Returns 0.
int cholesky_back_substitute(int n, const double *a, const double *b, double *x);

// Factors A (overwritten) and solves; x may be b. x is written only when the
// factorisation succeeds. Returns cholesky_factor's status.
int cholesky_solve(int n, double *a, const double *b, double *x);

// Orthonormalises v[start..count-1] against the kept vectors (v[0..start-1]
// are taken as orthonormal already); independent vectors are packed to the
// front of the pointed storage in input order. Returns the number kept.
int gram_schmidt_vectors(int n, int count, int start, double **v);
