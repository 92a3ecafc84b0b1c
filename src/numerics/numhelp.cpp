// Numeric helpers.
#include "numerics/numhelp.h"

#include <cmath>
#include <cstring>

#include "basictk/ctmemmgr/xar.h"
#include "numerics/dmat.h"
#include "numerics/linsys.h"
#include "numerics/rot.h"
#include "numerics/vec.h"
#include "basictk/report/dbg_err.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

inline double sq3(const double *v) { return dot_product(v, v); }

// One step of 2pi towards [-pi, pi].
double into_pi_range(double a) {
  // A value of exactly pi or -pi stays as it is. One step is enough for solve_sin_cos_equation,
  // whose raw angles lie between -3pi/2 and 5pi/2.
  if (a > kPi) return a - kTwoPi;
  if (a < -kPi) return a + kTwoPi;
  return a;
}
}  // namespace

// ---------------------------------------------------------------- scalars

double safe_acos(double x) {
  // Only an excess below 1e-13, as rounding leaves in a dot product of unit vectors, is pulled
  // back to the limit. A larger one reaches acos unchanged and gives NaN.
  if (x > 1.0 && x - 1.0 < 1e-13) x = 1.0;
  if (x < -1.0 && -1.0 - x < 1e-13) x = -1.0;
  return std::acos(x);
}

// The snaps give exact 0, 90 and 180. Near x = 1 acos is so steep that x = 1 - 1e-13 would
// otherwise come out as about 2.6e-5 degrees.
double acos_degrees(double x) {
  if (std::fabs(x - 1.0) < 1e-13) return 0.0;
  if (std::fabs(x) < 1e-13) return 90.0;
  if (std::fabs(x + 1.0) < 1e-13) return 180.0;
  return safe_acos(x) * 180.0 / kPi;
}

// Zero counts as negative: the result is -1 for x = 0, so it can be used as a factor without
// cancelling a term.
double sign_of(double x) { return x > 0.0 ? 1.0 : -1.0; }

// Dividing by the larger magnitude first keeps the squares from overflowing: for 3e200 and 4e200,
// r is 0.75 and the result 4e200 * 1.25 = 5e200.
double hypot_safe(double a, double b) {
  const double A = std::fabs(a), B = std::fabs(b);
  if (A > B) {
    const double r = B / A;
    return A * std::sqrt(1.0 + r * r);
  }
  if (B > 0.0) {
    const double r = A / B;
    return B * std::sqrt(1.0 + r * r);
  }
  return 0.0;
}

// The test multiplies instead of dividing, so b = 0 with a >= 0 returns the cap before the
// division. With a = 1 and b = 1e-10 the quotient 1e10 is capped; a large negative quotient, such
// as from a = -1, is not.
double capped_ratio(double a, double b) {
  if (a * 1e-9 >= b) return 999999999.9999999;
  return a / b;
}

int ceil_to_int(double x) {
  const double c = std::ceil(x);
  return static_cast<int>(c >= 0.0 ? c + 0.5 : c - 0.5);
}

// Halves until 1 is left: 10 goes 5, 2, 1 and gives 3. Zero and negative n skip the loop and give
// 0.
int floor_log2(int n) {
  int k = 0;
  while (n > 1) {
    n /= 2;
    k++;
  }
  return k;
}

// The output is written in both cases; a vector with both components below 1e-9 has no direction
// and gets angle 0 with status 26.
int angle_of_vector_2d(const double *v, double *out) {
  if (std::fabs(v[0]) < 1e-9 && std::fabs(v[1]) < 1e-9) {
    *out = 0.0;
    return 26;
  }
  *out = angle_0_2pi(std::atan2(v[1], v[0]));
  return 0;
}

// Equality within 1e-9 is not transitive: 0 equals 0.8e-9 and that equals 1.6e-9, yet 0 and 1.6e-9
// differ. Sorting by this result is only consistent when distinct values are well separated.
int compare_reals_tol(double a, double b) {
  if (a - b > 1e-9) return 1;
  if (b - a > 1e-9) return -1;
  return 0;
}

int real_equal_abs_or_rel(double a, double b, double rel, double abs) {
  const bool sa = std::fabs(a) <= abs, sb = std::fabs(b) <= abs;
  if (sa && sb) return 1;
  // Once exactly one value counts as zero the two are unequal, however close they are: with abs =
  // 1e-6, 0.9e-6 and 1.1e-6 do not match.
  if (sa || sb) return 0;
  const double d = std::fabs(a - b);
  return (d <= abs || d <= rel * std::fabs(a)) ? 1 : 0;
}

int real_equal_rel_above(double a, double b, double rel, double abs) {
  const bool sa = std::fabs(a) <= abs, sb = std::fabs(b) <= abs;
  if (sa && sb) return 1;
  if (sa || sb) return 0;
  return std::fabs(a - b) <= rel * std::fabs(a) ? 1 : 0;
}

// ---------------------------------------------------------------- equations

void solve_quadratic_tol(double a, double b, double c, double tol, double *roots, int *kind) {
  if (std::fabs(a) >= 1e-9) {
    const double D = b * b - 4 * a * c;
    // Real roots lie sqrt(D)/|a| apart, so D < a*a*tol*tol means they are closer than tol. With a
    // = 1 and tol = 1e-3, D = 1e-8 falls below 1e-6 and yields one double root (kind 1).
    const double e = a * a * tol * tol;
    if (D < -e) {
      *kind = 0;
      // For kind 0 the two slots are not two roots but the real part and the imaginary part of the
      // complex pair.
      roots[0] = -b / (2 * a);
      roots[1] = std::sqrt(-D) / (2 * a);
    } else if (D >= e) {
      *kind = 2;
      // q adds two numbers of equal sign, which avoids cancellation; the other root follows from
      // the product c/a. In both branches roots[0] is (-b + sqrt(D))/(2a), the larger root when a
      // > 0. For x*x - 3x + 2, D = 1 and q = 2 give roots 2 and 1.
      if (b >= 0.0) {
        const double q = (-b - std::sqrt(D)) / 2;
        roots[0] = c / q;
        roots[1] = q / a;
      } else {
        const double q = (-b + std::sqrt(D)) / 2;
        roots[0] = q / a;
        roots[1] = c / q;
      }
    } else {
      *kind = 1;
      roots[0] = -b / (2 * a);
    }
    return;
  }
  // Without a quadratic term the equation is linear. If b vanishes too, kind 4 means no solution
  // and kind 5 means that every x fits within tol; roots is left untouched for both.
  if (std::fabs(b) >= 1e-9) {
    *kind = 3;
    roots[0] = -c / b;
    return;
  }
  *kind = std::fabs(c) >= tol ? 4 : 5;
}

// Solves p*cos(x) + q*sin(x) + c = 0 by writing the left part as R*sin(x + alpha). For p = 0, q =
// 1, c = -0.5, s is 0.5 and alpha 0, giving pi/6 and 5pi/6.
int solve_sin_cos_equation(double p, double q, double c, double *angles) {
  if (p == 0.0 && q == 0.0) return 0;
  const double R = std::sqrt(p * p + q * q);
  const double s = -c / R;
  // The negated form also turns away NaN, which a plain range test for s < -1 or s > 1 would let
  // through.
  if (!(s >= -1.0 && s <= 1.0)) return 0;
  const double alpha = std::atan2(p, q);
  const double as = std::asin(s);
  const double t1 = into_pi_range(as - alpha);
  const double t2 = into_pi_range(kPi - as - alpha);
  angles[0] = t1;
  angles[1] = t2;
  // The comparison is exact, so roots that nearly touch may be reported as two. Both slots are
  // written even when the count is 1.
  return t1 != t2 ? 2 : 1;
}

// Solves many systems that share one matrix, overwriting rhs with the solutions and diag and upper
// with the factors, so neither can be passed in again as the original matrix. lower[0] and the
// last entry of upper are not read.
int solve_tridiagonal(int d1, int d2, int width, const double *lower, double *diag,
                      double *upper, int layout, int plain, double *rhs) {
  if (d1 <= 0 || d2 <= 0 || width <= 0) return 26;
  if (!plain) return 13;  // the bordered form has no caller and is not offered
  const int N = layout ? d1 : d2;
  // Factor once: upper becomes the eliminated super-diagonal, diag the pivots.
  for (int k = 0; k < N; k++) {
    // There is no pivoting, so an exactly zero pivot ends the factorization. rhs is still
    // untouched then, but diag and upper may already be partly overwritten.
    if (diag[k] == 0.0) return 30;
    if (k + 1 < N) {
      // upper must be divided by its pivot first, because the next pivot uses the divided value.
      upper[k] /= diag[k];
      diag[k + 1] -= upper[k] * lower[k + 1];
    }
  }
  // Element (i2, i1, w) of the block sits at (i2*d1 + i1)*width + w.
  const int systems = layout ? d2 * width : d1 * width;
  for (int s = 0; s < systems; s++) {
    long base, stride;
    const int w = s % width, other = s / width;
    // layout chooses whether the unknowns run along i1 or along i2. With d1 = 4, d2 = 3, width = 2
    // and layout 0, system 5 has w = 1 and other = 2, so base 5 and stride 8 pick elements 5, 13
    // and 21.
    if (layout) {
      base = static_cast<long>(other) * d1 * width + w;
      stride = width;
    } else {
      base = static_cast<long>(other) * width + w;
      stride = static_cast<long>(d1) * width;
    }
    double *x = rhs + base;
    x[0] /= diag[0];
    for (int k = 1; k < N; k++) x[k * stride] = (x[k * stride] - lower[k] * x[(k - 1) * stride]) / diag[k];
    for (int k = N - 2; k >= 0; k--) x[k * stride] -= upper[k] * x[(k + 1) * stride];
  }
  return 0;
}

// ---------------------------------------------------------------- placements

int invert_similarity_matrix4x3(const double *src, double *dst) {
  if (!src) return copy_matrix4x3(nullptr, dst);
  // The squared length of the first row stands for the scale of the whole matrix, so the rows must
  // be perpendicular and equally long. The inverse is then the transpose divided by s: scale 2
  // with translation (4, 0, 0) gives s = 4, diagonal 0.5 and translation (-2, 0, 0).
  const double s = src[0] * src[0] + src[1] * src[1] + src[2] * src[2];
  if (s < 1e-18) return 3;
  double r[12];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[3 * i + j] = src[3 * j + i] / s;
  for (int i = 0; i < 3; i++)
    r[9 + i] = -(r[3 * i] * src[9] + r[3 * i + 1] * src[10] + r[3 * i + 2] * src[11]);
  // The result is built in a local array, so dst may be the same matrix as src.
  std::memcpy(dst, r, sizeof r);
  return 0;
}

namespace {
// With tau = s/(1 + c) these are c*g - s*h and s*g + c*h, written as small corrections to the old
// values to limit rounding.
inline void jacobi_rotate(double *m, int i, int j, int k, int l, double s, double tau) {
  const double g = m[3 * i + j], h = m[3 * k + l];
  m[3 * i + j] = g - s * (h + g * tau);
  m[3 * k + l] = h + s * (g - h * tau);
}
}  // namespace

// Reads only the diagonal and the upper triangle of a and destroys the latter. Eigenvalues come
// out unsorted, and the eigenvector of values[i] is column i of vectors. Returns 33 if 50 sweeps
// are not enough.
int jacobi_eigen_3x3(double *a, double *values, double *vectors) {
  double b[3], z[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) vectors[3 * i + j] = i == j ? 1.0 : 0.0;
    b[i] = values[i] = a[4 * i];
  }
  for (int sweep = 1; sweep <= 50; sweep++) {
    const double sm = std::fabs(a[1]) + std::fabs(a[2]) + std::fabs(a[5]);
    if (sm < 1e-30) return 0;
    // The first four sweeps spend rotations only on entries above 2% of the off-diagonal sum;
    // later sweeps rotate every non-zero entry that is not negligible.
    const double thresh = sweep <= 4 ? 0.02 * sm : 0.0;
    for (int p = 0; p < 2; p++) {
      for (int q = p + 1; q < 3; q++) {
        double &apq = a[3 * p + q];
        const double g = 100.0 * std::fabs(apq);
        // If adding 100 times the entry changes neither eigenvalue in double precision, it is set
        // to zero without a rotation.
        if (sweep >= 6 && std::fabs(values[p]) + g == std::fabs(values[p]) &&
            std::fabs(values[q]) + g == std::fabs(values[q])) {
          apq = 0.0;
        } else if (std::fabs(apq) > thresh) {
          double h = values[q] - values[p];
          double t;
          // When h dwarfs the entry, theta*theta could overflow, so t takes its limit 1/(2*theta)
          // directly.
          if (std::fabs(h) + g == std::fabs(h)) {
            t = apq / h;
          } else {
            double theta = h / (2.0 * apq);
            if (std::fabs(theta) < 1e-14) theta = 0.0;
            // This is the smaller root of t*t + 2*theta*t - 1 = 0, which keeps the rotation within
            // 45 degrees. Equal values 2 and 2 with entry 1 give theta = 0 and t = 1, and the
            // values become 1 and 3.
            t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
            if (theta < 0.0) t = -t;
          }
          const double c = 1.0 / std::sqrt(1.0 + t * t), s = t * c, tau = s / (1.0 + c);
          h = t * apq;
          z[p] -= h;
          z[q] += h;
          values[p] -= h;
          values[q] += h;
          apq = 0.0;
          // Three loops cover j before, between and after p and q so that each index pair stays in
          // the upper triangle. For p = 0, q = 2 only the middle one runs, on a[1] and a[5].
          for (int j = 0; j < p; j++) jacobi_rotate(a, j, p, j, q, s, tau);
          for (int j = p + 1; j < q; j++) jacobi_rotate(a, p, j, j, q, s, tau);
          for (int j = q + 1; j < 3; j++) jacobi_rotate(a, p, j, q, j, s, tau);
          for (int j = 0; j < 3; j++) jacobi_rotate(vectors, j, p, j, q, s, tau);
        }
      }
    }
    // The corrections of a sweep are summed in z and added to b once, so values is refreshed with
    // less accumulated rounding than its running updates carry.
    for (int i = 0; i < 3; i++) {
      b[i] += z[i];
      values[i] = b[i];
      z[i] = 0.0;
    }
  }
  normalize_matrix4x3_axes(vectors);
  return 33;
}

void complete_eigen_basis(const double *values, double *vectors) {
  int lo = 0, hi = 0;
  for (int i = 1; i < 3; i++) {
    if (values[i] < values[lo]) lo = i;
    if (values[i] > values[hi]) hi = i;
  }
  if (values[hi] - values[lo] < 1e-30) {
    for (int i = 0; i < 9; i++) vectors[i] = (i % 4 == 0) ? 1.0 : 0.0;
    return;
  }
  // The indices sum to 3, so this yields the remaining one. It relies on lo != hi, which the
  // spread test above ensures.
  const int mid = 3 - lo - hi;
  const bool near_lo = values[mid] - values[lo] < 1e-30;
  const bool near_hi = values[hi] - values[mid] < 1e-30;
  if (!near_lo && !near_hi) return;
  // A repeated eigenvalue fixes only a plane, so the vector of the single eigenvalue is kept and
  // the other two are rebuilt perpendicular to it.
  const int distinct = near_lo ? hi : lo;
  // The cyclic order makes the basis right-handed: for distinct = 1 the cross product of axes 1
  // and 2 fills axis 0.
  const int r1 = (distinct + 1) % 3, r2 = (distinct + 2) % 3;
  double ax[3][3];
  split_matrix4x3(vectors, ax[0], ax[1], ax[2], nullptr);
  perpendicular_vector(ax[distinct], ax[r1]);
  normalize_vector(ax[r1], ax[r1]);
  cross_product(ax[distinct], ax[r1], ax[r2]);
  normalize_vector(ax[r2], ax[r2]);
  set_matrix4x3_axes(vectors, ax[0], ax[1], ax[2], nullptr);
}

// ---------------------------------------------------------------- points, lines, boxes

int vectors_differ_3(const double *u, const double *v) {
  for (int i = 0; i < 3; i++)
    if (std::fabs(u[i] - v[i]) > 1e-9) return 1;
  return 0;
}

int vectors_differ_2(const double *u, const double *v) {
  for (int i = 0; i < 2; i++)
    if (std::fabs(u[i] - v[i]) > 1e-9) return 1;
  return 0;
}

int doubles_equal_tol(const double *a, const double *b, int n, double tol) {
  for (int i = 0; i < n; i++)
    if (std::fabs(a[i] - b[i]) > tol) return 0;
  return 1;
}

int points_equal_tol_xform(const double *points, const double *ref, int n,
                           const double *matrix, double tol) {
  // The matrix is applied to points only; ref must already be in the target frame.
  const bool apply = matrix && !matrix4x3_is_identity(matrix);
  for (int i = 0; i < n; i++) {
    double p[3];
    if (apply)
      point_x_matrix4x3(matrix, points + 3 * i, p);
    else
      copy_vector3(points + 3 * i, p);
    if (!doubles_equal_tol(p, ref + 3 * i, 3, tol)) return 0;
  }
  return 1;
}

int points_equal_tol(const double *points, const double *ref, int n, double tol) {
  return points_equal_tol_xform(points, ref, n, nullptr, tol);
}

// Orders by x, then y, then z, moving on when a coordinate agrees within 1e-9: (1, 5, 0) against
// (1 + 5e-10, 4, 0) is decided by y and gives 1.
int compare_points_tol(const double *p, const double *q) {
  for (int i = 0; i < 3; i++) {
    const int c = compare_reals_tol(p[i], q[i]);
    if (c != 0) return c;
  }
  return 0;
}

double distance_point_line_through(const double *p, const double *a, const double *b) {
  double ba[3], pa[3], c[3];
  subtract_vectors(b, a, ba);
  subtract_vectors(p, a, pa);
  // When a and b are within 1e-9 of each other they define no line, and the distance to a is
  // returned.
  if (sq3(ba) <= 1e-18) return vector_length(pa);
  cross_product(ba, pa, c);
  return vector_length(c) / vector_length(ba);
}

// Takes a direction d of any length, not a second point, and returns the squared distance.
double distance2_point_line(const double *p, const double *q, const double *d) {
  double pq[3], c[3];
  subtract_vectors(p, q, pq);
  const double dd = sq3(d);
  if (dd <= 1e-18) return sq3(pq);
  cross_product(d, pq, c);
  return sq3(c) / dd;
}

int project_point_line(const double *p, const double *d, const double *q, double *out) {
  double u[3], pq[3];
  const int rc = normalize_vector(d, u);
  if (rc != 0) return rc;
  subtract_vectors(p, q, pq);
  const double t = dot_product(pq, u);
  linear_combination(1.0, q, t, u, out);
  return 0;
}

// The foot is not clamped to the segment; the return value tells whether it lies within it,
// widened by the length tol at each end. For a = (0, 0, 0), b = (10, 0, 0), p = (12, 3, 0) and tol
// = 1, the foot is (12, 0, 0), distance 3, t 1.2, and the result 0.
int project_point_segment(const double *p, const double *a, const double *b, double tol,
                          double *foot, double *distance, double *t) {
  double ba[3], pa[3], f[3];
  subtract_vectors(b, a, ba);
  subtract_vectors(p, a, pa);
  const double L = vector_length(ba);
  double c, tt;
  if (L > 1e-9) {
    c = dot_product(ba, pa) / L;
    tt = c / L;
    linear_combination(1.0, a, tt, ba, f);
  } else {
    copy_vector3(a, f);
    // A segment too short for a direction is treated as hit in its middle, so any positive tol
    // returns 1.
    c = L / 2;
    tt = 0.5;
  }
  if (foot) copy_vector3(f, foot);
  if (distance) *distance = distance_3d(f, p);
  if (t) *t = tt;
  return (-tol < c && c < L + tol) ? 1 : 0;
}

int curve_curvature(const double *d1, const double *d2, const double *n, double *out) {
  const double l2 = sq3(d1);
  if (l2 < 1e-9) {
    *out = 0.0;
    return 30;
  }
  double dd[3];
  copy_vector3(d2, dd);
  // Given a normal, d2 is first projected into the plane perpendicular to it, and the curvature
  // gets a sign: negative when the curve turns clockwise about n. Without n the result is not
  // negative.
  if (n) {
    const double nn = sq3(n);
    if (nn > 1e-18) linear_combination(1.0, dd, -dot_product(dd, n) / nn, n, dd);
  }
  double v[3];
  linear_combination(l2, dd, -dot_product(d1, dd), d1, v);
  // v has length |d1|^2 times the part of d2 across d1, hence the division by |d1|^4. For d1 = (2,
  // 0, 0) and d2 = (0, 4, 0), v is (0, 16, 0) and k = 16/16 = 1.
  double k = vector_length(v) / (l2 * l2);
  if (n) {
    double nd[3];
    cross_product(n, d1, nd);
    if (dot_product(nd, dd) < 0.0) k = -k;
  }
  *out = k;
  return 0;
}

int boxes_overlap_xy(const double *a, const double *b) {
  if (a[2] < b[0] || a[0] > b[2] || a[3] < b[1] || a[1] > b[3]) return 0;
  return 1;
}

// box holds n minima, then n maxima, and f scales it about its centre. For the range 0 to 10 and f
// = 1.2, values from -1 to 11 are inside; the limit itself counts as inside.
int point_outside_scaled_box(int n, const double *p, const double *box, double f) {
  for (int i = 0; i < n; i++) {
    const double c = (box[i] + box[n + i]) / 2, h = (box[n + i] - box[i]) / 2;
    if (std::fabs(p[i] - c) > f * h) return 1;
  }
  return 0;
}

namespace {
bool extents_overlap(const double *a, const double *b, const double *box) {
  return !(std::fmax(a[0], b[0]) < box[0] || std::fmin(a[0], b[0]) > box[2] ||
           std::fmax(a[1], b[1]) < box[1] || std::fmin(a[1], b[1]) > box[3]);
}
bool in_box_2d(const double *p, const double *box) {
  return box[0] <= p[0] && p[0] <= box[2] && box[1] <= p[1] && p[1] <= box[3];
}
}  // namespace

int segment_meets_box_2d(const double *a, const double *b, const double *box) {
  if (!extents_overlap(a, b, box)) return 0;
  for (int axis = 0; axis < 2; axis++) {
    const int o = 1 - axis;
    // A segment parallel to these two box lines would divide by zero; its crossings are found on
    // the other axis.
    if (a[axis] == b[axis]) continue;
    for (int e = 0; e < 2; e++) {
      const double line = box[axis + 2 * e];
      const double t = (line - a[axis]) / (b[axis] - a[axis]);
      if (t < 0.0 || t > 1.0) continue;
      const double v = a[o] + t * (b[o] - a[o]);
      if (box[o] <= v && v <= box[o + 2]) return 1;
    }
  }
  // With no boundary crossing the segment is wholly inside or wholly outside, so testing one end
  // settles it.
  return in_box_2d(b, box) ? 1 : 0;
}

int segment_meets_box_2d_side(const double *a, const double *b, const double *box) {
  if (!extents_overlap(a, b, box)) return 0;
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  // The sign tells on which side of the segment's line a point lies. Two edge corners with a
  // product <= 0 lie on opposite sides or touch the line, so the crossing is found without a
  // division.
  auto side = [&](double x, double y) { return dx * (y - a[1]) - dy * (x - a[0]); };
  const double corner[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]},
                               {box[0], box[3]}};
  bool any_edge = false;
  for (int e = 0; e < 4; e++) {
    const double *c1 = corner[e], *c2 = corner[(e + 1) % 4];
    // Edges 0 and 2 are horizontal (fixed y), 1 and 3 vertical (fixed x).
    const int axis = (e % 2 == 0) ? 1 : 0;
    const double v = c1[axis];
    if (v < std::fmin(a[axis], b[axis]) || v > std::fmax(a[axis], b[axis])) continue;
    any_edge = true;
    if (side(c1[0], c1[1]) * side(c2[0], c2[1]) <= 0.0) return 1;
  }
  // No edge line within the segment's extent: the segment lies inside the box.
  return any_edge ? 0 : 1;
}

int cylindrical_to_cartesian(double *point, double *d1, double *d2) {
  if (!point) return 26;
  const double r = point[0], th = point[1];
  const double c = std::cos(th), s = std::sin(th);
  // Without d1 the second derivative is converted as if the first were zero, dropping the terms in
  // dr and dth. The locals hold the polar values, since the arrays are overwritten in place; z
  // components stay as they are.
  const double dr = d1 ? d1[0] : 0.0, dth = d1 ? d1[1] : 0.0;
  if (d2) {
    const double ddr = d2[0], ddth = d2[1];
    d2[0] = c * ddr - 2 * s * dr * dth - r * c * dth * dth - r * s * ddth;
    d2[1] = s * ddr + 2 * c * dr * dth - r * s * dth * dth + r * c * ddth;
  }
  if (d1) {
    d1[0] = c * dr - r * s * dth;
    d1[1] = s * dr + r * c * dth;
  }
  point[0] = r * c;
  point[1] = r * s;
  return 0;
}

int cylindrical_surface_in_frame(const double *point, const double *du, const double *dv,
                                 const double *duv, const double *frame, double *out_point,
                                 double *out_du, double *out_dv, double *out_duv) {
  if (!point) return 26;
  static const double kZero[3] = {0.0, 0.0, 0.0};
  if (!du) du = kZero;
  if (!dv) dv = kZero;
  if (!duv) duv = kZero;
  const double r = point[0], c = std::cos(point[1]), s = std::sin(point[1]);
  const double loc_p[3] = {r * c, r * s, point[2]};
  const double loc_u[3] = {c * du[0] - r * s * du[1], s * du[0] + r * c * du[1], du[2]};
  const double loc_v[3] = {c * dv[0] - r * s * dv[1], s * dv[0] + r * c * dv[1], dv[2]};
  const double loc_uv[3] = {
      -s * dv[1] * du[0] + c * duv[0] - dv[0] * s * du[1] - r * c * dv[1] * du[1] - r * s * duv[1],
      c * dv[1] * du[0] + s * duv[0] + dv[0] * c * du[1] - r * s * dv[1] * du[1] + r * c * duv[1],
      duv[2]};
  double x[3], y[3], z[3], o[3];
  get_matrix4x3_axes(frame, x, y, z, o);
  // Derivatives are directions and take no origin. All local vectors are computed before the first
  // write, so outputs may overwrite the input arrays.
  auto to_world = [&](const double *v, double *out, bool with_origin) {
    double w[3];
    for (int i = 0; i < 3; i++)
      w[i] = v[0] * x[i] + v[1] * y[i] + v[2] * z[i] + (with_origin ? o[i] : 0.0);
    copy_vector3(w, out);
  };
  if (out_point) to_world(loc_p, out_point, true);
  if (out_du) to_world(loc_u, out_du, false);
  if (out_dv) to_world(loc_v, out_dv, false);
  if (out_duv) to_world(loc_uv, out_duv, false);
  return 0;
}

// Cubic through four nodes, with y stored as four rows of dim values. For nodes 0, 1, 2, 3 and x =
// 1.5 the weights L are -1/16, 9/16, 9/16, -1/16. Either output may be null.
void lagrange_cubic_interp(const double *t, int dim, const double *y, double x, double *value,
                           double *derivative) {
  double L[4], dL[4];
  for (int i = 0; i < 4; i++) {
    double den = 1.0, num = 1.0, dnum = 0.0;
    for (int j = 0; j < 4; j++) {
      if (j == i) continue;
      den *= t[i] - t[j];
      num *= x - t[j];
      // By the product rule, the derivative of num is the sum of its products with one factor left
      // out.
      double prod = 1.0;
      for (int k = 0; k < 4; k++)
        if (k != i && k != j) prod *= x - t[k];
      dnum += prod;
    }
    if (std::fabs(den) <= 1e-20) den = 1e-20;
    L[i] = num / den;
    dL[i] = dnum / den;
  }
  for (int d = 0; d < dim; d++) {
    double v = 0.0, dv = 0.0;
    for (int i = 0; i < 4; i++) {
      v += L[i] * y[i * dim + d];
      dv += dL[i] * y[i * dim + d];
    }
    if (value) value[d] = v;
    if (derivative) derivative[d] = dv;
  }
}

void rotation_turning_direction(const double *p, const double *q, const double *axis,
                                double *out) {
  double c[3], pr[3];
  cross_product(p, q, c);
  // Length and dot product serve as sine and cosine, so p and q must be unit vectors. The length
  // carries no sign, so the rotation is tried on p and rebuilt with -s if it misses q.
  const double s = vector_length(c), co = dot_product(p, q);
  axis_rotation_matrix(axis, s, co, out);
  matrix3_x_vector(out, p, pr);
  if (vectors_differ_3(pr, q)) axis_rotation_matrix(axis, -s, co, out);
}

int line_pair_closest_params(const double *p1, const double *d1, const double *p2,
                             const double *d2, double *t1, double *t2, int fine) {
  double l1[6], l2[6];
  copy_vector3(p1, l1);
  copy_vector3(d1, l1 + 3);
  copy_vector3(p2, l2);
  copy_vector3(d2, l2 + 3);
  return fine ? line_closest_params_fine(l1, l2, t1, t2) : line_closest_params(l1, l2, t1, t2);
}

int line_pair_closest_params_coarse(const double *p1, const double *d1, const double *p2,
                                    const double *d2, double *t1, double *t2) {
  return line_pair_closest_params(p1, d1, p2, d2, t1, t2, 0);
}

int are_vectors_parallel(const double *u, const double *v) { return isvecpar(u, v); }

// ---------------------------------------------------------------- arrays

namespace {
// Order of two pointers of which at most one should be present: NULL first.
// The file layer's check_pointers has this contract; it is not built yet.
int null_order(const void *a, const void *b) {
  if (a && b) {
    dbg_err_crash("check_pointers", "neither pointers are null");
    return 0;
  }
  if (a) return 1;
  if (b) return -1;
  return 0;
}

// Size 0 marks an array of pointers, whose entry is returned itself; otherwise elements lie inline
// and their address is returned.
const void *element(const void *array, int i, int size) {
  if (size == 0) return static_cast<const void *const *>(array)[i];
  return static_cast<const char *>(array) + static_cast<long>(i) * size;
}

int count_of(const void *array) { return array ? XAR_COUNT(&array) : 0; }

// Has every element of x (not ignored) a match in y? The tests always get
// the element of the first array first: swapped says x is the second.
bool all_matched(const void *x, const void *y, int size, XarPairTest key, XarPairTest full,
                 XarSkipTest skip, void *context, bool swapped) {
  const int nx = count_of(x), ny = count_of(y);
  for (int i = 0; i < nx; i++) {
    const void *e = element(x, i, size);
    if (!e || (skip && skip(e, context))) continue;
    bool found = false;
    for (int j = 0; j < ny && !found; j++) {
      const void *f = element(y, j, size);
      if (!f || (skip && skip(f, context))) continue;
      const void *p = swapped ? f : e, *q = swapped ? e : f;
      // key acts as a filter that spares the full test. A match is not used up, so one element of
      // y may serve several equal elements of x.
      found = (!key || key(p, q, context) == 0) && full(p, q, context) == 0;
    }
    if (!found) return false;
  }
  return true;
}

struct SimpleTests {
  int (*full)(const void *, const void *);
  int (*skip)(const void *);
};
int simple_full(const void *x, const void *y, void *c) {
  return static_cast<SimpleTests *>(c)->full(x, y);
}
int simple_skip(const void *x, void *c) { return static_cast<SimpleTests *>(c)->skip(x); }
}  // namespace

int compare_ints(const void *a, const void *b) {
  if (!a || !b) return null_order(a, b);
  return *static_cast<const int *>(a) - *static_cast<const int *>(b);
}

int compare_int_pairs(const void *a, const void *b) {
  if (!a || !b) return null_order(a, b);
  const int *x = static_cast<const int *>(a), *y = static_cast<const int *>(b);
  // The second int is the main key: (9, 1) comes before (2, 3).
  if (x[1] != y[1]) return x[1] - y[1];
  return x[0] - y[0];
}

int xarrays_same_set(const void *a, const void *b, int element_size, XarPairTest key,
                     XarPairTest full, XarSkipTest skip, void *context) {
  if (!a && !b) return 0;
  if (!skip) {
    if (!a || !b) return null_order(a, b);
    // Counts settle the matter only for inline elements without a skip test; pointer arrays may
    // hold null entries, which are ignored.
    if (element_size != 0 && count_of(a) != count_of(b)) return count_of(a) - count_of(b);
  }
  if (!all_matched(a, b, element_size, key, full, skip, context, false)) return 1;
  // Both directions are needed because matches are not used up: every element of {1, 1} is found
  // in {1, 2}, but 2 has no partner, giving -1.
  if (!all_matched(b, a, element_size, key, full, skip, context, true)) return -1;
  return 0;
}

int xarrays_same_set_simple(const void *a, const void *b, int element_size,
                            int (*full)(const void *x, const void *y),
                            int (*skip)(const void *x)) {
  SimpleTests tests{full, skip};
  return xarrays_same_set(a, b, element_size, nullptr, simple_full, skip ? simple_skip : nullptr,
                          &tests);
}

int ptr_xarrays_compare(const void *a, const void *b,
                        int (*compare)(const void *x, const void *y)) {
  if (!a || !b) return null_order(a, b);
  const int na = count_of(a), nb = count_of(b), n = na < nb ? na : nb;
  // Trailing null pointers do not count as extra length. A non-null entry in the longer tail
  // decides the order before any elements are compared.
  if (na != nb) {
    const void *longer = na > nb ? a : b;
    for (int i = n; i < (na > nb ? na : nb); i++)
      if (element(longer, i, 0)) return na > nb ? 1 : -1;
  }
  for (int i = 0; i < n; i++) {
    // Entries are compared by position and may be null on either side, so compare must accept
    // null, as compare_ints does when one side is null.
    const int c = compare(element(a, i, 0), element(b, i, 0));
    if (c != 0) return c;
  }
  return 0;
}
