// Vector primitives: free functions on 3-vectors, 2-vectors and n-vectors of
// doubles. There is no vector type: callers pass pointers to the first
// element, inputs first and the output last. Unless a comment says otherwise
// the output may be the same array as an input (every input component is read
// before the output component that depends on it is stored).
//
// Statuses are core status codes: 0 success, 3 zero length.
// No state, no locks, no allocation: callable from any thread.
#pragma once

// Arithmetic and measures.
void add_vectors_2d(const double *a, const double *b, double *out);
void add_vectors(const double *a, const double *b, double *out);
double *add_vectors_n(int n, const double *a, const double *b, double *out);
double *subtract_vectors(const double *a, const double *b, double *out);
void subtract_vectors_2d(const double *a, const double *b, double *out);
double *subtract_vectors_n(int n, const double *a, const double *b, double *out);
double *scale_vector(double s, const double *v, double *out);
double *scale_vector_n(int n, double s, const double *v, double *out);
// out = a*u + b*v
double *linear_combination(double a, const double *u, double b, const double *v, double *out);
double *linear_combination_n(int n, double a, const double *u, double b, const double *v,
                             double *out);
double dot_product_2d(const double *u, const double *v);
double dot_product(const double *u, const double *v);
double dot_product_n(int n, const double *u, const double *v);
// out = a x b; all six inputs are read before anything is stored.
void cross_product(const double *a, const double *b, double *out);
// a . (b x c)
double triple_product(const double *a, const double *b, const double *c);
// Length of a 3-vector scaled by its largest component (no overflow/underflow).
double vector_length(const double *v);
double vector_length_2d(const double *v);
double vector_length_n(int n, const double *v);
double distance_2d(const double *a, const double *b);
double distance_3d(const double *a, const double *b);
double squared_distance(const double *a, const double *b);

// Copies and access.
void copy_vector3(const double *src, double *dst);            // NULL src gives (0,0,0)
double *copy_doubles(int n, const double *src, double *dst);  // NULL src zero-fills
void copy_point_2d(const double *src, double *dst);
void swap_vectors(double *a, double *b);
void swap_points_2d(double *a, double *b);
void set_vector3(double x, double y, double z, double *v);   // NULL v: nothing
// x_out and z_out may be NULL, y_out may not; NULL v reads as (0,0,0).
void get_vector3(const double *v, double *x_out, double *y_out, double *z_out);

// Normalisation and directions.
// 0 and out = v/|v|; 3 and out = (0,0,0) when |v| < 1e-9.
int normalize_vector(const double *v, double *out);
// The same with the caller's threshold: 3 and out = (0,0,0) when |v| < threshold.
int normalize_vector_tol(const double *v, double *out, double threshold);
// 0, n = unit a x b and *sine = |a x b|/(|a||b|); 3 with n and *sine zero when
// either length is below 1e-9 or the sine below 1e-4. sine may be NULL.
// n must not be a or b.
int unit_normal(const double *a, const double *b, double *n, double *sine);
// out = e_k x v for the axis k of the smallest component (ties go to the
// later axis); not normalised; returns 0.
int perpendicular_vector(const double *v, double *out);

// Parallelism and perpendicularity tests. Where noted a NULL vector stands
// for the unit z vector.
// 1 same direction, -1 opposite, 0 otherwise (cosine beyond +-0.99999902).
int isvecpar(const double *a, const double *b);
int vectors_parallel_tol(const double *a, const double *b, double t);
int vectors_parallel(const double *a, const double *b);  // t = 0.996
int vectors_perpendicular(const double *a, const double *b);  // 0.0014
int vectors_nearly_perpendicular_tol(const double *a, const double *b, double t);
int vectors_nearly_perpendicular(const double *a, const double *b);  // 0.0894725602045
// Unit vectors only; opposite vectors count as parallel.
int unit_vectors_parallel(const double *a, const double *b);
// isvecpar / vectors_parallel of a and b projected onto the plane of unit n.
int projected_vectors_parallel(const double *a, const double *b, const double *n);
int projected_vectors_parallel_coarse(const double *a, const double *b, const double *n);
// 1 when angle(p,q) equals angle(r,s), -1 when they are taken as opposite,
// else 0 (0.0014 radians).
int compare_vector_pair_angles(const double *p, const double *q, const double *r,
                               const double *s);
