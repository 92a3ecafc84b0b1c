// Outlines and 2-D boxes.
#include "numerics/outline.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "basictk/report/dbg_err.h"

namespace {
// One report per process and operation. Atomic, so that a transform on the
// background loader's thread never races with one on the host's.
std::atomic<int> g_transform_outline_once{1};
// Kept apart from the flag above, so that a report from one transform does not use up the other's.
std::atomic<int> g_outline_x_matrix4_once{1};

// Strict comparisons: a flat axis (min equal to max) is not inverted. The outline left by
// reset_outline is inverted on all three axes, so the transforms recognise it by this test and
// leave it as it is.
bool inverted_all(const double *o) { return o[0] > o[3] && o[1] > o[4] && o[2] > o[5]; }
bool inverted_any(const double *o) { return o[0] > o[3] || o[1] > o[4] || o[2] > o[5]; }

// Steps shared by both transforms: NULL matrix and inversion handling.
// Returns true when out has been set and nothing else is to be done.
bool pass_through(const void *m, double *in, double *out, const char *name,
                  std::atomic<int> &once) {
  // Tested ahead of the NULL matrix, so that a partly inverted box is repaired even when it is
  // only going to be copied.
  if (inverted_any(in)) {
    if (inverted_all(in)) {
      copy_outline(in, out);
      return true;
    }
    // exchange hands the 1 to a single caller and 0 to later ones, so two threads arriving
    // together still give one report. repair_outline works on the local copy.
    int report = once.exchange(0);
    repair_outline(in, name, &report);
  }
  if (!m) {
    copy_outline(in, out);
    return true;
  }
  return false;
}

// Exact box of an affine image; coef(i, j) is the coefficient of input axis i
// for output axis j, trans[j] the translation.
template <typename Coef>
void affine_box(const double *in, Coef coef, const double *trans, double *out) {
  // out may be in, and writing axis 0 of the result would destroy inputs that axes 1 and 2 still
  // need.
  double src[6];
  std::memcpy(src, in, sizeof src);
  for (int j = 0; j < 3; j++) {
    double lo = 0.0, hi = 0.0;
    for (int i = 0; i < 3; i++) {
      const double c = coef(i, j);
      // The sign decides which end of the input gives the smaller product. For x from 1 to 3 and a
      // coefficient of -2, the low end takes -2 * 3 = -6 and the high end -2 * 1 = -2.
      if (c > 0.0) {
        lo += c * src[i];
        hi += c * src[3 + i];
      } else if (c < 0.0) {
        lo += c * src[3 + i];
        hi += c * src[i];
      }
    }
    out[j] = lo + trans[j];
    out[3 + j] = hi + trans[j];
  }
}

// Box of the eight transformed corners, x and y divided by the clamped w.
template <typename T>
void projective_box(const T *m, const double *in, double *out) {
  // Collected locally because in, which may be the same array as out, is read again for every
  // corner.
  double lo[3], hi[3];
  int n = 0;
  for (int ix = 0; ix < 2; ix++)
    for (int iy = 0; iy < 2; iy++)
      for (int iz = 0; iz < 2; iz++, n++) {
        // Index 0 picks the min and 1 the max, which lies three places further on.
        const double x = in[3 * ix], y = in[1 + 3 * iy], z = in[2 + 3 * iz];
        double v[3];
        for (int j = 0; j < 3; j++) v[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
        double w = x * m[3] + y * m[7] + z * m[11] + m[15];
        // Keeps the sign of w, and takes plus for zero, so that neither division below is by zero.
        // v[2] stays undivided.
        if (std::fabs(w) < 1e-9) w = w >= 0.0 ? 1e-9 : -1e-9;
        v[0] /= w;
        v[1] /= w;
        for (int j = 0; j < 3; j++) {
          if (n == 0 || v[j] < lo[j]) lo[j] = v[j];
          if (n == 0 || v[j] > hi[j]) hi[j] = v[j];
        }
      }
  for (int j = 0; j < 3; j++) {
    out[j] = lo[j];
    out[3 + j] = hi[j];
  }
}

template <typename T>
void box_x_m4(const T *m, const double *in, double *out) {
  // These three are the factors of x, y and z in w. The comparison with zero is exact, so even a
  // tiny factor selects the eight-corner path.
  if (m[3] != 0 || m[7] != 0 || m[11] != 0) {
    projective_box(m, in, out);
    return;
  }
  const double t[3] = {double(m[12]), double(m[13]), double(m[14])};
  affine_box(in, [m](int i, int j) { return double(m[4 * i + j]); }, t, out);
}
}  // namespace

// The values are finite, so a point replaces both ends only while its coordinates stay within this
// magnitude.
int reset_outline(double *o) {
  o[0] = o[1] = o[2] = kOutlineExtreme;
  o[3] = o[4] = o[5] = -kOutlineExtreme;
  return 0;
}

// One inverted axis is enough. A single point, with min equal to max, is not empty.
int outline_is_empty(const double *o) {
  for (int i = 0; i < 3; i++)
    if (o[i] - 1e-9 > o[3 + i]) return 1;
  return 0;
}

void copy_outline(const double *src, double *dst) {
  if (!src) {
    for (int i = 0; i < 6; i++) dst[i] = 0.0;
    return;
  }
  // memmove, because the two arrays may partly overlap.
  if (src != dst) std::memmove(dst, src, 6 * sizeof(double));
}

namespace {
// Grows the n-axis box lo[0..n), hi[0..n) by the box slo, shi.
void grow(double *lo, double *hi, const double *slo, const double *shi, int n) {
  for (int i = 0; i < n; i++) {
    // The two ends are tested independently, so one point can replace both, as it does in an empty
    // outline. The negated form also replaces the min when either value is NaN.
    if (!(slo[i] >= lo[i])) lo[i] = slo[i];
    if (shi[i] > hi[i]) hi[i] = shi[i];
  }
}
}  // namespace

void merge_outline(double *dst, const double *src, int op) {
  if (op) {
    copy_outline(src, dst);
    return;
  }
  // Merging an empty outline changes nothing: its mins are too high and its maxes too low to win.
  // A NULL src is accepted only with op set.
  grow(dst, dst + 3, src, src + 3, 3);
}

void outline_add_point(double *o, const double *p, int op) {
  if (op) {
    for (int i = 0; i < 3; i++) o[i] = o[3 + i] = p[i];
    return;
  }
  grow(o, o + 3, p, p, 3);
}

void expand_outline(double f, const double *src, double *dst) {
  // Factors within 1e-9 of 1 copy the box exactly, without rounding; the negated test sends a NaN
  // factor here too.
  if (!(std::fabs(f - 1.0) > 1e-9)) {
    copy_outline(src, dst);
    return;
  }
  for (int i = 0; i < 3; i++) {
    // Half of the added extent goes to each side. With f = 2, the range 0 to 10 gives d = 5 and
    // becomes -5 to 15. Both ends are computed before either is stored, since dst may be src.
    const double d = (f - 1.0) / 2.0 * (src[3 + i] - src[i]);
    const double lo = src[i] - d, hi = src[3 + i] + d;
    dst[i] = lo;
    dst[3 + i] = hi;
  }
}

// A difference of exactly tol still counts as equal. Two NULL pointers are equal by the first
// test.
int outlines_equal_tol(const double *a, const double *b, double tol) {
  if (a == b) return 1;
  static const double kZero[6] = {0, 0, 0, 0, 0, 0};
  if (!a) a = kZero;
  if (!b) b = kZero;
  for (int i = 0; i < 6; i++)
    if (std::fabs(a[i] - b[i]) > tol) return 0;
  return 1;
}

// Touching borders count as inside; a NaN in any compared value gives 0.
int outline_inside_2d(const double *a, const double *b) {
  for (int i = 0; i < 2; i++)
    if (!(a[i] >= b[i] && a[3 + i] <= b[3 + i])) return 0;
  return 1;
}

int outline_inside_tol(const double *a, const double *b, double tol) {
  for (int i = 0; i < 3; i++)
    if (!(b[i] - tol <= a[i] && a[3 + i] <= b[3 + i] + tol)) return 0;
  return 1;
}

namespace {
// Boxes meet when their ranges meet on each of the first n axes, and touching is enough. The
// tolerance widens a only: with tol 0.5, a max of 1 reaches a min of 1.4 but not one of 1.6.
int overlap_axes(const double *a, const double *b, double tol, int n) {
  for (int i = 0; i < n; i++)
    if (!(a[i] - tol <= b[3 + i] && a[3 + i] + tol >= b[i])) return 0;
  return 1;
}
}  // namespace

int outlines_overlap(const double *a, const double *b) { return overlap_axes(a, b, 0.0, 3); }
int outlines_overlap_tol(const double *a, const double *b, double tol) {
  return overlap_axes(a, b, tol, 3);
}
int outlines_overlap_2d_tol(const double *a, const double *b, double tol) {
  return overlap_axes(a, b, tol, 2);
}

void transform_outline(const double *m, double *in, double *out) {
  if (pass_through(m, in, out, "transform_outline", g_transform_outline_once)) return;
  // The 4x3 keeps the factors of one output axis together (3 * j + i) with the translation from
  // element 9, whereas box_x_m4 finds the factors of one input axis together (4 * i + j).
  affine_box(in, [m](int i, int j) { return m[3 * j + i]; }, m + 9, out);
}

void outline_x_matrix4(const double *m, double *in, double *out) {
  if (pass_through(m, in, out, "outline_x_matrix4", g_outline_x_matrix4_once)) return;
  box_x_m4(m, in, out);
}

void outline_x_fmatrix4(const float *fm, const double *in, double *out) { box_x_m4(fm, in, out); }

void repair_outline(double *o, const char *name, int *once) {
  // name is read only inside this branch, which is why repair_outline_quiet can pass NULL for both
  // arguments.
  if (once && *once) {
    dbg_err_warn(name, "incoming outline has an inversion");
    dbg_err_warn("", "outline[0]: %14.7g %14.7g %14.7g", o[0], o[1], o[2]);
    dbg_err_warn("", "outline[1]: %14.7g %14.7g %14.7g", o[3], o[4], o[5]);
    *once = 0;
  }
  for (int i = 0; i < 3; i++) {
    if (o[i] > o[3 + i]) {
      const double t = o[i];
      o[i] = o[3 + i];
      o[3 + i] = t;
    }
  }
}

void repair_outline_quiet(double *o) { repair_outline(o, nullptr, nullptr); }

void copy_box_2d(const double *src, double *dst) {
  if (!src) {
    for (int i = 0; i < 4; i++) dst[i] = 0.0;
    return;
  }
  if (src != dst) std::memmove(dst, src, 4 * sizeof(double));
}

void box_2d_add_point(double *b, const double *p, int op) {
  if (op) {
    b[0] = b[2] = p[0];
    b[1] = b[3] = p[1];
    return;
  }
  // In a 2-D box the max corner starts at element 2, not 3.
  grow(b, b + 2, p, p, 2);
}

void merge_box_2d(double *dst, const double *src, int op) {
  if (op) {
    copy_box_2d(src, dst);
    return;
  }
  grow(dst, dst + 2, src, src + 2, 2);
}

void expand_box_2d(double *b, double f) {
  for (int i = 0; i < 2; i++) {
    // d must be taken from the old extent before either end moves. With f = 1.5, the range 0 to 4
    // gives d = 1 and becomes -1 to 5.
    const double d = (f - 1.0) / 2.0 * (b[2 + i] - b[i]);
    b[i] -= d;
    b[2 + i] += d;
  }
}
