// Core double matrices.
#include "numerics/dmat.h"

#include <cmath>
#include <cstring>

#include "numerics/rot.h"
#include "numerics/vec.h"

// Builds, multiplies, inverts, compares and converts small matrices held in arrays that the caller
// owns. The 4x4 half works on row vectors and the 4x3 half on column vectors, so the 3x3 part of
// one is the transpose of the other and the conversion functions swap indices as they copy. Where
// a null matrix is accepted, an identity table or the other operand takes its place. The products
// gather their result in a local array, or write straight to an output known to differ from both
// inputs, so an operand can be overwritten by its own result. Rotations about a line reuse the
// plain rotation and then solve for the translation that keeps the point still.
const double identity_matrix4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {
const double kIdentity4x3[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
const double kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

inline void copy16(const double *src, double *dst) {
  // Copying onto itself is skipped, and memmove rather than memcpy keeps partly overlapping arrays
  // correct.
  if (src != dst) std::memmove(dst, src, 16 * sizeof(double));
}
inline void copy12(const double *src, double *dst) {
  if (src != dst) std::memmove(dst, src, 12 * sizeof(double));
}
// The test is exact, so an entry of 1e-17 already selects the full homogeneous route. m[15] is not
// examined; code that takes the affine route treats it as 1.
inline bool affine4(const double *m) { return m[3] == 0.0 && m[7] == 0.0 && m[11] == 0.0; }

// out = v * M (row vector) and out = M * v (column vector) for the 3x3 part of
// a matrix whose rows are stride doubles apart; out may be v.
void row_times(const double *m, int stride, const double *v, double *out) {
  // The components are saved first because out[0] would otherwise overwrite v[0] before out[1] and
  // out[2] have used it.
  const double x = v[0], y = v[1], z = v[2];
  // For j = 1 a stride of 4 reads m[1], m[5], m[9] and a stride of 3 reads m[1], m[4], m[7]. This
  // way one routine serves both the matrix4 and the matrix3 layout.
  for (int j = 0; j < 3; j++) out[j] = x * m[j] + y * m[stride + j] + z * m[2 * stride + j];
}
// Rows are fixed at 3 doubles here, which fits matrix4x3 and matrix3 but not matrix4. m is still
// read while out is written, so the two must not overlap.
void times_column(const double *m, const double *v, double *out) {
  const double x = v[0], y = v[1], z = v[2];
  for (int i = 0; i < 3; i++) out[i] = m[3 * i] * x + m[3 * i + 1] * y + m[3 * i + 2] * z;
}
}  // namespace

// ---------------------------------------------------------------- 4x4

void matrix4_x_matrix4(const double *A, const double *B, double *out) {
  if (!A || !B) {
    // With both operands null this passes null on, and copy_matrix4 then writes the identity.
    copy_matrix4(A ? A : B, out);
    return;
  }
  double local[16];
  // Only an out equal to A or B is detected. An out that overlaps an operand partly would be
  // written while that operand is still being read.
  double *r = (out == A || out == B) ? local : out;
  if (affine4(A) && affine4(B)) {
    for (int i = 0; i < 4; i++) {
      // The fourth entry of each row is left out: it is 0 in rows 0 to 2 and taken as 1 in row 3,
      // whose missing term is added after the loop.
      const double a0 = A[4 * i], a1 = A[4 * i + 1], a2 = A[4 * i + 2];
      for (int j = 0; j < 3; j++) r[4 * i + j] = a0 * B[j] + a1 * B[4 + j] + a2 * B[8 + j];
      r[4 * i + 3] = 0.0;
    }
    // Row 3 so far holds A's translation turned by B; B's own translation completes it. With no
    // rotation, translations of 1 and 5 along x give 1 + 5 = 6.
    r[12] += B[12];
    r[13] += B[13];
    r[14] += B[14];
    r[15] = 1.0;
  } else {
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++)
        r[4 * i + j] = A[4 * i] * B[j] + A[4 * i + 1] * B[4 + j] + A[4 * i + 2] * B[8 + j] +
                       A[4 * i + 3] * B[12 + j];
  }
  if (r == local) std::memcpy(out, local, sizeof local);
}

void copy_matrix4(const double *src, double *dst) { copy16(src ? src : identity_matrix4, dst); }

// Each entry combines c on the diagonal, (1 - c) times a product of two axis components, and s
// times the remaining component with opposite signs across the diagonal. For a quarter turn about
// z (s = 1, c = 0) row 0 becomes (0, 1, 0), so the x axis turns to y. s and c are used as given;
// nothing checks that they belong to one angle.
int axis_rotation_matrix4(const double *axis, double s, double c, double *out) {
  double u[3];
  normalize_vector(axis, u);
  const double x = u[0], y = u[1], z = u[2], t = 1.0 - c;
  out[0] = c + t * x * x;
  out[1] = t * x * y + z * s;
  out[2] = t * x * z - y * s;
  out[3] = 0.0;
  out[4] = t * x * y - z * s;
  out[5] = c + t * y * y;
  out[6] = t * y * z + x * s;
  out[7] = 0.0;
  out[8] = t * x * z + y * s;
  out[9] = t * y * z - x * s;
  out[10] = c + t * z * z;
  out[11] = 0.0;
  out[12] = out[13] = out[14] = 0.0;
  out[15] = 1.0;
  return 0;
}

int make_axis_rotation_matrix4(double angle, const double *axis, double *out) {
  return axis_rotation_matrix4(axis, std::sin(angle), std::cos(angle), out);
}

// The rotation is applied after m and about the origin, so the translation of m is turned as well.
// A null m yields the rotation alone.
void matrix4_rotate_about_axis(const double *m, double angle, const double *axis, double *out) {
  double R[16];
  make_axis_rotation_matrix4(angle, axis, R);
  matrix4_x_matrix4(m, R, out);
}

void make_z_rotation_matrix4(double *m, double angle) {
  static const double kZ[3] = {0.0, 0.0, 1.0};
  copy_matrix4(nullptr, m);
  make_axis_rotation_matrix4(angle, kZ, m);
}

void rotation_about_line_matrix4(const double *line, double angle, double *out) {
  double R[16];
  make_axis_rotation_matrix4(angle, line + 3, R);
  double pr[3];
  // The translation must be the point minus its rotated image. For the point (1, 0, 0) and a
  // quarter turn about z, pr is (0, 1, 0) and the translation (1, -1, 0), which brings the point
  // back to (1, 0, 0).
  direction_x_matrix4(R, line, pr);
  // line is read again after this copy, so out must not overlap it.
  copy16(R, out);
  out[12] = line[0] - pr[0];
  out[13] = line[1] - pr[1];
  out[14] = line[2] - pr[2];
}

int make_rotation_about_line_matrix4(double *out, double angle, const double *axis,
                                     const double *point) {
  static const double kZ[3] = {0.0, 0.0, 1.0};
  double m[12];
  // The rotation is built in column-vector form, and the conversion below transposes it into the
  // row-vector layout.
  rotation_about_axis_matrix4x3(point, axis ? axis : kZ, std::sin(angle), std::cos(angle), m);
  matrix4x3_to_matrix4(m, out);
  return 0;
}

void make_translation_matrix4(const double *t, double *out) {
  // This overwrites all of out before t is read. Passing out + 12 as t would therefore read zeros.
  copy_matrix4(nullptr, out);
  out[12] = t[0];
  out[13] = t[1];
  out[14] = t[2];
}

void scaled_rotation_matrix4(const double *m, double s, double *out) {
  const double *src = m ? m : identity_matrix4;
  for (int i = 0; i < 3; i++) {
    // Each entry depends only on the entry at the same index, so out may be m.
    for (int j = 0; j < 3; j++) out[4 * i + j] = s * src[4 * i + j];
    out[4 * i + 3] = 0.0;
  }
  out[12] = out[13] = out[14] = 0.0;
  out[15] = 1.0;
}

void scale_matrix4(const double *m, double s, double *out) {
  // The translation is saved before the call below, which zeroes row 3 and would destroy it when
  // out is m. For a null m it stays zero.
  double t[3] = {0.0, 0.0, 0.0};
  if (m) {
    t[0] = m[12];
    t[1] = m[13];
    t[2] = m[14];
  }
  scaled_rotation_matrix4(m, s, out);
  out[12] = s * t[0];
  out[13] = s * t[1];
  out[14] = s * t[2];
}

void scale_and_place_matrix4(const double *m, const double *p, const double *q, double s,
                             double *out) {
  double S[16], B[16], r[3];
  scaled_rotation_matrix4(nullptr, s, S);
  matrix4_x_matrix4(S, m, B);
  direction_x_matrix4(B, p, r);
  copy16(B, out);
  // Example: with m the identity, s = 2, p = (1, 1, 5) and q = (10, 10), r is (2, 2, 10) and the
  // translation (8, 8, -10), so p lands on (10, 10, 0). q is read after out has been written and
  // must not overlap it.
  out[12] = q[0] - r[0];
  out[13] = q[1] - r[1];
  out[14] = -r[2];
}

double matrix4_scale_factor(const double *m) {
  if (!m) return 1.0;
  // This is the length of the first column, not of a row. The two agree for a rotation times a
  // uniform scale; for a diagonal of 2, 3, 4 the result is simply 2.
  const double c[3] = {m[0], m[4], m[8]};
  return vector_length(c);
}

double fmatrix4_scale_factor(const float *fm) {
  const double c[3] = {fm[0], fm[4], fm[8]};
  return vector_length(c);
}

int normalize_matrix4_axes(double *m) {
  // The unit rows are collected here first, so that a failure on the second or third row cannot
  // leave m half normalized. Translation and column 3 are not touched.
  double r[3][3];
  for (int i = 0; i < 3; i++)
    if (normalize_vector(m + 4 * i, r[i]) != 0) return 3;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m[4 * i + j] = r[i][j];
  return 0;
}

int matrix4_differs(const double *A, const double *B, double tol) {
  // Equal pointers, two nulls included, need no comparison.
  if (A == B) return 0;
  if (!A) A = identity_matrix4;
  if (!B) B = identity_matrix4;
  for (int i = 0; i < 4; i++) {
    // The length covers the first three entries of the row, yet it also sets the limit for the
    // fourth. With tol = 0.001 and a translation of (100, 0, 0) in A, row 3 may differ by 0.1;
    // with a zero translation in A, row 3 must match exactly.
    const double L = vector_length(A + 4 * i);
    for (int j = 0; j < 4; j++)
      if (std::fabs(A[4 * i + j] - B[4 * i + j]) > tol * L) return 1;
  }
  return 0;
}

namespace {
// m holds a similarity in the matrix4 layout (doubles); see invert_similarity_matrix4.
int invert_similarity(const double *m, double *out) {
  // One column is enough to find the squared scale, because a similarity has columns of equal
  // length. The limit below corresponds to a scale of 1e-9.
  const double s2 = m[0] * m[0] + m[4] * m[4] + m[8] * m[8];
  if (s2 < 1e-18) return 3;
  const double t0 = m[12], t1 = m[13], t2 = m[14];
  double r[16];
  for (int i = 0; i < 3; i++) {
    // The inverse of s*R is the transpose of s*R divided by s squared. A scale of 2 gives 2 / 4 =
    // 0.5 on the diagonal.
    for (int j = 0; j < 3; j++) r[4 * i + j] = m[4 * j + i] / s2;
    r[4 * i + 3] = 0.0;
  }
  for (int i = 0; i < 3; i++)
    r[12 + i] = -(m[4 * i] * t0 + m[4 * i + 1] * t1 + m[4 * i + 2] * t2) / s2;
  r[15] = 1.0;
  std::memcpy(out, r, sizeof r);
  return 0;
}
}  // namespace

int invert_similarity_matrix4(const double *m, double *out) {
  if (!m) {
    copy_matrix4(nullptr, out);
    return 0;
  }
  return invert_similarity(m, out);
}

// The floats are widened first, so both inversions share the same arithmetic and zero-scale limit.
// Unlike the double version, fm must not be null.
int invert_similarity_fmatrix4(const float *fm, double *out) {
  double m[16];
  for (int i = 0; i < 16; i++) m[i] = fm[i];
  return invert_similarity(m, out);
}

// A null row keeps what m already holds, and column 3 is never written, so m must have been
// initialized before.
void set_matrix4_rows(double *m, const double *x, const double *y, const double *z,
                      const double *t) {
  const double *rows[4] = {x, y, z, t};
  for (int i = 0; i < 4; i++)
    if (rows[i]) copy_vector3(rows[i], m + 4 * i);
}

void get_matrix4_rows(const double *m, double *x, double *y, double *z, double *t) {
  if (!m) m = identity_matrix4;
  double *rows[4] = {x, y, z, t};
  for (int i = 0; i < 4; i++)
    if (rows[i]) copy_vector3(m + 4 * i, rows[i]);
}

void get_matrix4_columns(const double *m, double *c0, double *c1, double *c2) {
  if (!m) m = identity_matrix4;
  double *cols[3] = {c0, c1, c2};
  for (int j = 0; j < 3; j++)
    if (cols[j]) set_vector3(m[j], m[4 + j], m[8 + j], cols[j]);
}

void clear_matrix4_translation(double *m) { m[12] = m[13] = m[14] = 0.0; }

int matrix4_is_projective(const double *m) { return affine4(m) ? 0 : 1; }

// Each output component depends only on the same input component, so out may be p.
void point_x_matrix4(const double *m, const double *p, double *out) {
  if (!m) {
    copy_vector3(p, out);
    return;
  }
  out[0] = p[0] * m[0] + m[12];
  out[1] = p[1] * m[5] + m[13];
  out[2] = p[2] * m[10] + m[14];
}

int point_x_matrix4_projective(const double *m, const double *p, double *out) {
  if (!m) {
    copy_vector3(p, out);
    return 0;
  }
  // The coordinates are saved because points_x_matrix4_projective passes the same array as input
  // and output.
  const double x = p[0], y = p[1], z = p[2];
  const double X = x * m[0] + y * m[4] + z * m[8] + m[12];
  const double Y = x * m[1] + y * m[5] + z * m[9] + m[13];
  const double Z = x * m[2] + y * m[6] + z * m[10] + m[14];
  // On the affine route no w is computed, so m[15] has no influence on the result.
  if (!affine4(m)) {
    double w = x * m[3] + y * m[7] + z * m[11] + m[15];
    // The clamp avoids dividing by a value at or near zero, and a nonzero w keeps its sign: 2e-12
    // becomes 1e-9.
    if (std::fabs(w) < 1e-9) w = w > 0.0 ? 1e-9 : -1e-9;
    out[0] = X / w;
    out[1] = Y / w;
  } else {
    out[0] = X;
    out[1] = Y;
  }
  out[2] = Z;
  return 0;
}

void points_x_matrix4_projective(const double *m, double *points, int count) {
  for (int i = 0; i < count; i++) point_x_matrix4_projective(m, points + 3 * i, points + 3 * i);
}

void direction_x_matrix4(const double *m, const double *d, double *out) {
  if (!m) {
    copy_vector3(d, out);
    return;
  }
  // Only the 3x3 part takes part; a direction has no position, so the translation is left out.
  row_times(m, 4, d, out);
}

// ---------------------------------------------------------------- 4x3

int copy_matrix4x3(const double *src, double *dst) {
  copy12(src ? src : kIdentity4x3, dst);
  return 0;
}

void matrix4x3_x_matrix4x3(const double *A, const double *B, double *out) {
  if (!A || !B) {
    copy_matrix4x3(A ? A : B, out);
    return;
  }
  double r[12];
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++)
      r[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
    // B's translation passes through A's 3x3 part before A's own is added. If A doubles and then
    // adds 1 while B adds 3, the result is 2 * 3 + 1 = 7.
    r[9 + i] = A[3 * i] * B[9] + A[3 * i + 1] * B[10] + A[3 * i + 2] * B[11] + A[9 + i];
  }
  std::memcpy(out, r, sizeof r);
}

void matrix3_x_matrix4x3(const double *R, const double *B, double *out) {
  if (!R) {
    copy_matrix4x3(B, out);
    return;
  }
  if (!B) {
    for (int i = 0; i < 9; i++) out[i] = R[i];
    out[9] = out[10] = out[11] = 0.0;
    return;
  }
  double r[12];
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++)
      r[3 * i + j] = R[3 * i] * B[j] + R[3 * i + 1] * B[3 + j] + R[3 * i + 2] * B[6 + j];
    // R has no translation of its own, so B's is only rotated.
    r[9 + i] = R[3 * i] * B[9] + R[3 * i + 1] * B[10] + R[3 * i + 2] * B[11];
  }
  std::memcpy(out, r, sizeof r);
}

void point_x_matrix4x3(const double *m, const double *p, double *out) {
  if (!m) {
    copy_vector3(p, out);
    return;
  }
  times_column(m, p, out);
  // The translation is read after out has been written, so out may be p but must not overlap m.
  add_vectors(out, m + 9, out);
}

void points_x_matrix4x3(const double *m, double *points, int count) {
  for (int i = 0; i < count; i++) point_x_matrix4x3(m, points + 3 * i, points + 3 * i);
}

int direction_x_matrix4x3(const double *m, const double *d, double *out) {
  // A null direction is tested before the matrix and gives the zero vector, even when m is null
  // too.
  if (!d) {
    out[0] = out[1] = out[2] = 0.0;
    return 0;
  }
  if (!m) {
    copy_vector3(d, out);
    return 0;
  }
  times_column(m, d, out);
  return 0;
}

// The axes are the columns of the 3x3 part, hence the step of 3 between components. Null outputs
// are skipped, but m itself must be valid; get_matrix4x3_axes is the variant that accepts null.
void split_matrix4x3(const double *m, double *x, double *y, double *z, double *t) {
  double *axes[3] = {x, y, z};
  for (int k = 0; k < 3; k++)
    if (axes[k]) set_vector3(m[k], m[3 + k], m[6 + k], axes[k]);
  if (t) copy_vector3(m + 9, t);
}

void get_matrix4x3_axes(const double *m, double *x, double *y, double *z, double *t) {
  split_matrix4x3(m ? m : kIdentity4x3, x, y, z, t);
}

void set_matrix4x3_axes(double *m, const double *x, const double *y, const double *z,
                        const double *t) {
  const double *axes[3] = {x, y, z};
  for (int k = 0; k < 3; k++) {
    // A null axis leaves its column in m unchanged.
    if (!axes[k]) continue;
    m[k] = axes[k][0];
    m[3 + k] = axes[k][1];
    m[6 + k] = axes[k][2];
  }
  if (t) copy_vector3(t, m + 9);
}

int normalize_matrix4x3_axes(double *m) {
  // All three columns are normalized before m is written, so a zero-length column returns 3 with m
  // intact.
  double a[3][3];
  for (int k = 0; k < 3; k++) {
    const double col[3] = {m[k], m[3 + k], m[6 + k]};
    if (normalize_vector(col, a[k]) != 0) return 3;
  }
  set_matrix4x3_axes(m, a[0], a[1], a[2], nullptr);
  return 0;
}

void scale_matrix4x3(const double *m, double s, double *out) {
  if (!m) {
    for (int i = 0; i < 12; i++) out[i] = s * kIdentity4x3[i];
    // The loop leaves s * 0 here, which is -0.0 for a negative s; this stores plain zeros.
    out[9] = out[10] = out[11] = 0.0;
    return;
  }
  // The translation is scaled as well, which equals scaling the points after m has been applied.
  for (int i = 0; i < 12; i++) out[i] = s * m[i];
}

// Only the nine rotation entries are written. The translation in out stays as it was and must be
// set by the caller.
void set_scaled_rotation_matrix4x3(const double *r, double s, double *out) {
  const double *src = r ? r : kIdentity3;
  for (int i = 0; i < 9; i++) out[i] = s * src[i];
}

void clear_matrix4x3_translation(double *m) { m[9] = m[10] = m[11] = 0.0; }

void make_translation_matrix4x3(const double *t, double *out) {
  copy_matrix4x3(nullptr, out);
  copy_vector3(t, out + 9);
}

// Translations are compared by distance against tol itself, axes by distance against tol times the
// length of A's first axis. With tol = 0.01 and an axis length of 2, each axis may move by 0.02.
// Squares are compared to avoid square roots. Null is not accepted here, unlike in
// matrix4_differs.
int matrix4x3_differs(const double *A, const double *B, double tol) {
  double d[3];
  subtract_vectors(A + 9, B + 9, d);
  const double t2 = tol * tol;
  if (dot_product(d, d) > t2) return 1;
  double ax[3][3], bx[3][3];
  split_matrix4x3(A, ax[0], ax[1], ax[2], nullptr);
  split_matrix4x3(B, bx[0], bx[1], bx[2], nullptr);
  const double la = vector_length(ax[0]);
  if (std::fabs(la - vector_length(bx[0])) > tol) return 1;
  const double lim = t2 * la * la;
  for (int k = 0; k < 3; k++) {
    subtract_vectors(ax[k], bx[k], d);
    if (dot_product(d, d) > lim) return 1;
  }
  return 0;
}

int matrix4x3_is_identity(const double *m) {
  for (int i = 0; i < 12; i++) {
    const double v = m[i] - kIdentity4x3[i];
    // The square vanishes when added to 1 once the deviation is around 1e-8 or less: 1e-8 is
    // accepted, 2e-8 is not. A NaN entry also fails the test.
    if (v * v + 1.0 != 1.0) return 0;
  }
  return 1;
}

namespace {
// The axes are stored in ax before the tests, so callers can go on using them after a true result.
bool axes_perpendicular(const double *m, double ax[3][3]) {
  split_matrix4x3(m, ax[0], ax[1], ax[2], nullptr);
  return vectors_perpendicular(ax[0], ax[1]) && vectors_perpendicular(ax[0], ax[2]) &&
         vectors_perpendicular(ax[1], ax[2]);
}
}  // namespace

int matrix4x3_is_orthonormal(const double *m) {
  double ax[3][3];
  if (!axes_perpendicular(m, ax)) return 0;
  // Axis lengths from 0.9986 to 1.0014 pass. Handedness is not tested, so a mirrored set of axes
  // passes too.
  for (int k = 0; k < 3; k++)
    if (std::fabs(vector_length(ax[k]) - 1.0) > 0.0014) return 0;
  return 1;
}

int matrix4x3_is_right_handed(const double *m) {
  double ax[3][3];
  if (!axes_perpendicular(m, ax)) return 0;
  // The triple product is the determinant of the 3x3 part and negative for a mirrored set. It
  // shrinks with the cube of the scale: at a uniform scale of 0.0005 it is 1.25e-10, and the
  // result is 0.
  return triple_product(ax[0], ax[1], ax[2]) >= 1e-9 ? 1 : 0;
}

void rotation_about_line_matrix4x3(const double *line, double angle, double *out) {
  copy_matrix4x3(nullptr, out);
  axis_rotation_matrix(line + 3, std::sin(angle), std::cos(angle), out);
  double rp[3];
  direction_x_matrix4x3(out, line, rp);
  // As in rotation_about_line_matrix4, the translation is the point minus its rotated image. line
  // is read after out has been filled, so the two must not overlap.
  subtract_vectors(line, rp, out + 9);
}

void matrix2x3_to_matrix4x3(const double *a, double *out) {
  // The identity supplies the z row and column, so z passes through unchanged. It is written
  // before a is read, so a must not lie inside out.
  copy_matrix4x3(nullptr, out);
  if (!a) return;
  out[0] = a[0];
  out[1] = a[1];
  out[3] = a[3];
  out[4] = a[4];
  // The offsets sit at the end of each row in the 2x3 layout, at indices 2 and 5, and move to the
  // separate translation.
  out[9] = a[2];
  out[10] = a[5];
  out[11] = 0.0;
}

// ---------------------------------------------------------------- conversions

void matrix4x3_to_matrix4(const double *m, double *out) {
  if (!m) {
    copy_matrix4(nullptr, out);
    return;
  }
  double r[16];
  for (int i = 0; i < 3; i++) {
    // The 3x3 part is transposed to change from column to row vectors: m[1], row 0 and column 1,
    // ends up in r[4].
    for (int j = 0; j < 3; j++) r[4 * i + j] = m[3 * j + i];
    r[4 * i + 3] = 0.0;
    r[12 + i] = m[9 + i];
  }
  r[15] = 1.0;
  std::memcpy(out, r, sizeof r);
}

void matrix4x3_to_matrix4_guarded(const double *m, double *out) {
  if (out) matrix4x3_to_matrix4(m, out);
}

// Column 3 of m is dropped without any division by m[15], so only an affine matrix survives the
// conversion intact.
void matrix4_to_matrix4x3(const double *m, double *out) {
  if (!m) {
    copy_matrix4x3(nullptr, out);
    return;
  }
  double r[12];
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) r[3 * i + j] = m[4 * j + i];
    r[9 + i] = m[12 + i];
  }
  std::memcpy(out, r, sizeof r);
}

// Here A is applied first and then B, the reverse of matrix4x3_x_matrix4x3, because the product is
// formed in row-vector form. All four columns are computed, so a projective B keeps its effect.
void matrix4x3_x_matrix4(const double *A, const double *B, double *out) {
  if (!A) {
    copy_matrix4(B, out);
    return;
  }
  if (!B) {
    matrix4x3_to_matrix4(A, out);
    return;
  }
  double a[16], r[16];
  matrix4x3_to_matrix4(A, a);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r[4 * i + j] = a[4 * i] * B[j] + a[4 * i + 1] * B[4 + j] + a[4 * i + 2] * B[8 + j] +
                     a[4 * i + 3] * B[12 + j];
  std::memcpy(out, r, sizeof r);
}

void matrix4x3_x_matrix4_as_4x3(const double *A, const double *B, double *out) {
  // The full product needs 16 doubles, so it cannot be formed in the caller's 12.
  double r[16];
  matrix4x3_x_matrix4(A, B, r);
  matrix4_to_matrix4x3(r, out);
}

// ---------------------------------------------------------------- 3x3 and 2-D

namespace {
void mult3(const double *A, const double *B, double *out) {
  double r[9];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      r[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
  std::memcpy(out, r, sizeof r);
}
}  // namespace

void matrix3_x_matrix3(const double *A, const double *B, double *out) {
  if (!A || !B) {
    copy_matrix3(A ? A : B, out);
    return;
  }
  mult3(A, B, out);
}

void matrix3_x_matrix3_rev(const double *A, const double *B, double *out) {
  matrix3_x_matrix3(B, A, out);
}

int copy_matrix3(const double *src, double *dst) {
  if (!src) src = kIdentity3;
  if (src != dst) std::memmove(dst, src, 9 * sizeof(double));
  return 0;
}

void matrix3_x_vector(const double *m, const double *v, double *out) {
  if (!m) {
    copy_vector3(v, out);
    return;
  }
  times_column(m, v, out);
}

void vector_x_matrix3(const double *m, const double *v, double *out) {
  if (!m) {
    copy_vector3(v, out);
    return;
  }
  row_times(m, 3, v, out);
}

void copy_matrix2x3(const double *src, double *dst) {
  static const double kId[6] = {1, 0, 0, 0, 1, 0};
  if (!src) src = kId;
  if (src != dst) std::memmove(dst, src, 6 * sizeof(double));
}

void point_x_matrix2x3(const double *a, const double *p, double *out) {
  if (!a) {
    copy_point_2d(p, out);
    return;
  }
  const double x = p[0], y = p[1];
  out[0] = a[0] * x + a[1] * y + a[2];
  out[1] = a[3] * x + a[4] * y + a[5];
}

double matrix2x3_determinant(const double *a) { return a ? a[0] * a[4] - a[1] * a[3] : 1.0; }

void matrix2x3_x_matrix2x3(const double *A, const double *B, double *out) {
  if (!A || !B) {
    copy_matrix2x3(A ? A : B, out);
    return;
  }
  // B is applied first, then A, so B's offsets pass through A's linear part before A's offsets are
  // added. The products are complete before the copy, so out may be A or B.
  const double r[6] = {A[0] * B[0] + A[1] * B[3], A[0] * B[1] + A[1] * B[4],
                       A[0] * B[2] + A[1] * B[5] + A[2], A[3] * B[0] + A[4] * B[3],
                       A[3] * B[1] + A[4] * B[4], A[3] * B[2] + A[4] * B[5] + A[5]};
  std::memcpy(out, r, sizeof r);
}

void point_x_matrix3x2(const double *m, double *p) {
  // Both coordinates are saved because p[1] still needs the old x after p[0] has been replaced.
  const double x = p[0], y = p[1];
  p[0] = m[0] * x + m[2] * y + m[4];
  p[1] = m[1] * x + m[3] * y + m[5];
}

void vector_x_matrix2(const double *m, double *v) {
  const double x = v[0], y = v[1];
  v[0] = m[0] * x + m[2] * y;
  v[1] = m[1] * x + m[3] * y;
}

int matrix2_equal(const double *a, const double *b) {
  for (int i = 0; i < 4; i++)
    if (a[i] != b[i]) return 0;
  return 1;
}
