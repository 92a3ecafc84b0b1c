// Outlines: the core's axis-aligned boxes of doubles, and 2-D boxes.
//
//  outline  6 doubles: min x, y, z, then max x, y, z.
//  box_2d   4 doubles: min x, y, then max x, y.
//
// reset_outline makes the empty outline (every min 999999999.9999999, every
// max its negative) so that any merge replaces it. outline_is_empty allows
// 1e-9 of inversion; the transforms pass an outline inverted on all three
// axes through unchanged and repair (and report once) a partly inverted one.
// The only state is the report-once flag of each transform.
#pragma once

typedef double outline[6];
typedef double box_2d[4];

// The largest double below 1e9: the extreme of the empty outline.
constexpr double kOutlineExtreme = 999999999.9999999;

int reset_outline(double *o);  // returns 0
int outline_is_empty(const double *o);
void copy_outline(const double *src, double *dst);  // NULL src: six zeros
// op non-zero: dst = src; op zero: dst grows to contain src.
void merge_outline(double *dst, const double *src, int op);
void outline_add_point(double *o, const double *p, int op);
// Scales every extent by f about the centre; dst may be src.
void expand_outline(double f, const double *src, double *dst);
int outlines_equal_tol(const double *a, const double *b, double tol);  // NULL: zeros
int outline_inside_2d(const double *a, const double *b);  // a inside b in x, y
int outline_inside_tol(const double *a, const double *b, double tol);
int outlines_overlap(const double *a, const double *b);
int outlines_overlap_tol(const double *a, const double *b, double tol);
int outlines_overlap_2d_tol(const double *a, const double *b, double tol);
// Bounding box of the image of in under a matrix4x3 / matrix4 (exact for
// affine matrices, by corners for projective ones). A partly inverted in is
// repaired in place first. NULL m copies. out may be in.
void transform_outline(const double *m, double *in, double *out);
void outline_x_matrix4(const double *m, double *in, double *out);
// As outline_x_matrix4 for floats, without the NULL test and the repair.
void outline_x_fmatrix4(const float *fm, const double *in, double *out);
// When once && *once: report the inversion under name and clear *once; then
// swap min and max on every inverted axis.
void repair_outline(double *o, const char *name, int *once);
void repair_outline_quiet(double *o);

void copy_box_2d(const double *src, double *dst);  // NULL src: zeros
void box_2d_add_point(double *b, const double *p, int op);
void merge_box_2d(double *dst, const double *src, int op);
void expand_box_2d(double *b, double f);
