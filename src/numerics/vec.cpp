// Vector primitives.
#include "numerics/vec.h"

#include <cmath>

#include "numerics/angle.h"
#include "basictk/report/dbg_err.h"

namespace {
// Stands in for a null argument in isvecpar, vectors_parallel_tol and
// vectors_nearly_perpendicular_tol, and in the functions that forward to them.
// unit_vectors_parallel and the projected tests read their arguments directly, so those must not
// be null.
const double kUnitZ[3] = {0.0, 0.0, 1.0};
inline const double *or_unit_z(const double *v) { return v ? v : kUnitZ; }
// Gives the squared length, so limits compared with it are squares too: 1e-18 below means a length
// of 1e-9.
inline double sq3(const double *v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
}  // namespace

void add_vectors_2d(const double *a, const double *b, double *out) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
}

void add_vectors(const double *a, const double *b, double *out) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
  out[2] = a[2] + b[2];
}

double *add_vectors_n(int n, const double *a, const double *b, double *out) {
  for (int i = 0; i < n; i++) out[i] = a[i] + b[i];
  return out;
}

double *subtract_vectors(const double *a, const double *b, double *out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
  return out;
}

void subtract_vectors_2d(const double *a, const double *b, double *out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
}

double *subtract_vectors_n(int n, const double *a, const double *b, double *out) {
  for (int i = 0; i < n; i++) out[i] = a[i] - b[i];
  return out;
}

double *scale_vector(double s, const double *v, double *out) {
  out[0] = s * v[0];
  out[1] = s * v[1];
  out[2] = s * v[2];
  return out;
}

double *scale_vector_n(int n, double s, const double *v, double *out) {
  for (int i = 0; i < n; i++) out[i] = s * v[i];
  return out;
}

double *linear_combination(double a, const double *u, double b, const double *v, double *out) {
  out[0] = a * u[0] + b * v[0];
  out[1] = a * u[1] + b * v[1];
  out[2] = a * u[2] + b * v[2];
  return out;
}

double *linear_combination_n(int n, double a, const double *u, double b, const double *v,
                             double *out) {
  for (int i = 0; i < n; i++) out[i] = a * u[i] + b * v[i];
  return out;
}

double dot_product_2d(const double *u, const double *v) { return u[0] * v[0] + u[1] * v[1]; }

double dot_product(const double *u, const double *v) {
  return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

// A count of zero or less skips the loop and gives 0.0, which vector_length_n then turns into
// length 0.
double dot_product_n(int n, const double *u, const double *v) {
  double s = 0.0;
  for (int i = 0; i < n; i++) s += u[i] * v[i];
  return s;
}

void cross_product(const double *a, const double *b, double *out) {
  const double ax = a[0], ay = a[1], az = a[2];
  const double bx = b[0], by = b[1], bz = b[2];
  out[0] = ay * bz - az * by;
  out[1] = az * bx - ax * bz;
  out[2] = ax * by - ay * bx;
}

// The sign tells handedness: positive when a, b, c form a right-handed triple, zero when they are
// coplanar. Swapping two arguments flips it.
double triple_product(const double *a, const double *b, const double *c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}

double vector_length(const double *v) {
  const double a = std::fabs(v[0]), b = std::fabs(v[1]), c = std::fabs(v[2]);
  double m;
  if (a > b)
    m = a > c ? a : c;
  else
    m = b > c ? b : c;
  // The zero vector must leave here, since the divisions below would be 0/0.
  if (m == 0.0) return 0.0;
  // After the division the largest component is 1, so the squares stay in range. For (3e200,
  // 4e200, 0), m is 4e200, the root is sqrt(0.5625 + 1) = 1.25 and the result 5e200, where
  // squaring directly would overflow.
  const double x = a / m, y = b / m, z = c / m;
  return m * std::sqrt(x * x + y * y + z * z);
}

double vector_length_2d(const double *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

double vector_length_n(int n, const double *v) { return std::sqrt(dot_product_n(n, v, v)); }

double distance_2d(const double *a, const double *b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1];
  return std::sqrt(dx * dx + dy * dy);
}

double distance_3d(const double *a, const double *b) { return std::sqrt(squared_distance(a, b)); }

double squared_distance(const double *a, const double *b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

void copy_vector3(const double *src, double *dst) {
  if (!src) {
    dst[0] = dst[1] = dst[2] = 0.0;
    return;
  }
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
}

double *copy_doubles(int n, const double *src, double *dst) {
  for (int i = 0; i < n; i++) dst[i] = src ? src[i] : 0.0;
  return dst;
}

void copy_point_2d(const double *src, double *dst) {
  dst[0] = src[0];
  dst[1] = src[1];
}

void swap_vectors(double *a, double *b) {
  for (int i = 0; i < 3; i++) {
    const double t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

void swap_points_2d(double *a, double *b) {
  for (int i = 0; i < 2; i++) {
    const double t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

void set_vector3(double x, double y, double z, double *v) {
  if (!v) return;
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

void get_vector3(const double *v, double *x_out, double *y_out, double *z_out) {
  static const double kZero[3] = {0.0, 0.0, 0.0};
  if (!v) v = kZero;
  if (x_out) *x_out = v[0];
  *y_out = v[1];
  if (z_out) *z_out = v[2];
}

// The threshold must be positive: with 0.0 a zero vector passes the strict comparison and is
// divided by zero. The length is taken before anything is stored, so out may be v.
int normalize_vector_tol(const double *v, double *out, double threshold) {
  const double len = vector_length(v);
  if (len < threshold) {
    out[0] = out[1] = out[2] = 0.0;
    return 3;
  }
  out[0] = v[0] / len;
  out[1] = v[1] / len;
  out[2] = v[2] / len;
  return 0;
}

int normalize_vector(const double *v, double *out) { return normalize_vector_tol(v, out, 1e-9); }

int unit_normal(const double *a, const double *b, double *n, double *sine) {
  const double la = vector_length(a);
  if (la >= 1e-9) {
    const double lb = vector_length(b);
    if (lb >= 1e-9) {
      cross_product(a, b, n);
      const double lc = vector_length(n);
      // The cross product's length is |a||b| times the sine, so scaling the limit by both lengths
      // makes this a test of the angle alone. For (2,0,0) and (0,3,0), lc is 6 against a limit of
      // 6e-4, giving n = (0,0,1) and sine 1.
      if (!(1e-4 * la * lb > lc)) {
        const double inv = 1.0 / lc;
        n[0] *= inv;
        n[1] *= inv;
        n[2] *= inv;
        if (sine) *sine = lc / (la * lb);
        return 0;
      }
    }
  }
  n[0] = n[1] = n[2] = 0.0;
  if (sine) *sine = 0.0;
  return 3;
}

// Crossing with the axis least aligned with v keeps the result well away from zero length. For v =
// (0,0,5), x and y tie, y is taken and out is (5,0,0). A zero v gives a zero out, still with
// status 0.
int perpendicular_vector(const double *v, double *out) {
  const double a[3] = {std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])};
  double m = a[0];
  if (a[1] > m) m = a[1];
  if (a[2] > m) m = a[2];
  // Relative to the largest component, so rounding noise between nearly equal components doesn't
  // change which axis is chosen, whatever the scale of v.
  const double tol = m * 1e-9;
  double r = a[0];
  int k = 0;
  for (int i = 1; i < 3; i++) {
    if (a[i] <= r + tol) {
      r = a[i];
      k = i;
    }
  }
  double e[3] = {0.0, 0.0, 0.0};
  e[k] = 1.0;
  cross_product(e, v, out);
  return 0;
}

int isvecpar(const double *a, const double *b) {
  a = or_unit_z(a);
  b = or_unit_z(b);
  const double c = sq3(a), f = sq3(b);
  const double g = c * f;
  const double d = dot_product(a, b);
  if (c > 1e-18 && f > 1e-18) {
    const double k = d / std::sqrt(g);
    if (k > 0.99999902) return 1;
    if (k < -0.99999902) return -1;
    return 0;
  }
  // Reached when a vector is 1e-9 long or shorter. An exactly zero vector makes g zero and stays
  // silent; a tiny one, say 1e-10 against a unit vector, is reported. Either way the result is 0,
  // the same as for vectors that are not parallel.
  if (g != 0.0) dbg_err_info("isvecpar", "non-zero vector");
  return 0;
}

int vectors_parallel_tol(const double *a, const double *b, double t) {
  a = or_unit_z(a);
  b = or_unit_z(b);
  const double c = sq3(a), f = sq3(b);
  // Too short a vector gives 0 without a report, unlike isvecpar.
  if (!(c > 1e-18) || !(f > 1e-18)) return 0;
  const double k = dot_product(a, b) / std::sqrt(c * f);
  if (k > t) return 1;
  if (k < -t) return -1;
  return 0;
}

int vectors_parallel(const double *a, const double *b) { return vectors_parallel_tol(a, b, 0.996); }

int vectors_nearly_perpendicular_tol(const double *a, const double *b, double t) {
  a = or_unit_z(a);
  b = or_unit_z(b);
  const double d = dot_product(a, b);
  // Compares squared cosines, which avoids the root and the division. A zero vector gives 0 <= 0
  // and so counts as perpendicular to everything.
  return d * d <= t * t * sq3(a) * sq3(b) ? 1 : 0;
}

int vectors_perpendicular(const double *a, const double *b) {
  return vectors_nearly_perpendicular_tol(a, b, 0.0014);
}

int vectors_nearly_perpendicular(const double *a, const double *b) {
  return vectors_nearly_perpendicular_tol(a, b, 0.0894725602045);
}

int unit_vectors_parallel(const double *a, const double *b) {
  double c[3];
  cross_product(a, b, c);
  // For unit vectors this is the squared sine, and 1.96e-6 is 0.0014 squared. Other lengths would
  // scale the value and shift the limit.
  return sq3(c) < 1.96e-6 ? 1 : 0;
}

namespace {
// Removes the part of v along n. This is exact only for unit n, because d is not divided by n's
// squared length.
void project_off(const double *v, const double *n, double *out) {
  const double d = dot_product(v, n);
  out[0] = v[0] - d * n[0];
  out[1] = v[1] - d * n[1];
  out[2] = v[2] - d * n[2];
}
}  // namespace

// With n = (0,0,1), (1,0,5) and (2,0,-3) project to (1,0,0) and (2,0,0) and give 1. A vector along
// n projects to almost nothing, and the result is 0.
int projected_vectors_parallel(const double *a, const double *b, const double *n) {
  double pa[3], pb[3];
  project_off(a, n, pa);
  project_off(b, n, pb);
  return isvecpar(pa, pb);
}

int projected_vectors_parallel_coarse(const double *a, const double *b, const double *n) {
  double pa[3], pb[3];
  project_off(a, n, pa);
  project_off(b, n, pb);
  return vectors_parallel(pa, pb);
}

int compare_vector_pair_angles(const double *p, const double *q, const double *r,
                               const double *s) {
  const int A = isvecpar(p, q), B = isvecpar(r, s);
  // Parallel pairs have no usable normal, so they are settled by sign: two aligned or two opposed
  // pairs give 1, one of each gives -1.
  if (A != 0 && B != 0) return A * B;
  if (A != 0 || B != 0) return 0;
  double pq[3], rs[3];
  cross_product(p, q, pq);
  cross_product(r, s, rs);
  const double alpha = signed_angle_between_vectors(pq, p, q);
  const double beta = signed_angle_between_vectors(rs, r, s);
  // Tested before the sum, so two right angles count as equal although they also add up to pi.
  if (std::fabs(alpha - beta) < 0.0014) return 1;
  if (3.141592653589793 - (alpha + beta) < 0.0014) return -1;
  return 0;
}
