// Angles between vectors, Euler angles, periodic reduction.
#include "numerics/angle.h"

#include <atomic>
#include <cmath>

#include "numerics/numhelp.h"
#include "numerics/rot.h"
#include "numerics/vec.h"
#include "basictk/report/dbg_err.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// Report-once flags of adjust_mod_period (process-wide).
std::atomic<bool> g_negative_period_reported{false};
std::atomic<bool> g_iterations_reported{false};

// Cache of z_rotation_axes. Per thread: the background loader converts
// placements too, and a shared cache could pair one angle with another's axes.
thread_local double g_z_angle = 0.0;
// The starting axes are those of the starting angle 0, so a first call with 0 is answered
// correctly from the cache.
thread_local double g_z_x[3] = {1.0, 0.0, 0.0};
thread_local double g_z_y[3] = {0.0, 1.0, 0.0};

// At most limit steps each way; returns the step counts.
void step_down(double &v, double low, double P, int limit, int &i) {
  i = 0;
  while (v > low && (limit < 0 || i < limit)) {
    v -= P;
    i++;
  }
}
// Run after step_down, which leaves v at or below low, this brings v into [low, low + P) unless a
// limit was hit.
void step_up(double &v, double low, double P, int limit, int &j) {
  j = 0;
  while (v < low && (limit < 0 || j < limit)) {
    v += P;
    j++;
  }
}

// The matrix is stored row by row, so the elements of one column lie three apart.
void column(const double *m, int a, double *out) { set_vector3(m[a], m[3 + a], m[6 + a], out); }

void cross_unit(const double *a, const double *b, bool flip, double *out) {
  cross_product(a, b, out);
  if (flip) scale_vector(-1.0, out, out);
  normalize_vector(out, out);
}
}  // namespace

void adjust_mod_period(double center, double *value, double period) {
  if (period == 0.0) {
    dbg_err_warn("adjust_mod_period", "zero period");
    return;
  }
  if (period < 0.0) {
    // exchange returns the old value, so even with several threads calling at once just one of
    // them reports.
    if (!g_negative_period_reported.exchange(true))
      dbg_err_info("adjust_mod_period", "negative peroid (future msgs suppressed.)");
    return;
  }
  // Stepping by whole periods never ends on non-finite values.
  if (!std::isfinite(center) || !std::isfinite(*value) || !std::isfinite(period)) return;
  const double P = period, low = center - P / 2;
  double v = *value;
  int i, j;
  // Example with center 0 and period 10, so low is -5: 12 steps down to 2 and -8, then up to 2.
  // The upper bound 5 steps down to -5 and stays there, which makes the range half-open.
  step_down(v, low, P, 81, i);
  step_up(v, low, P, 81, j);
  // Both counts above zero mean the value went below low and came back, so it is reduced.
  // Otherwise a count of 81 may mean that the stepping was cut short, and the remainder is
  // computed instead.
  if (!((i > 0 && j > 0) || (i < 81 && j < 81))) {
    // Used for the warning only: the periods still left after the 81 steps already taken.
    const double f = std::floor((v - center) / P);
    // fmod instead of unlimited stepping: on huge values v - P == v.
    double r = std::fmod(v - low, P);
    // fmod keeps the sign of its first argument: with period 10, a remainder of -3 becomes 7.
    if (r < 0.0) r += P;
    v = low + r;
    // Rounding can put low + r on the upper bound; stepping once more restores the half-open
    // range.
    step_down(v, low, P, 81, i);
    step_up(v, low, P, 81, j);
    if (!g_iterations_reported.exchange(true))
      dbg_err_warn("adjust_mod_period", "%g is too many iterations (future msgs suppressed)",
                   std::fabs(f) + 81);
  }
  *value = v;
}

void adjust_mod_period_2pi(double center, double *value) {
  adjust_mod_period(center, value, kTwoPi);
}

// The cross product's length and the dot product give atan2 the sine and cosine with the same
// factor, so the vectors need not be unit length. Example: a along x, b along y and normal along
// -z give s = -1, then -pi/2, returned as 3pi/2. A normal perpendicular to the cross product
// counts as the negative sense.
double signed_angle_between_vectors(const double *normal, const double *a, const double *b) {
  double c[3];
  cross_product(a, b, c);
  const double s = (!normal || dot_product(normal, c) > 0.0) ? 1.0 : -1.0;
  double angle = std::atan2(s * vector_length(c), dot_product(a, b));
  if (angle < 0.0) angle += kTwoPi;
  return angle;
}

double true_angle_between_vectors(const double *a, const double *b) {
  double c[3];
  cross_product(a, b, c);
  const double y = std::sqrt(dot_product(c, c));
  const double x = dot_product(a, b);
  // Only when sine and cosine parts are both practically zero is there no angle to compute.
  // Perpendicular vectors have x = 0 and parallel ones y = 0, so a single small value is normal.
  if (std::fabs(y) >= 1e-20 || std::fabs(x) >= 1e-20) return std::fabs(std::atan2(y, x));
  dbg_err_warn("true_angle_between_vectors", "one or both vectors are 0; returning 0.0");
  return 0.0;
}

double signed_angle_about_axis(const double *axis, const double *from, const double *to) {
  double theta = safe_acos(dot_product(from, to));
  double turned[3];
  rotate_vector_about_axis(theta, axis, from, turned);
  // The arc cosine has no sign, so the positive turn is tried. If it does not land on to, the
  // other direction is taken: a quarter turn that ends opposite to gives -pi/2.
  if (isvecpar(turned, to) != 1) theta = -theta;
  return theta;
}

void frame_euler_angles(const double *p, const double *q, const int *order, double *out) {
  const int i = order[0], j = order[1], k = order[2];
  // These are the odd permutations of the axes. For them the cross product of two axes points
  // against the third, as x cross z is -y, so cross_unit has to reverse it.
  const bool flip = (i == 0 && j == 2 && k == 1) || (i == 1 && j == 0 && k == 2) ||
                    (i == 2 && j == 1 && k == 0);
  double Pi[3], Pj[3], Pk[3], Qi[3], Qj[3], Qk[3];
  column(p, i, Pi);
  column(p, j, Pj);
  column(p, k, Pk);
  column(q, i, Qi);
  column(q, j, Qj);
  column(q, k, Qk);
  const int par = isvecpar(Pi, Qk);
  // With these two axes parallel their cross product has no direction, so N below could not be
  // formed.
  if (par != 0) {
    out[0] = 0.0;
    out[1] = safe_acos(dot_product(Qj, Pj));
    out[2] = par < 0 ? kPi : 0.0;
    return;
  }
  double N[3], T[3], U[3];
  // N is perpendicular to both the first axis of p and the last axis of q and serves as the axis
  // of the middle turn. The angles chain through it: Pk to T about Pi, T to Qk about N, U to Qi
  // about Qk.
  cross_unit(Qk, Pi, flip, N);
  cross_unit(Pi, N, flip, T);
  out[0] = signed_angle_about_axis(Pi, Pk, T);
  out[1] = signed_angle_about_axis(N, T, Qk);
  cross_unit(N, Qk, flip, U);
  out[2] = signed_angle_about_axis(Qk, U, Qi);
}

double matrix_x_axis_angle(const double *M) {
  const double u = M[0], v = M[1];
  // Also catches negative zeros, for which atan2 could answer pi.
  if (u == 0.0 && v == 0.0) return 0.0;
  double a = std::atan2(v, u);
  if (a < 0.0) a += kTwoPi;
  return a;
}

void euler_angles_from_matrix(const double *M, double *out) {
  if (!out) return;
  const double y = std::asin(M[2]);
  double x, z;
  // Within 0.0008 of a quarter turn cos(y) nearly vanishes, and x and z turn about practically the
  // same line. x is then set to 0 and z takes the whole turn: for y = pi/2, x = 0.2 and z = 0.3
  // come back as 0 and 0.5.
  if (std::fabs(y) >= 1.5699963267948966) {
    x = 0.0;
    z = std::atan2(M[3], M[4]);
  } else {
    x = std::atan2(-M[5], M[8]);
    z = std::atan2(-M[1], M[0]);
  }
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void matrix_from_euler_angles(const double *angles, double *M) {
  const double cx = std::cos(angles[0]), sx = std::sin(angles[0]);
  const double cy = std::cos(angles[1]), sy = std::sin(angles[1]);
  const double cz = std::cos(angles[2]), sz = std::sin(angles[2]);
  M[0] = cy * cz;
  M[1] = -cy * sz;
  // The only element that depends on y alone; euler_angles_from_matrix starts from it, so the
  // layouts must change together.
  M[2] = sy;
  M[3] = cz * sx * sy + cx * sz;
  M[4] = cx * cz - sx * sy * sz;
  M[5] = -cy * sx;
  M[6] = sx * sz - cx * sy * cz;
  M[7] = cx * sy * sz + sx * cz;
  M[8] = cx * cy;
}

int euler_matrix_derivatives(const double *angles, double *dMdx, double *dMdy, double *dMdz) {
  const double cx = std::cos(angles[0]), sx = std::sin(angles[0]);
  const double cy = std::cos(angles[1]), sy = std::sin(angles[1]);
  const double cz = std::cos(angles[2]), sz = std::sin(angles[2]);
  if (dMdx) {
    // The first row of the matrix does not contain x, hence the three zeros.
    const double d[9] = {0.0,
                         0.0,
                         0.0,
                         cz * cx * sy - sx * sz,
                         -sx * cz - cx * sy * sz,
                         -cy * cx,
                         cx * sz + sx * sy * cz,
                         -sx * sy * sz + cx * cz,
                         -sx * cy};
    for (int i = 0; i < 9; i++) dMdx[i] = d[i];
  }
  if (dMdy) {
    const double d[9] = {-sy * cz,      sy * sz,      cy,           cz * sx * cy, -sx * cy * sz,
                         sy * sx,       -cx * cy * cz, cx * cy * sz, -cx * sy};
    for (int i = 0; i < 9; i++) dMdy[i] = d[i];
  }
  if (dMdz) {
    // The third column does not contain z, hence a zero at the end of each row.
    const double d[9] = {-cy * sz,
                         -cy * cz,
                         0.0,
                         -sz * sx * sy + cx * cz,
                         -cx * sz - sx * sy * cz,
                         0.0,
                         sx * cz + cx * sy * sz,
                         cx * sy * cz - sx * sz,
                         0.0};
    for (int i = 0; i < 9; i++) dMdz[i] = d[i];
  }
  return 0;
}

void z_rotation_axes(double angle, double *x_out, double *y_out, double *z_out) {
  // Compared exactly, so only a repeat of the same angle uses the cache. A NaN equals nothing and
  // is computed anew, as is the next angle after it.
  if (angle != g_z_angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    set_vector3(c, s, 0.0, g_z_x);
    set_vector3(-s, c, 0.0, g_z_y);
    g_z_angle = angle;
  }
  if (x_out) copy_vector3(g_z_x, x_out);
  if (y_out) copy_vector3(g_z_y, y_out);
  set_vector3(0.0, 0.0, 1.0, z_out);
}

int triangle_angle_opposite(double a, double b, double C, double *out) {
  if (C < 0.0 || C > kPi || a == 0.0 || b == 0.0) return 26;
  // The triangle is flat: with a shorter than b the angle opposite b is pi, with a longer it is 0.
  // Equal sides leave no third side, and pi/2 is the agreed answer.
  if (C == 0.0) {
    *out = a < b ? kPi : (a == b ? kPi / 2 : 0.0);
    return 0;
  }
  if (C == kPi) {
    *out = 0.0;
    return 0;
  }
  // The law of cosines gives the third side; the law of sines then gives the sine of the wanted
  // angle.
  const double c = std::sqrt(a * a + b * b - 2 * a * b * std::cos(C));
  const double A = std::asin(b * std::sin(C) / c);
  // The arc sine yields only angles up to pi/2, so an obtuse one must be recognised. The limit is
  // the right angle, where the third side is a * tan(C). Example: a = 1, b = 3, C = 60 degrees: 9
  // > 1 + 3, so about 79.1 becomes 100.9 degrees.
  const double at = a * std::tan(C);
  *out = (C < 1.570639247162217 && b * b > a * a + at * at) ? kPi - A : A;
  return 0;
}

double degrees_to_radians(double x) { return x * 0.017453292519943295; }
double radians_to_degrees(double x) { return x * 57.29577951308232; }
// A full circle has 400 grads, so 100 grads give pi/2.
double grads_to_radians(double x) { return x * 0.015707963267948967; }
double radians_to_grads(double x) { return x * 63.66197723675813; }
