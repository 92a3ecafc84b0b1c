// One-dimensional problems over client callbacks: a safeguarded Newton
// method, a scan for the sign changes of a function with a bracketed
// refinement of each root, the sub-interval on which a predicate holds,
// repeated subdivision of parameter lists, Richardson extrapolation over a
// step size and Romberg integration of a vector-valued integrand.
//
// Statuses are core status codes: 0 success, 4 (E_NOT_FOUND), 10
// (E_DET_ZERO) zero derivative, 13 (E_NOT_IMPLEMENTED) unknown mode,
// 26 (QOR_E_ABORT) bad sizes, 30 (E_CANT_SOLVE) no sign change,
// 33 (E_CONVERGENCE). Other values are the client's, passed on unchanged.
// No state, no locks.
#pragma once

#include <cstdint>

// Writes f(x), f'(x) and the step tolerance it wants. 0 go on, 1 accept x
// (the iteration ends after this step), else stop with that value.
typedef int (*scalar_eval_fn)(double x, intptr_t user, int iteration, double *f, double *df,
                              double *tol);
// mode 1: *value = f(x); non-zero stops with it. mode 0: judge the latest
// step: 1 go on, 0 x accepted, else stop with that value.
typedef int (*root_eval_fn)(double x, double *value, int mode, intptr_t user, double step,
                            int iteration);
typedef int (*interval_predicate_fn)(double x, intptr_t user);  // 1 inside

// options bit 0: no bisection after the client accepted x; bit 1: a
// repeated x ends the iteration only outside the expansion phase.
int solve_scalar_newton(scalar_eval_fn eval, intptr_t user, double x0, int options, double *x);
// Samples [a, b] at a step of at most h and refines every sign change.
// roots and kinds (kinds may be null) are holders of expandable arrays of doubles
// and ints (coretools/xar.h; a null content gets a new array) that get one
// entry per root (kind 1 for a rising crossing). 26 when h is not positive
// or the sample count does not fit an int.
int find_roots_by_sampling(root_eval_fn eval, intptr_t user, double a, double b, double h,
                           double **roots, int **kinds);
// A root in the bracket [a, b] (a the first iterate). 30 without a sign
// change, 33 after 29 iterations; *x = the last iterate.
int refine_bracketed_root(root_eval_fn eval, double *x, double a, double b, intptr_t user);
// The interval within [a, b] where the predicate holds, found from 31
// samples and bisection to tol. 0, or 4 when no sample holds or the bounds
// are equal.
int find_true_interval(double a, double b, interval_predicate_fn predicate, intptr_t user,
                       double tol, double *lo, double *hi);

// Callbacks of subdivide_spans. One list (count2 = 0) or two lists (the
// grid of their values); with one list the second-list arguments are 0 or
// null. new1, new2, out1 and out2 are holders of expandable arrays of
// doubles. Non-zero answers stop the sweep with that value.
typedef int (*span_value_fn)(intptr_t user, double u, double w);
typedef int (*span_all_fn)(intptr_t ctx, intptr_t user, const double *list1, int count1,
                           const double *list2, int count2);
typedef int (*span_pair_fn)(intptr_t ctx, intptr_t user, double u0, double u1, double w0,
                            double w1, double **new1, double **new2);
typedef int (*span_done_fn)(intptr_t ctx, intptr_t user, const double *list1, int count1,
                            const double *list2, int count2, double **new1, double **new2,
                            double **out1, double **out2);
// Sweeps until done_fn hands on empty lists; max_sweeps < 0 means 20. 33
// when lists were left after max_sweeps further sweeps.
int subdivide_spans(intptr_t ctx, intptr_t user, const double *list1, int count1,
                    const double *list2, int count2, span_value_fn value_fn,
                    span_all_fn all_fn, span_pair_fn pair_fn, span_done_fn done_fn,
                    int max_sweeps);
int subdivide_spans_once(intptr_t ctx, intptr_t user, const double *list1, int count1,
                         const double *list2, int count2, span_value_fn value_fn,
                         span_all_fn all_fn, span_pair_fn pair_fn, span_done_fn done_fn,
                         double **out1, double **out2);

// mode 0: values (n) = the quantity at step h (correction null). mode 1:
// values = the extrapolated sum so far, correction its latest increment;
// answer 33 to go on, anything else ends with that value.
typedef int (*extrapolation_eval_fn)(int mode, double h, intptr_t user, double *values,
                                     const double *correction, int level);
int extrapolate_over_step(int n, extrapolation_eval_fn eval, intptr_t user, double h,
                          double *result);

typedef void (*integrand_fn)(double x, intptr_t user, double *values);
// Romberg integration of n components (n <= 100) over [a, b] starting from
// initial_intervals trapezoids. mode 0/1: relative test of tol[0] (1 scaled
// by 4^level); 2/3: absolute test of each tol[i] > 0. 0 converged, 33 not,
// 26 for n outside 1 ... 100 or fewer than one interval, 13 for another mode.
int romberg_integrate(double a, double b, int n, const double *tol, integrand_fn integrand,
                      intptr_t user, double *result, int mode, int initial_intervals);
int romberg_integrate_single(double a, double b, int n, const double *tol,
                             integrand_fn integrand, intptr_t user, double *result, int mode);
