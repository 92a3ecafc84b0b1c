// Small vector routines beside the primitives of vec.h: centroids and
// average directions, sector tests, 2-D cross products and distances,
// n-dimensional distances and a few conversions.
// Vectors are plain arrays of doubles (3-vectors unless the name says 2d);
// a list of vectors is an array of count 3-vectors. Statuses: 0 success,
// 3 zero length, 4 nothing to average. No state, no locks.
#pragma once

// out = the mean of count points; zero for count <= 0.
void centroid_of_points(const double *points, int count, double *out);
// Unit mean direction; a vector pointing away from the first one is flipped
// before summing so that opposite vectors do not cancel. count 1 copies the
// vector as it is (0). 4 (out zero) for count <= 0; 3 (out zero) when the
// mean is too short to normalise.
int average_direction(const double *vectors, int count, double *out);
// The mean direction of the vectors longer than 1e-9, scaled by the mean
// length of all of them. count 1 copies the vector (0); 4 (out zero) for
// count < 1 or when no vector is long enough; else average_direction's status.
int average_direction_weighted(const double *vectors, int count, double *out);

// 1 when the unit direction s lies in the sector swept from unit p to unit q
// counter-clockwise about n (within about 5 degrees of a bound counts).
int direction_in_sector(const double *p, const double *q, const double *n, const double *s);
// The same in the plane with tolerance tol.
int direction_in_sector_2d(const double *p, const double *q, const double *s, double tol);
// 0 when some |v.n| < tol, else 1.
int all_vectors_off_plane(const double *vectors, int count, const double *n, double tol);
// out = the part of p perpendicular to q (a zero q leaves out = p); 0.
int reject_component(const double *p, const double *q, double *out);

// 0 and out = v/|v|; 3 with out = (0, 0) when |v| < 1e-9.
int normalize_vector_2d(const double *v, double *out);
double cross_2d(const double *a, const double *b);   // a.x*b.y - a.y*b.x
int cross_2d_sign(const double *a, const double *b);  // 1 when cross_2d >= 0, else -1
double squared_distance_2d(const double *a, const double *b);
double squared_distance_points_2d(const double *a, const double *b);
double distance_n(int n, const double *a, const double *b);
double squared_distance_n(int n, const double *a, const double *b);
// 1 when every component of the 3-vector is below tol in magnitude.
int vector_is_small(const double *v, double tol);
// out = a*u + b*v (2-D); returns out.
double *linear_combination_2d(double a, const double *u, double b, const double *v, double *out);
// Linear interpolation at x between (x0, y0) and (x1, y1), or the mean of y0
// and y1 when |x0 - x1| <= tol.
double interpolate_or_mean(double x0, double x1, double x, double y0, double y1, double tol);
void midpoint_2d(const double *a, const double *b, double *out);
void point_2d_to_3d(const double *p, double *out);  // (x, y, 0)
void copy_xy(const double *src, double *dst);
// out = M v for a row-major 3x3 M.
void matrix3_times_vector(const double *M, const double *v, double *out);
// Index of the component of largest magnitude; ties go to the later index.
int largest_component_index(const double *v);
