// Polygons and polylines in the plane: points are three doubles (x, y, z) of
// which x and y enter the tests; z is carried where points are copied or
// interpolated. No state, no locks.
#pragma once

// Splits a closed polyline into simple loops. points: address of the holder
// of an expandable array of points (coretools/xar.h); when its first and last
// points differ by more than 1e-9 in x or y, a copy of the first is appended
// to the caller's array. loops: address that receives an expandable array of
// pointers, one expandable array of points per loop (the caller releases
// every loop array, then the array of loops). Returns the number of loops;
// 0 (reported) when loops is NULL.
int extract_polyline_loops(void *points, void *loops);

// 1 when segments p0p1 and q0q1 meet, with s on p0p1 and t on q0q1 (each may
// be NULL and is written only on a hit); 0 otherwise.
int segment_intersection_2d(const double *p0, const double *p1, const double *q0,
                            const double *q1, double *s, double *t);  // tol 1e-9
int segment_intersection_2d_tol(const double *p0, const double *p1, const double *q0,
                                const double *q1, double *s, double *t, double tol);
int segments_intersect_2d(const double *p0, const double *p1, const double *q0,
                          const double *q1);

// 1 clockwise, 0 counterclockwise, -1 when every edge is level.
int polygon_is_clockwise(int n, const double *points);         // n points, closed implicitly
int polygon_is_clockwise_closed(int n, const double *points);  // n + 1 points, last = first

// Parity over the edges between consecutive points (no implied closing edge):
// 1 inside, 0 outside.
int point_in_polygon(const double *q, int n, const double *points);
// As point_in_polygon, but -1 when q lies within tol of an edge.
int point_in_polygon_tol(const double *q, int n, const double *points, double tol);
int point_in_polygon_strict(const double *q, int n, const double *points);  // tol 1e-9

// 2-D points: 0 outside, 1 inside, 2 on the boundary, 3 degenerate triangle.
int point_in_triangle_2d(const double *q, const double *a, const double *b, const double *c);

struct polygon_record {
  int count;        // number of edges
  int *flags;       // may be NULL
  double *points;   // count + 1 points, the last equal to the first
};
// Sets bit in each record's flags when its orientation does not fit its
// nesting depth (clockwise at an even depth, counterclockwise at an odd one,
// or undecided); clears it otherwise. nesting 0 takes every depth as 0.
void mark_polygon_orientations(polygon_record *records, int n, int nesting, int bit);

// 1 when both values of v lie strictly inside [min(e) - 1e-9, max(e) + 1e-9].
int interval_contains_both_2d(const double *v, const double *e);
