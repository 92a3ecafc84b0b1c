// Vector averaging, sector tests and small vector routines.
#include "numerics/vecsmall.h"

#include <cmath>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "numerics/dmat.h"
#include "numerics/vec.h"

namespace {
// Averages, compares and combines 3-vectors, 2-D vectors and n-dimensional points held in plain
// arrays. The length-weighted mean strips the lengths from its input, passes the unit vectors to
// the plain direction mean and scales what comes back, so both treat opposed vectors alike. The
// sector tests accept directions close to a bound first, then decide by the signs of cross
// products. Nothing is kept between calls.
const int kZeroLength = 3;
const int kNotFound = 4;
}  // namespace

void centroid_of_points(const double *points, int count, double *out) {
  out[0] = out[1] = out[2] = 0.0;
  if (count <= 0) return;
  double f = 1.0 / count;
  for (int i = 0; i < count; i++) {
    out[0] += points[3 * i] * f;
    out[1] += points[3 * i + 1] * f;
    out[2] += points[3 * i + 2] * f;
  }
}

int average_direction(const double *vectors, int count, double *out) {
  if (count <= 0) {
    out[0] = out[1] = out[2] = 0.0;
    return kNotFound;
  }
  if (count == 1) {
    copy_vector3(vectors, out);
    return 0;
  }
  double f = 1.0 / count;
  double sum[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < count; i++) {
    const double *v = vectors + 3 * i;
    // Each term now has a non-negative dot product with the first vector, so the result lies on
    // that vector's side and depends on the order: (1,0,0), (-1,0,0) gives (1,0,0), the reverse
    // order (-1,0,0).
    double s = (i > 0 && dot_product(v, vectors) < 0.0) ? -f : f;
    sum[0] += s * v[0];
    sum[1] += s * v[1];
    sum[2] += s * v[2];
  }
  return normalize_vector(sum, out);
}

int average_direction_weighted(const double *vectors, int count, double *out) {
  if (count < 1) {
    out[0] = out[1] = out[2] = 0.0;
    return kNotFound;
  }
  if (count == 1) {
    copy_vector3(vectors, out);
    return 0;
  }
  double total = 0.0;
  double *units = static_cast<double *>(getmem(3 * count * sizeof(double)));
  int kept = 0;
  for (int i = 0; i < count; i++) {
    const double *v = vectors + 3 * i;
    double len = vector_length(v);
    total += len;
    // A shorter vector has no usable direction and is left out of units, yet its length stays in
    // total and it still counts in the final divisor.
    if (len >= 1e-9) {
      scale_vector(1.0 / len, v, units + 3 * kept);
      kept++;
    }
  }
  int rc = average_direction(units, kept, out);
  rlsmem(units);
  // Lengths 2 and 4 along x give the unit mean (1,0,0) times 6 / 2 = 3.
  if (rc == 0) scale_vector(total / count, out, out);
  return rc;
}

int direction_in_sector(const double *p, const double *q, const double *n, const double *s) {
  if (dot_product(s, p) > 0.996 || dot_product(s, q) > 0.996) return 1;
  double t[3];
  cross_product(p, s, t);
  double a = dot_product(t, n);
  cross_product(q, s, t);
  double b = dot_product(t, n);
  cross_product(p, q, t);
  double c = dot_product(t, n);
  // Bounds along one line: if they point the same way the sector is empty apart from the
  // near-bound hits above; if opposite it is a half turn, handled like a sector with c > 0.
  if (std::fabs(c) < 1e-9) {
    if (dot_product(p, q) > 0.0) return 0;
    c = 1.0;
  }
  if (c >= 0.0) return (a >= 0.0 && b <= 0.0) ? 1 : 0;
  // Past a half turn, s is outside only when it lies in the smaller gap from q to p. With n = z, p
  // = y, q = x and s = (0.707, 0.707, 0), a = -0.707 and b = 0.707, so the answer is 0; swapping p
  // and q gives 1.
  return (a < 0.0 && b > 0.0) ? 0 : 1;
}

int direction_in_sector_2d(const double *p, const double *q, const double *s, double tol) {
  double e = 2.0 * tol;
  double a = cross_2d(p, s);
  double b = cross_2d(q, s);
  // The cross product is also near zero for a direction opposite the bound, so the dot product
  // must be positive too.
  if ((std::fabs(a) < e && dot_product_2d(p, s) > 0.0) ||
      (std::fabs(b) < e && dot_product_2d(q, s) > 0.0))
    return 1;
  double c = cross_2d(p, q);
  if (std::fabs(c) < e) {
    if (dot_product_2d(p, q) > 0.0) return 0;
    c = tol;
  }
  if (c >= 0.0) return (a >= 0.0 && b <= 0.0) ? 1 : 0;
  return (a < 0.0 && b > 0.0) ? 0 : 1;
}

int all_vectors_off_plane(const double *vectors, int count, const double *n, double tol) {
  // An empty list returns 1.
  for (int i = 0; i < count; i++)
    if (std::fabs(dot_product(vectors + 3 * i, n)) < tol) return 0;
  return 1;
}

int reject_component(const double *p, const double *q, double *out) {
  double u[3];
  normalize_vector(q, u);  // a zero q gives u = 0 and leaves p as it is
  double d = dot_product(u, p);
  // For p = (3,4,0) and q = (2,0,0), d is 3 and out is (0,4,0).
  linear_combination(1.0, p, -d, u, out);
  return 0;
}

int normalize_vector_2d(const double *v, double *out) {
  double len = vector_length_2d(v);
  if (len < 1e-9) {
    out[0] = out[1] = 0.0;
    return kZeroLength;
  }
  out[0] = v[0] / len;
  out[1] = v[1] / len;
  return 0;
}

double cross_2d(const double *a, const double *b) { return a[0] * b[1] - a[1] * b[0]; }

int cross_2d_sign(const double *a, const double *b) { return cross_2d(a, b) >= 0.0 ? 1 : -1; }

double squared_distance_2d(const double *a, const double *b) {
  double dx = b[0] - a[0], dy = b[1] - a[1];
  return dx * dx + dy * dy;
}

double squared_distance_points_2d(const double *a, const double *b) {
  return squared_distance_2d(b, a);
}

double squared_distance_n(int n, const double *a, const double *b) {
  double s = 0.0;
  for (int i = 0; i < n; i++) {
    double d = b[i] - a[i];
    s += d * d;
  }
  return s;
}

double distance_n(int n, const double *a, const double *b) {
  return std::sqrt(squared_distance_n(n, a, b));
}

int vector_is_small(const double *v, double tol) {
  return (std::fabs(v[0]) < tol && std::fabs(v[1]) < tol && std::fabs(v[2]) < tol) ? 1 : 0;
}

double *linear_combination_2d(double a, const double *u, double b, const double *v, double *out) {
  // Both results are computed before out is written, so out may be u or v.
  double x = a * u[0] + b * v[0];
  double y = a * u[1] + b * v[1];
  out[0] = x;
  out[1] = y;
  return out;
}

double interpolate_or_mean(double x0, double x1, double x, double y0, double y1, double tol) {
  // x is not clamped, so values outside x0..x1 extrapolate: (0,0), (10,2) at x = 15 gives 3.
  if (std::fabs(x0 - x1) > tol) return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
  return (y0 + y1) / 2.0;
}

void midpoint_2d(const double *a, const double *b, double *out) {
  out[0] = (a[0] + b[0]) / 2.0;
  out[1] = (a[1] + b[1]) / 2.0;
}

void point_2d_to_3d(const double *p, double *out) {
  double x = p[0], y = p[1];
  out[0] = x;
  out[1] = y;
  out[2] = 0.0;
}

void copy_xy(const double *src, double *dst) {
  dst[0] = src[0];
  dst[1] = src[1];
}

void matrix3_times_vector(const double *M, const double *v, double *out) {
  matrix3_x_vector(M, v, out);
}

int largest_component_index(const double *v) {
  double a = std::fabs(v[0]), b = std::fabs(v[1]), c = std::fabs(v[2]);
  int k = 0;
  double m = a;
  if (b >= m) {
    k = 1;
    m = b;
  }
  if (c >= m) k = 2;
  return k;
}
