// Box and interval tests.
#include "numerics/boxtest.h"

#include <algorithm>

#include "numerics/tol.h"

namespace {
// Is p inside [lo, hi] up to real_equal_rel on the boundary?
bool within_rel(double p, double lo, double hi) {
  // Lets the bounds come in either order: lo 5 and hi 2 test the range 2 to 5.
  if (lo > hi) std::swap(lo, hi);
  if (lo > p && !real_equal_rel(lo, p)) return false;
  if (p > hi && !real_equal_rel(p, hi)) return false;
  return true;
}
}  // namespace

// Tries the two vertical edges, then the two horizontal ones, and falls back to the position of a.
// The 1e-7 slack keeps a segment that passes through a corner from being lost to rounding.
int segment_crosses_box_2d(const double *a, const double *b, const double *box) {
  const double x0 = box[0], y0 = box[1], x1 = box[3], y1 = box[4];
  const double minx = std::min(a[0], b[0]), maxx = std::max(a[0], b[0]);
  const double miny = std::min(a[1], b[1]), maxy = std::max(a[1], b[1]);
  if (maxx < x0 || minx > x1 || maxy < y0 || miny > y1) return 0;
  const double ex[2] = {x0, x1};
  for (double x : ex) {
    // The half-open test implies minx < maxx, so the division by a[0] - b[0] below cannot be by
    // zero.
    if (x >= minx && x < maxx) {
      const double y = a[1] + (x - a[0]) * (a[1] - b[1]) / (a[0] - b[0]);
      if (y >= y0 - 1e-7 && y <= y1 + 1e-7) return 1;
    }
  }
  const double ey[2] = {y0, y1};
  for (double y : ey) {
    if (y >= miny && y < maxy) {
      const double x = a[0] + (y - a[1]) * (a[0] - b[0]) / (a[1] - b[1]);
      if (x >= x0 - 1e-7 && x <= x1 + 1e-7) return 1;
    }
  }
  // A segment wholly inside meets no edge, so its start point decides.
  return (x0 <= a[0] && a[0] <= x1 && y0 <= a[1] && a[1] <= y1) ? 1 : 0;
}

// Touching counts as overlap: a maximum x of 2 against a minimum x of 2 returns 1.
int boxes_overlap_2d(const double *box1, const double *box2) {
  if (box1[3] < box2[0] || box1[0] > box2[3] || box1[4] < box2[1] || box1[1] > box2[4]) return 0;
  return 1;
}

// count must be at least 1, because the first point is read unconditionally to seed the box.
int bounding_box_2d(int count, const double *points, double *out) {
  out[0] = out[3] = points[0];
  out[1] = out[4] = points[1];
  for (int i = 1; i < count; i++) {
    const double *p = points + 3 * i;
    out[0] = std::min(out[0], p[0]);
    out[3] = std::max(out[3], p[0]);
    out[1] = std::min(out[1], p[1]);
    out[4] = std::max(out[4], p[1]);
  }
  out[2] = out[5] = 0.0;
  return 1;
}

int intersect_boxes(const double *box1, const double *box2, double *out) {
  for (int i = 0; i < 3; i++) {
    out[i] = std::max(box1[i], box2[i]);
    out[3 + i] = std::min(box1[3 + i], box2[3 + i]);
  }
  // Disjoint z ranges do not affect the result: 0..1 and 3..4 give 3 and 1, swapped to the gap
  // 1..3. x and y stay unswapped, since their order decides the return value.
  if (out[2] > out[5]) std::swap(out[2], out[5]);
  return (out[3] > out[0] && out[4] > out[1]) ? 1 : 0;
}

int point_in_box_2d_rel(const double *p, const double *box) {
  return (within_rel(p[0], box[0], box[3]) && within_rel(p[1], box[1], box[4])) ? 1 : 0;
}

int point_in_box_3d_rel(const double *p, const double *box) {
  for (int i = 0; i < 3; i++)
    if (!within_rel(p[i], box[i], box[3 + i])) return 0;
  return 1;
}

// Accepts intervals that meet end to end within tol. The first test rejects a gap, the second an
// overlap longer than tol: 0..1 with 1..3 joins to 0..3, but 0..1 with 0.5..3 returns 41.
int join_intervals_tol(const double *A, const double *B, double *out, double tol) {
  if (B[0] - tol > A[1] || A[0] - tol > B[1]) return 41;
  if (B[0] + tol < A[1] && A[0] + tol < B[1]) return 41;
  if (out) {
    // Both ends are computed before the write, so out may be A or B.
    const double s = std::min(A[0], B[0]), e = std::max(A[1], B[1]);
    out[0] = s;
    out[1] = e;
  }
  return 0;
}

int join_intervals(const double *A, const double *B, double *out) {
  return join_intervals_tol(A, B, out, 1e-9);
}
