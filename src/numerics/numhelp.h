// Numeric helpers shared by the geometry and solver routines: scalar guards,
// quadratic and sin/cos equations, a tridiagonal solver, the inverse of a
// similarity placement, the Jacobi eigen-decomposition of a symmetric 3x3,
// point/line distances, tolerant comparisons and conversions.
// Vectors are 3 doubles unless said otherwise; a 4x3 is the matrix4x3 of
// dmat.h. Statuses: 0 success, 3 zero length, 26 bad input, 30 cannot solve,
// 33 no convergence. Nothing allocates.
#pragma once

// ---- scalars ----
double safe_acos(double x);  // clamps 1e-13 beyond +-1
double acos_degrees(double x);
double sign_of(double x);  // 1 for x > 0, else -1 (also for 0)
double hypot_safe(double a, double b);
double capped_ratio(double a, double b);  // a/b, or 999999999.9999999
int ceil_to_int(double x);
int floor_log2(int n);
int angle_of_vector_2d(const double *v, double *out);
int compare_reals_tol(double a, double b);  // 1e-9
int real_equal_abs_or_rel(double a, double b, double rel, double abs);
int real_equal_rel_above(double a, double b, double rel, double abs);

// Real roots of a*x^2 + b*x + c = 0. kind: 0 complex pair (roots = real and
// imaginary part), 1 double root, 2 two roots, 3 linear, 4 none, 5 any x.
void solve_quadratic_tol(double a, double b, double c, double tol, double *roots, int *kind);
// Angles t in [-pi, pi] with q*sin t + p*cos t + c = 0; returns their count.
int solve_sin_cos_equation(double p, double q, double c, double *angles);
// Tridiagonal systems over a block of d2 x d1 x width right-hand sides
// (width fastest). layout set: unknowns along d1, else along d2. plain set:
// Thomas algorithm; the bordered form (plain clear) has no caller and answers
// 13. diag and upper are overwritten; rhs receives the solution. 30 for a
// zero pivot, 26 for a dimension below 1.
int solve_tridiagonal(int d1, int d2, int width, const double *lower, double *diag,
                      double *upper, int layout, int plain, double *rhs);

// ---- placements and eigenvectors ----
// Inverse of a 4x3 whose 3x3 part is a rotation times a uniform scale; 3
// (dst untouched) when the first row is shorter than 1e-9; NULL src gives
// the identity; dst may be src.
int invert_similarity_matrix4x3(const double *src, double *dst);
// a (row-major, destroyed); values[3]; vectors = the 3x3 part of a 4x3
// (eigenvector k in column k). 0, or 33 after 50 sweeps.
int jacobi_eigen_3x3(double *a, double *values, double *vectors);
void complete_eigen_basis(const double *values, double *vectors);

// ---- points, lines and boxes ----
int vectors_differ_3(const double *u, const double *v);
int vectors_differ_2(const double *u, const double *v);
int doubles_equal_tol(const double *a, const double *b, int n, double tol);
int points_equal_tol_xform(const double *points, const double *ref, int n,
                           const double *matrix, double tol);
int points_equal_tol(const double *points, const double *ref, int n, double tol);
int compare_points_tol(const double *p, const double *q);
double distance_point_line_through(const double *p, const double *a, const double *b);
double distance2_point_line(const double *p, const double *q, const double *d);
int project_point_line(const double *p, const double *d, const double *q, double *out);
// Each output may be NULL.
int project_point_segment(const double *p, const double *a, const double *b, double tol,
                          double *foot, double *distance, double *t);
int curve_curvature(const double *d1, const double *d2, const double *n, double *out);
int boxes_overlap_xy(const double *a, const double *b);
int point_outside_scaled_box(int n, const double *p, const double *box, double f);
int segment_meets_box_2d(const double *a, const double *b, const double *box);
int segment_meets_box_2d_side(const double *a, const double *b, const double *box);
// In place; d1 and d2 may be NULL. 26 for a NULL point.
int cylindrical_to_cartesian(double *point, double *d1, double *d2);
// Outputs may be NULL.
int cylindrical_surface_in_frame(const double *point, const double *du, const double *dv,
                                 const double *duv, const double *frame, double *out_point,
                                 double *out_du, double *out_dv, double *out_duv);
// Outputs may be NULL.
void lagrange_cubic_interp(const double *t, int dim, const double *y, double x, double *value,
                           double *derivative);
void rotation_turning_direction(const double *p, const double *q, const double *axis,
                                double *out);
int are_vectors_parallel(const double *u, const double *v);
// Lines as point and unit direction; the status and parameters of
// line_closest_params (fine: line_closest_params_fine).
int line_pair_closest_params(const double *p1, const double *d1, const double *p2,
                             const double *d2, double *t1, double *t2, int fine);
int line_pair_closest_params_coarse(const double *p1, const double *d1, const double *p2,
                                    const double *d2, double *t1, double *t2);

// ---- arrays and orderings ----
// Sort callbacks: the difference of the integers (pairs: by the second, then
// the first). A NULL argument orders before a non-NULL one.
int compare_ints(const void *a, const void *b);
int compare_int_pairs(const void *a, const void *b);
typedef int (*XarPairTest)(const void *x, const void *y, void *context);  // 0: match
typedef int (*XarSkipTest)(const void *x, void *context);                 // non-zero: ignore
// Compares two expandable arrays (data pointers) as sets: elements are
// pointers (element size 0) or inline records of element_size bytes. 0 when
// every element has a match in the other array, 1 when one of a has none in
// b, -1 when one of b has none in a. key may be NULL. Without a skip test a
// NULL array against a non-NULL one orders first, and inline arrays of
// different counts compare as the difference of the counts.
int xarrays_same_set(const void *a, const void *b, int element_size, XarPairTest key,
                     XarPairTest full, XarSkipTest skip, void *context);
int xarrays_same_set_simple(const void *a, const void *b, int element_size,
                            int (*full)(const void *x, const void *y),
                            int (*skip)(const void *x));
// Ordered comparison of two expandable arrays of pointers by compare.
int ptr_xarrays_compare(const void *a, const void *b, int (*compare)(const void *x, const void *y));
