// Dense linear systems: Gaussian elimination with partial pivoting over row
// pointers, several right-hand sides and an optional determinant sign; the
// closest points of two lines; the null space of a matrix; minimum-norm
// solutions of underdetermined systems; a closed (cyclic) tridiagonal solve;
// three-point quadratic interpolation of vectors; a tolerant square root.
//
// Matrices are row-major (element (i, j) of an r x c matrix at i*c + j).
// Right-hand sides are k vectors of n doubles one after the other; the
// solutions replace them. No state, no locks; work arrays above the local
// sizes come from getmem and are released before return.
#pragma once

// A (n x n) is left permuted and reduced; B (k right-hand sides) receives the
// solutions. 0 solved, 1 singular (a pivot magnitude <= tol; A and B are then
// partly reduced). sign (may be NULL) receives the sign of det A, 0 when
// singular. Multiplications with a zero factor are skipped.
int solve_lin_sys_det_sign(int n, int k, double *A, double *B, double tol, int *sign);
int solve_lin_sys(int n, int k, double *A, double *B, double tol);
int solve_lin_sys_1rhs(int n, double *A, double *b, double tol);
int solve_lin_sys_1rhs_default(int n, double *A, double *b);  // tol 1e-4
int solve_lin_sys_1rhs_det_sign(int n, double *A, double *b, double tol, int *sign);

// Each line is six doubles: a point and a unit direction. On success (0) the
// closest points are line1.p + t1*line1.u and line2.p + t2*line2.u. 1 when
// the lines are parallel within the tolerance (1 - k^2 <= tol with k = u.v);
// t1 and t2 are then not written.
int line_closest_params(const double *line1, const double *line2, double *t1, double *t2);
int line_closest_params_fine(const double *line1, const double *line2, double *t1,
                             double *t2);  // tol 1.96e-6
int line_closest_params_tol(const double *line1, const double *line2, double *t1, double *t2,
                            double tol);  // line_closest_params: tol 1e-4

// Basis of the null space of the m x n matrix A (destroyed). out receives the
// basis vectors, n doubles each (room for n of them); returns their number
// (n minus the rank, pivots below 1e-9 counting as zero).
int null_space_basis(int m, int n, double *A, double *out);

// The shortest y (m doubles) with A^T y = c for the m x n matrix A, through
// the normal equations (A^T A) x = c, y = A x. norm (may be NULL) = |y|.
// 0, or 1 when A^T A is singular.
int min_norm_solve(int m, int n, const double *A, const double *c, double *y, double *norm);
// The bordered variant: v (m doubles) is normalised in place when
// |v|^2 > 1e-9; norm (may be NULL) = sqrt(|y|^2 - (y.v)^2). 0, or 1 when the
// bordered system is singular.
int min_norm_solve_constrained(int m, int n, const double *A, const double *c, double *v,
                               double *y, double *norm);

// A closed tridiagonal system of dimension N: row k has lower[k], diag[k] and
// upper[k] as in solve_tridiagonal (numhelp.h); in addition row 0 carries
// corner_first as its coefficient of unknown N-1 and row N-1 carries
// corner_last as its coefficient of unknown 0. The right-hand sides lie as for
// solve_tridiagonal (d2 x d1 x width doubles, width fastest; unknowns along d1
// when layout is set, else along d2) and receive the solutions. The
// diagonals are not changed. 0, or 30 (E_CANT_SOLVE) when N < 3, the inner
// system has a zero pivot or the corner pivot is zero.
int solve_cyclic_tridiagonal(int d1, int d2, int width, const double *lower, const double *diag,
                             const double *upper, double corner_first, double corner_last,
                             int layout, double *rhs);

// Lagrange interpolation through (t0, y0), (t1, y1), (t2, y2) of n-vectors,
// evaluated at t; value and derivative (n doubles each) may be NULL.
void quadratic_interp3(double t0, double t1, double t2, int n, const double *y0,
                       const double *y1, const double *y2, double t, double *value,
                       double *derivative);

// sqrt(x), with -1e-13 < x < 0 taken as 0; below that the C library's NaN.
double safe_sqrt(double x);
