// Plain double matrices of the graphics library and view mappings.
#include "numerics/tvrdmat.h"

#include <cmath>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "numerics/vec.h"

namespace {
// Handles frames and projective matrices as flat double arrays, and turns 2-D view mappings into
// TvrM4x3 records. The two tables here stand in for a null matrix wherever an array function
// accepts one. Several array functions finish their result in a local before storing it, so the
// source is fully read before the output changes. The 4x4 inverse goes through the general linear
// solver, while the 4x3 inverse uses the transpose and so relies on a rotation with uniform scale.
// View mappings go through one helper for the linear part, then the offset, and last
// tvrM4x3ComputeData, because the summary must describe the finished elements.
const double kIdentity43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
const double kIdentity44[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Linear part of a view mapping: scale s, o quarter turns (o outside 0..2 as 3).
void view_map_linear(double s, int o, TvrM4x3 *m) {
  // The identity also zeroes the translation, the z couplings and the summary, so the cases below
  // only write the upper 2x2 block. The summary is stale afterwards; both callers end with
  // tvrM4x3ComputeData.
  tvrM4x3Identity(m);
  double(*M)[3] = m->matrix;
  M[2][2] = s;
  switch (o) {
    case 0:
      M[0][0] = M[1][1] = s;
      break;
    case 1:
      M[0][0] = M[1][1] = 0.0;
      // Row vectors: row 0 is the image of x, so (1, 0) goes to (0, s) and (0, 1) to (-s, 0).
      M[0][1] = s;
      M[1][0] = -s;
      break;
    case 2:
      M[0][0] = M[1][1] = -s;
      break;
    default:
      M[0][0] = M[1][1] = 0.0;
      M[0][1] = -s;
      M[1][0] = s;
      break;
  }
}

// Half away from zero, kept in doubles (no 32-bit range limit).
double round_half(double v) { return std::trunc(v > 0.0 ? v + 0.5 : v - 0.5); }
}  // namespace

// Relies on the copy taking a null source as the identity.
int tvrDMatrix43Identity(double *m) { return tvrDMatrix43Copy(nullptr, m); }
int tvrDMatrix44Identity(double *m) { return tvrDMatrix44Copy(nullptr, m); }

int tvrDMatrix43Copy(const double *src, double *dst) {
  if (!dst) return TVR_STATUS_NULL_OUTPUT;
  if (!src) src = kIdentity43;
  // memmove, so partly overlapping arrays copy correctly too.
  if (src != dst) std::memmove(dst, src, 12 * sizeof(double));
  return TVR_STATUS_OK;
}

int tvrDMatrix44Copy(const double *src, double *dst) {
  if (!dst) return TVR_STATUS_NULL_OUTPUT;
  if (!src) src = kIdentity44;
  if (src != dst) std::memmove(dst, src, 16 * sizeof(double));
  return TVR_STATUS_OK;
}

// Each output may be null and is then skipped, so a caller can ask for the origin alone.
int tvrDMatrix43GetAxes(const double *m, double *x, double *y, double *z, double *origin) {
  if (!m) m = kIdentity43;
  double *rows[4] = {x, y, z, origin};
  for (int r = 0; r < 4; r++)
    if (rows[r]) copy_vector3(m + 3 * r, rows[r]);
  return TVR_STATUS_OK;
}

// A null row leaves that row of m as it was; only m itself is required.
int tvrDMatrix43SetAxes(double *m, const double *x, const double *y, const double *z,
                        const double *origin) {
  if (!m) return TVR_STATUS_NULL_OUTPUT;
  const double *rows[4] = {x, y, z, origin};
  for (int r = 0; r < 4; r++)
    if (rows[r]) copy_vector3(rows[r], m + 3 * r);
  return TVR_STATUS_OK;
}

int tvrDMatrix43TransposeRotation(const double *src, double *dst) {
  if (!dst) return TVR_STATUS_NULL_OUTPUT;
  if (!src) return tvrDMatrix43Copy(nullptr, dst);
  double t[12];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) t[3 * r + c] = src[3 * c + r];
  // The origin is carried over unchanged, so for a frame with a nonzero origin the result is not
  // its inverse; tvrDMatrix43Inverse also turns the origin.
  for (int c = 0; c < 3; c++) t[9 + c] = src[9 + c];
  std::memcpy(dst, t, sizeof t);
  return TVR_STATUS_OK;
}

int tvrDMatrix44ToDMatrix43(const double *m44, double *m43) {
  if (!m43) return TVR_STATUS_NULL_OUTPUT;
  if (!m44) return tvrDMatrix43Copy(nullptr, m43);
  // Exact comparison, made before anything is written: a refused matrix leaves m43 untouched.
  if (m44[3] != 0.0 || m44[7] != 0.0 || m44[11] != 0.0) return TVR_STATUS_NOT_RIGID;
  double t[12];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) t[3 * r + c] = m44[4 * r + c];
  std::memcpy(m43, t, sizeof t);
  return TVR_STATUS_OK;
}

int tvrDMatrix43ToDMatrix44(const double *m43, double *m44) {
  if (!m44) return TVR_STATUS_NULL_OUTPUT;
  if (!m43) return tvrDMatrix44Copy(nullptr, m44);
  // The local allows m44 to be m43. Written directly, the 0 for element 3 would replace the first
  // element of row 1 before it was read.
  double t[16];
  for (int r = 0; r < 4; r++) {
    for (int c = 0; c < 3; c++) t[4 * r + c] = m43[3 * r + c];
    t[4 * r + 3] = r == 3 ? 1.0 : 0.0;
  }
  std::memcpy(m44, t, sizeof t);
  return TVR_STATUS_OK;
}

int tvrDMatrix43MultPoint(const double *m, const double *p, double *out) {
  if (!out) return TVR_STATUS_NULL_OUTPUT;
  if (!p) {
    out[0] = out[1] = out[2] = 0.0;
    return TVR_STATUS_OK;
  }
  if (!m) {
    copy_vector3(p, out);
    return TVR_STATUS_OK;
  }
  // Copied first because out may be p, and out[0] is stored while y and z are still needed.
  const double x = p[0], y = p[1], z = p[2];
  for (int c = 0; c < 3; c++) out[c] = x * m[c] + y * m[3 + c] + z * m[6 + c] + m[9 + c];
  return TVR_STATUS_OK;
}

int tvrDMatrix43MultDMatrix43(const double *a, const double *b, double *out) {
  if (!out) return TVR_STATUS_NULL_OUTPUT;
  // With one side null the other is the product; with both null the copy receives null and writes
  // the identity.
  if (!a || !b) return tvrDMatrix43Copy(a ? a : b, out);
  double t[12];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++)
      t[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c] +
                     (r == 3 ? b[9 + c] : 0.0);
  std::memcpy(out, t, sizeof t);
  return TVR_STATUS_OK;
}

int tvrDMatrix43Inverse(const double *src, double *dst) {
  // The transpose is written straight into dst, so in-place use would read elements already
  // replaced. Two nulls fall through to the null output status.
  if (src == dst && src) return TVR_STATUS_INVALID;
  if (!dst) return TVR_STATUS_NULL_OUTPUT;
  if (!src) return tvrDMatrix43Copy(nullptr, dst);
  // Squared length of column 0, which is the square of the uniform scale. Dividing the transpose
  // by it inverts the linear part: scale 2 gives q = 4 and a diagonal of 2 / 4 = 0.5.
  const double q = src[0] * src[0] + src[3] * src[3] + src[6] * src[6];
  if (q < 1e-16) return TVR_STATUS_REFUSED;
  const double *t = src + 9;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) dst[3 * r + c] = src[3 * c + r] / q;
  for (int c = 0; c < 3; c++)
    dst[9 + c] = -(src[3 * c] * t[0] + src[3 * c + 1] * t[1] + src[3 * c + 2] * t[2]) / q;
  return TVR_STATUS_OK;
}

int tvrDMatrix43FromDirection(const double *direction, const double *up, const double *alt_up,
                              const double *eye, double *out) {
  static const double kDir[3] = {0.0, 0.0, -1.0}, kUp[3] = {0.0, 1.0, 0.0};
  if (!eye || !out) return TVR_STATUS_NULL_OUTPUT;
  if (!direction) direction = kDir;
  if (!up) up = kUp;
  if (!alt_up) alt_up = kDir;
  const double dd = dot_product(direction, direction);
  if (dd < 1e-16) return TVR_STATUS_REFUSED;
  double z[3], y[3], x[3];
  // The view looks down its negative z axis, so z is the reversed unit direction. The axes go into
  // the columns of out, which makes it map world points into the view.
  scale_vector(-1.0 / std::sqrt(dd), direction, z);
  for (int i = 0; i < 3; i++) out[3 * i + 2] = z[i];
  // Removes the part of up along z. Nothing remains when up is parallel to the direction, and then
  // alt_up gets the same treatment before the call is refused.
  linear_combination(1.0, up, -dot_product(up, z), z, y);
  if (dot_product(y, y) < 1e-16) {
    linear_combination(1.0, alt_up, -dot_product(alt_up, z), z, y);
    if (dot_product(y, y) < 1e-16) return TVR_STATUS_REFUSED;
  }
  scale_vector(1.0 / std::sqrt(dot_product(y, y)), y, y);
  for (int i = 0; i < 3; i++) out[3 * i + 1] = y[i];
  cross_product(y, z, x);
  for (int i = 0; i < 3; i++) out[3 * i] = x[i];
  // The translation takes eye to the origin: a point p ends up at (p - eye) measured along x, y
  // and z.
  out[9] = -dot_product(x, eye);
  out[10] = -dot_product(y, eye);
  out[11] = -dot_product(z, eye);
  return TVR_STATUS_OK;
}

int tvrDMatrix43AxisRotation(int axis, double angle, double *out) {
  if (!out) return TVR_STATUS_NULL_OUTPUT;
  // Starting from the identity leaves each case four elements to write, and an axis outside 0..2
  // none.
  tvrDMatrix43Copy(nullptr, out);
  const double c = std::cos(angle), s = std::sin(angle);
  switch (axis) {
    case 0:
      out[4] = c;
      out[5] = s;
      out[7] = -s;
      out[8] = c;
      break;
    case 1:
      out[0] = c;
      out[2] = -s;
      out[6] = s;
      out[8] = c;
      break;
    case 2:
      out[0] = c;
      out[1] = -s;
      out[3] = s;
      out[4] = c;
      break;
    default:
      break;
  }
  return TVR_STATUS_OK;
}

int tvrSolveLinearSystem(int n, double *A, int k, double *B, double tolerance,
                         double *determinant) {
  if (n <= 0) return TVR_STATUS_INVALID;
  double *local_rows[8];
  // Up to 8 rows need no allocation. Only the row pointers of A are swapped, while the rows of B
  // are really exchanged, so B ends up in the order of the unknowns.
  double **rows = n <= 8 ? local_rows : static_cast<double **>(getmem(n * int(sizeof(double *))));
  for (int i = 0; i < n; i++) rows[i] = A + static_cast<long>(i) * n;
  auto brow = [&](int i, int j) -> double & { return B[static_cast<long>(j) * n + i]; };
  int rc = TVR_STATUS_OK;
  double det = 1.0;
  for (int s = 0; s < n && rc == TVR_STATUS_OK; s++) {
    int p = s;
    double best = std::fabs(rows[s][s]);
    for (int r = s + 1; r < n; r++)
      if (std::fabs(rows[r][s]) > best) {
        best = std::fabs(rows[r][s]);
        p = r;
      }
    // Written as a negation so that a NaN pivot is refused as well.
    if (!(best > tolerance)) {
      rc = TVR_STATUS_REFUSED;
      break;
    }
    if (p != s) {
      double *t = rows[p];
      rows[p] = rows[s];
      rows[s] = t;
      // Each row exchange flips the sign of the determinant.
      det = -det;
    }
    double *pr = rows[s];
    const double pivot = pr[s];
    det *= pivot;
    for (int c = s; c < n; c++)
      if (pr[c] != 0.0) pr[c] /= pivot;
    for (int j = 0; j < k; j++) {
      // Exchanges rows p and s of B and divides the new row s by the pivot in one step; with p
      // equal to s it is just the division.
      const double v = brow(p, j) / pivot;
      brow(p, j) = brow(s, j);
      brow(s, j) = v;
    }
    for (int r = s + 1; r < n; r++) {
      const double f = rows[r][s];
      if (f == 0.0) continue;
      // Column s below the pivot is not cleared, since back substitution reads only elements right
      // of the diagonal.
      for (int c = s + 1; c < n; c++)
        if (pr[c] != 0.0) rows[r][c] -= f * pr[c];
      for (int j = 0; j < k; j++)
        if (brow(s, j) != 0.0) brow(r, j) -= f * brow(s, j);
    }
  }
  if (rc == TVR_STATUS_OK) {
    // The diagonal is 1 by now, so going upwards each unknown only subtracts the ones already
    // final below it; no division is needed.
    for (int r = n - 2; r >= 0; r--)
      for (int c = r + 1; c < n; c++) {
        const double a = rows[r][c];
        if (a == 0.0) continue;
        for (int j = 0; j < k; j++)
          if (brow(c, j) != 0.0) brow(r, j) -= a * brow(c, j);
      }
  }
  if (determinant) *determinant = det;
  if (rows != local_rows) rlsmem(rows);
  return rc;
}

int tvrDMatrix44Inverse(const double *src, double *dst) {
  if (!src || !dst) return TVR_STATUS_NULL_OUTPUT;
  double A[16], B[16], det;
  // The solver destroys A, so it gets a copy, and dst is written only after success.
  std::memcpy(A, src, sizeof A);
  std::memcpy(B, kIdentity44, sizeof B);
  const int rc = tvrSolveLinearSystem(4, A, 4, B, 1e-8, &det);
  if (rc != TVR_STATUS_OK) return rc;
  // The solution lies in B column after column, hence the swapped indices.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) dst[4 * r + c] = B[4 * c + r];
  return TVR_STATUS_OK;
}

int tvrDVector3Length(const double *v, double *out) {
  if (!v || !out) return TVR_STATUS_NULL_OUTPUT;
  *out = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return TVR_STATUS_OK;
}

int tvrRoundToDecimals(double x, int places, double *out) {
  double I = 0.0, f = x;
  // Splitting off the whole part keeps digits of the fraction in the product: 2.75 at 1 place
  // gives 0.75 * 10 = 7.5, rounded to 8, so 2 + 0.8.
  if (x >= 1.0) {
    I = std::trunc(x);
    f = x - I;
  }
  double R;
  if (places < 10) {
    const double F = std::pow(10.0, places);
    R = round_half(f * F) / F;
  } else {
    // From 10 places on the scaling goes in two steps. At 12 places G is 1000: the first three
    // decimals are cut off exactly as C, and only the rest is rounded, to 9 decimals.
    const double G = std::pow(10.0, places - 9);
    const double C = std::trunc(f * G);
    const double f2 = f * G - C;
    R = (C + round_half(f2 * 1e9) / 1e9) / G;
  }
  *out = I != 0.0 ? I + R : R;
  return TVR_STATUS_OK;
}

void tvrViewMapInit(TvrViewMap *v) {
  v->scale = 1.0;
  v->orientation = 0;
  v->x_offset = 0.0;
  v->y_offset = 0.0;
}

TvrBoolean itvrViewMapIsValid(const TvrViewMap *v) {
  // A NaN scale fails the comparison and is invalid; the offsets are not examined.
  return (v->scale > 0.0 && v->orientation >= 0 && v->orientation <= 3) ? 1 : 0;
}

void tvrViewMapToM4x3(const TvrViewMap *v, TvrM4x3 *m) {
  view_map_linear(v->scale, v->orientation, m);
  m->matrix[3][0] = v->x_offset;
  m->matrix[3][1] = v->y_offset;
  tvrM4x3ComputeData(m, 0, v->scale);
}

void tvrViewMapToM4x3Inverse(const TvrViewMap *v, TvrM4x3 *m) {
  // Needs a nonzero scale, which itvrViewMapIsValid tests.
  const double k = 1.0 / v->scale;
  // The opposite turn: 1 becomes 3, 2 stays 2, and the mask brings 4 back to 0.
  view_map_linear(k, (4 - v->orientation) & 3, m);
  double(*M)[3] = m->matrix;
  // The negated offset goes through the inverse linear part. Scale 2, one turn and offset (4, 6)
  // give M[1][0] = 0.5 and M[0][1] = -0.5, so the translation is (-3, 2).
  M[3][0] = -v->x_offset * M[0][0] - v->y_offset * M[1][0];
  M[3][1] = -v->x_offset * M[0][1] - v->y_offset * M[1][1];
  M[3][2] = 0.0;
  tvrM4x3ComputeData(m, 0, k);
}
