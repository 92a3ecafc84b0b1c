// Points, infinite lines, segments, polylines and planes in 3-D (a few in
// 2-D): tests with fixed tolerances, lengths and nearest points, projections
// onto planes, distances and closest points, intersections of planes, the
// inverse of a 2-D affine matrix and offsets between plane coordinates and
// space. A line is a point and a direction (not necessarily unit) unless a
// comment says otherwise; a polyline is count points of 3 doubles; a frame is
// a matrix4x3 (dmat.h). Statuses: 0 success, 3 zero length, 4 not found,
// 18 parallel, 100 error. No state, no locks, no allocation.
#pragma once

// ---- tests (1 true, 0 false) ----
// |unit a . unit b| < 1e-9; a zero vector counts as perpendicular.
int directions_perpendicular(const double *a, const double *b);
// Both lengths >= 1e-9 and directions_perpendicular.
int directions_perpendicular_checked(const double *a, const double *b);
int directions_parallel_either(const double *a, const double *b);  // same or opposite
int directions_same(const double *a, const double *b);
// Lines (p, u) and (q, v): parallel by isvecpar and q within 0.0001 of (p, u).
int lines_coincide(const double *p, const double *u, const double *q, const double *v);
// Parallel by isvecpar, or |(u x v).(q - p)| < tol.
int lines_coplanar(const double *p, const double *u, const double *q, const double *v,
                   double tol);

// ---- measures and nearest points ----
double polyline_length(const double *points, int count);
// Index of the nearest point (first on ties); -1 for count <= 0.
int nearest_point_index(const double *p, const double *points, int count);
// Distance of q from the line through p along u; 3 (with *out = |q - p|)
// when |u|^2 < 1e-18.
int distance_point_line(const double *u, const double *p, const double *q, double *out);
// 2-D; u is normalised in place; 3 when u is shorter than 1e-9.
int distance_point_line_2d(const double *q, const double *p, double *u, double *out);
// Closest point to q on segment ab (or its line when infinite is set).
// Returns 1 (closest is a), 2 (closest is b) or 3 (inside / on the line);
// t (may be NULL) = the parameter along b - a.
int closest_point_on_segment(const double *q, const double *a, const double *b, int infinite,
                             double *out, double *t);
double squared_distance_point_segment(const double *q, const double *a, const double *b,
                                      double *out, double *t);  // t may be NULL
double squared_distance_point_segment_no_t(const double *q, const double *a, const double *b,
                                           double *out);
double distance_point_segment(const double *q, const double *a, const double *b, double *out);
// 2-D: squared distance of q from segment ab, out = the closest point.
double closest_point_on_segment_2d(const double *q, const double *a, const double *b,
                                   double *out);
double distance_point_segment_2d(const double *q, const double *a, const double *b,
                                 double *out);
// Squared distance of q from the polyline; segment (0-based) and t may be
// NULL. With extend set a nearest end of the polyline is measured on the
// infinite line of its segment. 0 when there is no segment.
double squared_distance_point_polyline(const double *q, const double *points, int count,
                                       int extend, int *segment, double *t);
// Squared distance between segments a0a1 and b0b1; every output may be NULL:
// ta, tb parameters in [0, 1], pa, pb the closest points, parallel non-zero
// when the lines were treated as parallel.
double squared_distance_segments(const double *a0, const double *a1, const double *b0,
                                 const double *b1, double *ta, double *tb, double *pa,
                                 double *pb, int *parallel);
double distance_segments(const double *a0, const double *a1, const double *b0,
                         const double *b1, double *ta, double *tb, double *pa, double *pb,
                         int *parallel);
// Distance between the infinite lines (p, u) and (q, v).
double distance_lines(const double *p, const double *u, const double *q, const double *v);
// *out = (q - p).unit(u x v); for parallel lines |unit u x (q - p)|.
void signed_distance_lines(const double *u, const double *p, const double *v, const double *q,
                           double *out);
// The point of line (p, u) nearest to line (q, v): 0; 18 when a needed
// normal is shorter than 1e-9; 4 when the 3x3 solve fails.
int closest_point_line_to_line(const double *p, const double *u, const double *q,
                               const double *v, double *out);
// a and b are two end-point pointers each. 1 when the segments coincide end
// to end within tol in the same direction, -1 in opposite directions, else 0.
int segments_coincide(const double *const *a, const double *const *b, double tol);

// ---- projections, planes and offsets ----
// out = q - ((q - o).n) n for a unit normal n; returns out.
double *project_point_to_plane(const double *q, const double *n, const double *o, double *out);
void project_point_to_plane_inplace(const double *o, const double *n, double *q);
// Projects q onto the xy plane of the frame; world and local may be NULL.
void project_point_to_frame_xy(const double *q, const double *frame, double *world,
                               double *local);
// The point of the line where plane (na through p1) meets plane (nb through
// p2) nearest to o; the solver's status (0, or 1 singular).
int plane_pair_point_nearest(const double *o, const double *na, const double *p1,
                             const double *nb, const double *p2, double *out);
// The common point of three planes; the solver's status (0, or 1 singular).
int three_planes_point(const double *na, const double *p1, const double *nb, const double *p2,
                       const double *nc, const double *p3, double *out);
// m = (a, b, tx, c, d, ty); NULL gives the identity. 0, or 100 when
// |ad - bc| < 1e-9 (out untouched).
int invert_affine_2d(const double *m, double *out);
void offset_point(const double *src, double t, const double *dir, double *out);
// flag != 0: src + t*dir; flag == 0: src with t added to y (or x).
void offset_point_or_y(double flag, const double *dir, double t, const double *src, double *out);
void offset_point_or_x(double flag, const double *dir, double t, const double *src, double *out);
// flag != 0: out = s*u + t*v; flag == 0: the three doubles at st copied.
void plane_point_from_2d(const double *st, double flag, const double *u, const double *v,
                         double *out);
// flag == 0: out = q (three doubles); flag != 0: out = (u.q, v.q) in 2-D.
void plane_point_to_2d(const double *q, double flag, const double *u, const double *v,
                       double *out);
