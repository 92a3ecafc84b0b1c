// Tests on axis-aligned boxes (outlines: min x, y, z, max x, y, z; the 2-D
// routines read x and y only) and on parameter intervals (start, end).
// Statuses: 0 success, 41 no intersection.
#pragma once

int segment_crosses_box_2d(const double *a, const double *b, const double *box);
int boxes_overlap_2d(const double *box1, const double *box2);
// points are 3-vectors of which x and y are read; returns 1.
int bounding_box_2d(int count, const double *points, double *out);
int intersect_boxes(const double *box1, const double *box2, double *out);
int point_in_box_2d_rel(const double *p, const double *box);
int point_in_box_3d_rel(const double *p, const double *box);
// out may be NULL.
int join_intervals_tol(const double *A, const double *B, double *out, double tol);
int join_intervals(const double *A, const double *B, double *out);
