// Rotations about axes, quarter turns, binary rounding and array comparisons.
#include "numerics/rot.h"

#include <cmath>

#include "basictk/ctmemmgr/xar.h"
#include "numerics/angle.h"
#include "numerics/dmat.h"
#include "numerics/numhelp.h"
#include "numerics/tol.h"
#include "numerics/vec.h"
#include "basictk/report/dbg_err.h"

namespace {
// Builds 3x3 rotation matrices from an axis, a sine and a cosine, applies them to vectors, points
// and matrix4x3 placements, and adds helpers for plane quarter turns, binary rounding, angle
// reduction and array comparison. Rotations about a given axis go through axis_rotation_matrix,
// with the angle versions taking sin and cos first. An axis that misses the origin is handled by
// subtracting a point p on it, rotating, and adding p back. No state is kept between calls.
constexpr double kTwoPi = 6.283185307179586;

// out (column vectors) = R*(v - p) + p
void rotate_about(const double *R, const double *p, const double *v, double *out) {
  // Difference and product go to locals first, so v and out may be the same array; the placement
  // code relies on this for its origin.
  double d[3];
  subtract_vectors(v, p, d);
  double r[3];
  for (int i = 0; i < 3; i++) r[i] = R[3 * i] * d[0] + R[3 * i + 1] * d[1] + R[3 * i + 2] * d[2];
  add_vectors(p, r, out);
}
}  // namespace

// Uses c*I + (1 - c)*u*u^T plus s times the cross-product matrix of the unit axis u. s and c are
// used as given, so they must belong to one angle. For the z axis with s = 1, c = 0 the first rows
// are (0, -1, 0) and (1, 0, 0), which turns x into y.
int axis_rotation_matrix(const double *axis, double s, double c, double *R) {
  double u[3];
  normalize_vector(axis, u);
  const double x = u[0], y = u[1], z = u[2], k = 1.0 - c;
  R[0] = c + k * x * x;
  R[1] = k * x * y - s * z;
  R[2] = k * x * z + s * y;
  R[3] = k * x * y + s * z;
  R[4] = c + k * y * y;
  R[5] = k * y * z - s * x;
  R[6] = k * x * z - s * y;
  R[7] = k * y * z + s * x;
  R[8] = c + k * z * z;
  return 0;
}

void rotate_vector_about_axis(double angle, const double *axis, const double *v, double *out) {
  double R[9];
  axis_rotation_matrix(axis, std::sin(angle), std::cos(angle), R);
  matrix3_x_vector(R, v, out);
}

int rotate_point_about_axis(const double *p, const double *axis, double angle, const double *q,
                            double *out) {
  double R[9];
  axis_rotation_matrix(axis, std::sin(angle), std::cos(angle), R);
  rotate_about(R, p, q, out);
  return 0;
}

int rotate_placement_about_axis(const double *placement, const double *p, const double *axis,
                                double angle, double *out) {
  return rotate_placement_about_axis_sc(placement, p, axis, std::sin(angle), std::cos(angle),
                                        out);
}

int rotate_placement_about_axis_sc(const double *placement, const double *p, const double *axis,
                                   double s, double c, double *out) {
  double R[12];
  axis_rotation_matrix(axis, s, c, R);
  R[9] = R[10] = R[11] = 0.0;
  double ax[3][3], o[3];
  get_matrix4x3_axes(placement, ax[0], ax[1], ax[2], o);
  // The axes are directions and only turn; the origin is a point and must also swing about p.
  for (int k = 0; k < 3; k++) direction_x_matrix4x3(R, ax[k], ax[k]);
  rotate_about(R, p, o, o);
  set_matrix4x3_axes(out, ax[0], ax[1], ax[2], o);
  return 0;
}

int rotation_about_axis_matrix4x3(const double *p, const double *axis, double s, double c,
                                  double *out) {
  double T[12], Tinv[12], R[12];
  copy_matrix4x3(nullptr, T);
  if (p) scale_vector(-1.0, p, T + 9);
  invert_similarity_matrix4x3(T, Tinv);
  axis_rotation_matrix(axis, s, c, R);
  R[9] = R[10] = R[11] = 0.0;
  // The factors act from right to left: T moves p to the origin, R turns, Tinv moves back. The
  // second product writes over its own left operand.
  matrix4x3_x_matrix4x3(Tinv, R, out);
  matrix4x3_x_matrix4x3(out, T, out);
  return 1;
}

void placement_rotation_z(double angle, double *out) {
  double x[3], y[3], z[3];
  z_rotation_axes(angle, x, y, z);
  copy_matrix4x3(nullptr, out);
  set_matrix4x3_axes(out, x, y, z, nullptr);
}

void quarter_turn_2d(double *src, double *dst) {
  if (!dst) dst = src;
  // Both coordinates are read before either is written, which makes the in-place turn work.
  const double x = src[0], y = src[1];
  dst[0] = -y;
  dst[1] = x;
}

double *quarter_turn_back_2d(double *src, double *dst) {
  if (!dst) dst = src;
  const double x = src[0], y = src[1];
  dst[0] = y;
  dst[1] = -x;
  return dst;
}

int round_half_away(double x) { return static_cast<int>(x + 0.5 * sign_of(x)); }

// Keeps the given number of significant bits. For x = 11 and bits = 3, frexp gives 0.6875 and e =
// 4, the scaled 5.5 rounds to 6, and the result is 12. Ties go upwards, so -11 gives -10.
double round_mantissa_bits(double x, int bits, int trace) {
  int e = 0;
  const double m = std::frexp(x, &e);
  const double r = std::floor(std::ldexp(m, bits) + 0.5);
  if (trace && std::fabs(x) > 1e-14) out_printf("@@r %10.13g %4d\n", r, bits - e);
  return std::ldexp(r, e - bits);
}

// Rounds to a fixed grid of 2^-bits whatever the size of x: 0.3 with two bits scales to 1.2,
// rounds to 1 and returns 0.25.
double round_binary_fraction(double x, int bits, int trace) {
  const double r = std::floor(std::ldexp(x, bits) + 0.5);
  if (trace) out_printf("@@r %10.13g\n", r);
  return std::ldexp(r, -bits);
}

double angle_0_2pi(double x) {
  // A loop of whole turns never ends on huge or infinite values: reduce by
  // fmod first, then step (at most once each way) as the loops would.
  if (!std::isfinite(x)) return x;
  // fmod keeps the sign of x, so the adding loop must run before the subtracting one. That order
  // also covers a tiny negative x, where adding a turn can round to exactly 2pi and the second
  // loop brings it to 0.
  if (std::fabs(x) > 64 * kTwoPi) x = std::fmod(x, kTwoPi);
  while (x < 0.0) x += kTwoPi;
  while (x >= kTwoPi) x -= kTwoPi;
  return x;
}

// A pair is compared only when both values exceed 1e-13; other pairs count as agreeing, as does an
// empty range.
int positive_values_agree(const double *a, const double *b, int n) {
  for (int i = 0; i < n; i++)
    if (a[i] > 1e-13 && b[i] > 1e-13 && !real_equal_rel(a[i], b[i])) return 0;
  return 1;
}

// NULL equals only NULL, not an empty array. The counts must match before elements are read, since
// one count serves both arrays.
int double_xarrays_equal_tol(const double *a, const double *b, double tol) {
  if (!a && !b) return 1;
  if (!a || !b) return 0;
  const int n = XAR_COUNT(&a);
  if (n != XAR_COUNT(&b)) return 0;
  return doubles_equal_tol(a, b, n, tol);
}

int int_xarrays_equal(const int *a, const int *b) {
  if (!a && !b) return 1;
  if (!a || !b) return 0;
  const int n = XAR_COUNT(&a);
  if (n != XAR_COUNT(&b)) return 0;
  for (int i = 0; i < n; i++)
    if (a[i] != b[i]) return 0;
  return 1;
}
