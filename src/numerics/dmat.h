// Core double matrices: plain arrays of doubles and free functions on them.
//
//  matrix4    16 doubles row by row, for row vectors: p' = p*M, rows 0..2 the
//             images of the axes, row 3 (indices 12..14) the translation,
//             column 3 (indices 3, 7, 11, 15) the homogeneous part. Affine when
//             indices 3, 7 and 11 are exactly 0.
//  matrix4x3  12 doubles for column vectors: R row by row (R[i][j] at 3i+j),
//             p' = R*p + t, translation t at indices 9..11.
//  matrix3    9 doubles row by row.
//  fmatrix4   16 floats in the matrix4 layout.
//  matrix2x3  6 doubles [a0 a1 a2; a3 a4 a5]: x' = a0x + a1y + a2, y' = a3x + a4y + a5.
//
// matrix4_x_matrix4(A, B) applies A first, then B; matrix4x3_x_matrix4x3(A, B)
// applies B first, then A. Where a comment says so, a NULL input matrix is the
// identity. Statuses: 0 success, 3 zero length. No state, no allocation.
#pragma once

typedef double matrix4[16];
typedef double matrix4x3[12];
typedef double matrix3[9];
typedef float fmatrix4[16];
typedef double matrix2x3[6];

// The shared identity used for NULL 4x4 inputs.
extern const double identity_matrix4[16];

// ---- 4x4 matrices (row vectors) ----
// out = A*B; NULL A gives B, NULL B gives A; out may be A or B.
void matrix4_x_matrix4(const double *A, const double *B, double *out);
void copy_matrix4(const double *src, double *dst);  // NULL src: identity
// Rotation about axis by the angle of (sine, cosine); a zero axis gives c*I.
// The transpose of axis_rotation_matrix's 3x3. Returns 0.
int axis_rotation_matrix4(const double *axis, double sine, double cosine, double *out);
int make_axis_rotation_matrix4(double angle, const double *axis, double *out);
void matrix4_rotate_about_axis(const double *m, double angle, const double *axis, double *out);
void make_z_rotation_matrix4(double *m, double angle);
// line = point then direction (6 doubles); the point stays fixed.
void rotation_about_line_matrix4(const double *line, double angle, double *out);
// axis NULL = (0,0,1), point NULL = origin. Returns 0.
int make_rotation_about_line_matrix4(double *out, double angle, const double *axis,
                                     const double *point);
void make_translation_matrix4(const double *t, double *out);
// out 3x3 = s*m (s*I for NULL m); row 3 and column 3 = (0,0,0,1).
void scaled_rotation_matrix4(const double *m, double s, double *out);
// As scaled_rotation_matrix4 and row 3 = s * row 3 of m; out may be m.
void scale_matrix4(const double *m, double s, double *out);
// B = (s*I)*m; out = B with row 3 chosen so that p maps to (q.x, q.y, 0).
void scale_and_place_matrix4(const double *m, const double *p, const double *q, double s,
                             double *out);
double matrix4_scale_factor(const double *m);   // 1.0 for NULL
double fmatrix4_scale_factor(const float *fm);
// 3 (m unchanged) when a row is shorter than 1e-9, else 0.
int normalize_matrix4_axes(double *m);
// Row i of A scales the tolerance of row i; not symmetric. NULL = identity.
int matrix4_differs(const double *A, const double *B, double tol);
// Inverse of a rotation times a uniform scale plus translation; 3 (out
// untouched) when the squared scale is below 1e-18; NULL m: identity; out may be m.
int invert_similarity_matrix4(const double *m, double *out);
int invert_similarity_fmatrix4(const float *fm, double *out);
void set_matrix4_rows(double *m, const double *x, const double *y, const double *z,
                      const double *t);
void get_matrix4_rows(const double *m, double *x, double *y, double *z, double *t);
void get_matrix4_columns(const double *m, double *c0, double *c1, double *c2);
void clear_matrix4_translation(double *m);
int matrix4_is_projective(const double *m);
// Diagonal and translation only (scale-and-offset matrices); NULL m copies p.
void point_x_matrix4(const double *m, const double *p, double *out);
// Full transform; x and y divided by w (w clamped to +-1e-9, 0 becoming
// -1e-9), z not divided. NULL m copies p. Returns 0.
int point_x_matrix4_projective(const double *m, const double *p, double *out);
void points_x_matrix4_projective(const double *m, double *points, int count);
void direction_x_matrix4(const double *m, const double *d, double *out);

// ---- 4x3 matrices (column vectors) ----
int copy_matrix4x3(const double *src, double *dst);  // NULL src: identity; 0
// out = A o B (B first); NULL is the identity; out may be A or B.
void matrix4x3_x_matrix4x3(const double *A, const double *B, double *out);
void matrix3_x_matrix4x3(const double *R, const double *B, double *out);
void point_x_matrix4x3(const double *m, const double *p, double *out);
void points_x_matrix4x3(const double *m, double *points, int count);
int direction_x_matrix4x3(const double *m, const double *d, double *out);
void get_matrix4x3_axes(const double *m, double *x, double *y, double *z, double *t);
void split_matrix4x3(const double *m, double *x, double *y, double *z, double *t);
void set_matrix4x3_axes(double *m, const double *x, const double *y, const double *z,
                        const double *t);
int normalize_matrix4x3_axes(double *m);
void scale_matrix4x3(const double *m, double s, double *out);
void set_scaled_rotation_matrix4x3(const double *r, double s, double *out);
void clear_matrix4x3_translation(double *m);
void make_translation_matrix4x3(const double *t, double *out);
int matrix4x3_differs(const double *A, const double *B, double tol);
int matrix4x3_is_identity(const double *m);
int matrix4x3_is_orthonormal(const double *m);
int matrix4x3_is_right_handed(const double *m);
void rotation_about_line_matrix4x3(const double *line, double angle, double *out);
void matrix2x3_to_matrix4x3(const double *a, double *out);

// ---- conversions ----
void matrix4x3_to_matrix4(const double *m, double *out);
void matrix4x3_to_matrix4_guarded(const double *m, double *out);  // NULL out: nothing
void matrix4_to_matrix4x3(const double *m, double *out);
void matrix4x3_x_matrix4(const double *A, const double *B, double *out);
void matrix4x3_x_matrix4_as_4x3(const double *A, const double *B, double *out);

// ---- 3x3 and 2-D ----
void matrix3_x_matrix3(const double *A, const double *B, double *out);      // A*B
void matrix3_x_matrix3_rev(const double *A, const double *B, double *out);  // B*A
int copy_matrix3(const double *src, double *dst);
void matrix3_x_vector(const double *m, const double *v, double *out);  // m*v
void vector_x_matrix3(const double *m, const double *v, double *out);  // v*m
void copy_matrix2x3(const double *src, double *dst);
void point_x_matrix2x3(const double *a, const double *p, double *out);
double matrix2x3_determinant(const double *a);
void matrix2x3_x_matrix2x3(const double *A, const double *B, double *out);
// In place, other layouts: x' = m0x + m2y + m4, y' = m1x + m3y + m5.
void point_x_matrix3x2(const double *m, double *p);
void vector_x_matrix2(const double *m, double *v);  // x' = m0x + m2y, y' = m1x + m3y
int matrix2_equal(const double *a, const double *b);
