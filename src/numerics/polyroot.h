// Roots of polynomials: closed-form and bracketed cubics, the closed-form
// quartic through its resolvent cubic, a dispatcher for degree up to four,
// a complex root finder (Newton's method with deflation and polishing),
// evaluation, variable shifts, a self-test that compares two quartic
// solvers, and two console loops that read coefficients from stdin.
//
// Coefficient order: descending (c[0] leading) for the closed-form solvers
// and poly_eval; ascending (c[0] the constant) for poly_root_cmplx,
// slove_n_test_poly_4_real and the shifts. A cubic result r[3] is three real
// roots, or the real root r[0] and the pair r[1] +- i r[2] with r[2] >= 0.
#pragma once

// *value = c[0] x^d + ... + c[d]. 0, or 26 (value untouched) when d < 1.
int poly_eval(int d, const double *c, double x, double *value);

// 0 three real roots, 1 one real root and a complex pair, 2 not a cubic
// (|c[0]| < 1e-9, r untouched).
int solve_poly_3_analytic(const double *c, double *r);
int solve_poly_3(const double *c, double *r);  // bracketed Newton, same codes
// Number of real roots 0, 2 or 4 (into r[4]); -1 when |c[0]| < 1e-10.
int solve_poly_4_real(const double *c, double *r);
// Real roots of a polynomial of degree up to four (c[5]); a vanishing
// leading coefficient shifts c down one place (the caller's array keeps the
// change). The number of roots, -1 when every coefficient vanishes.
int solve_poly_upto_4(double *c, double *r);

int complex_sqrt(const double *z, double *out);  // principal root; 0
void sin_cos(double x, double *s, double *c);
void sinh_cosh(double x, double *s, double *c);
double asinh_real(double x);
double acosh_real(double x);  // the root taken as 0 when x^2 - 1 <= 0

// Roots of sum c[k] x^k (k = 0 ... d) into re[d], im[d] in the order found
// (a complex pair as x + iy, then x - iy); work has d + 1 doubles; c is
// unchanged. 0; 1 d < 1; 2 d > 36; 3 no convergence (earlier roots kept);
// 4 the leading coefficient c[d] is 0.
int poly_root_cmplx(const double *c, double *work, int d, double *re, double *im);
int poly_root_cmplx_tol(const double *c, double *work, int d, double *re, double *im, double tol);
// Value u + iv and derivative ux - i uy at x + iy of the polynomial of
// degree n with descending coefficients work[0 ... n].
void poly_eval_complex(double x, double y, int n, const double *work, double *u, double *v,
                       double *ux, double *uy);

// Real roots (imaginary part below tol) of the quartic c[5] (ascending) by
// poly_root_cmplx; with the debug codes 26254 (closed form only) and 83784
// (both, differences reported) also by solve_poly_4_real.
int slove_n_test_poly_4_real(const double *c, double tol, double *roots);

// dst (n, may be src) = coefficients of P(x + s).
void poly_shift(const double *src, int n, double s, double *dst);
// src[i*b + j] is the coefficient of x^i y^j (a x b); dst (may be src) gets
// those of P(x + s, y + t).
void poly_shift_2d(const double *src, int a, int b, double s, double t, double *dst);

// Interactive loops on stdin/stdout ("Continue? : " and 0 to end); end of
// input or unreadable input also ends them. Return 0.
int cubic_console_test();
int quartic_console_test();
