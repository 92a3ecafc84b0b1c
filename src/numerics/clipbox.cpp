// Point-in-box tests and clipping of lines against boxes.
#include "numerics/clipbox.h"

#include <algorithm>
#include <cmath>

#include "numerics/linsys.h"
#include "numerics/vec.h"

namespace {

// Clips lines and segments against boxes in parameter space and answers simple point-in-box
// questions. The two box clippers order the axes by direction size and call clip_axes, which takes
// a parameter range from the dominant axis and lets clip_slab narrow it on each other axis. The
// quadrilateral, face and segment routines instead collect single hits and put them in ascending
// order. Parameters are in units of the direction as passed, and the clippers leave their outputs
// untouched when they return 41.
const int kNoIntersection = 41;

// Clips the parameter range [t_in, t_out] of p + t*d by the slab lo..hi of
// one axis whose direction component d is not negative. False when the line
// misses the slab by tol or more.
bool clip_slab(double p, double d, double lo, double hi, double tol, double *t_in,
               double *t_out) {
  // Coordinates at the two ends of the current range. As d is not negative, c_in is the lower one,
  // so comparing c_in with hi and c_out with lo detects a miss.
  double c_in = p + *t_in * d, c_out = p + *t_out * d;
  if (c_in > hi) {
    if (c_in - hi >= tol) return false;
    // A miss by less than tol moves the slab face onto the line, so a grazing line still counts as
    // a hit.
    hi = c_in;
  }
  if (c_out < lo) {
    if (lo - c_out >= tol) return false;
    lo = c_out;
  }
  // A range that spans no more than tol on this axis is left as it is, which also avoids dividing
  // by a d of zero. Otherwise, p 0, d 1, slab 2..5 and range 0..10 give 2..5.
  if (c_out - c_in > tol) {
    if (c_in < lo) *t_in += (lo - c_in) / d;
    if (c_out > hi) *t_out += (hi - c_out) / d;
  }
  return true;
}

// Clips a line against the box spanned by corners a and b over the axes in
// the given order (decreasing direction magnitude); dims is 2 or 3.
int clip_axes(const double *p0, const double *d0, const double *a, const double *b,
              const int *order, int dims, double tol, double *t_in, double *t_out) {
  double p[3], d[3], lo[3], hi[3];
  for (int k = 0; k < dims; k++) {
    double s = d0[k] < 0.0 ? -1.0 : 1.0;  // mirror so that every d[k] >= 0
    p[k] = s * p0[k];
    d[k] = s * d0[k];
    // Mirroring reverses the order of the corners, so it is restored here: 2..5 becomes -5..-2.
    lo[k] = std::min(s * a[k], s * b[k]);
    hi[k] = std::max(s * a[k], s * b[k]);
  }
  int major = order[0];
  // The major axis has the largest component, so a value this small means that the direction is
  // practically zero in every axis considered.
  if (d[major] < 1e-9) return kNoIntersection;
  double tin = (lo[major] - p[major]) / d[major];
  double tout = (hi[major] - p[major]) / d[major];
  for (int i = 1; i < dims; i++) {
    int k = order[i];
    if (!clip_slab(p[k], d[k], lo[k], hi[k], tol, &tin, &tout)) return kNoIntersection;
  }
  if (tin > tout) std::swap(tin, tout);
  if (t_in) *t_in = tin;
  if (t_out) *t_out = tout;
  return 0;
}

}  // namespace

// A point exactly on a face counts as inside.
int point_outside_box(const double *p, const double *box) {
  for (int k = 0; k < 3; k++)
    if (p[k] < box[k] || p[k] > box[k + 3]) return 1;
  return 0;
}

// The negated test makes a NaN coordinate return 0.
int point_in_box_tol(const double *box, const double *p, double tol) {
  for (int k = 0; k < 3; k++)
    if (!(box[k] - tol <= p[k] && p[k] <= box[k + 3] + tol)) return 0;
  return 1;
}

int point_near_box_2d(const double *box, const double *p, double tol) {
  return (p[0] + tol > box[0] && p[0] - tol < box[3] && p[1] + tol > box[1] &&
          p[1] - tol < box[4])
             ? 1
             : 0;
}

// corners receives 24 doubles. Corner 5 has bits 0 and 2 set, so it is max x, min y, max z.
void box_corners(const double *box, double *corners) {
  for (int k = 0; k < 8; k++) {
    corners[3 * k] = (k & 1) ? box[3] : box[0];
    corners[3 * k + 1] = (k & 2) ? box[4] : box[1];
    corners[3 * k + 2] = (k & 4) ? box[5] : box[2];
  }
}

int clip_line_box(const double *line, const double *min, const double *max, double *t_in,
                  double *t_out) {
  const double *d = line + 3;
  int order[3] = {0, 1, 2};
  // Starting with the steepest axis gives clip_axes the largest divisor. Ties keep the order x, y,
  // z.
  std::stable_sort(order, order + 3,
                   [d](int i, int j) { return std::fabs(d[i]) > std::fabs(d[j]); });
  // The tolerance grows with the box: a diagonal of 1000 gives 1e-6.
  double tol = 1e-9 * distance_3d(min, max);
  return clip_axes(line, d, min, max, order, 3, tol, t_in, t_out);
}

int clip_line_box_2d(double *line, double *a, double *b, double *t_in, double *t_out) {
  a[2] = b[2] = 0.0;
  line[2] = line[5] = 0.0;
  const double *d = line + 3;
  double tol = 1e-9 * distance_2d(a, b);
  int order[2] = {0, 1};
  if (std::fabs(d[1]) > std::fabs(d[0])) std::swap(order[0], order[1]);
  return clip_axes(line, d, a, b, order, 2, tol, t_in, t_out);
}

int clip_line_quad_2d(double *line, const double *quad, double *t_in, double *t_out) {
  line[2] = line[5] = 0.0;
  double hits[2];
  int n = 0;
  for (int k = 0; k < 4 && n < 2; k++) {
    const double *P = quad + 3 * k, *Q = quad + 3 * ((k + 1) % 4);
    double edge[6] = {P[0], P[1], 0.0, Q[0] - P[0], Q[1] - P[1], 0.0};
    double len = vector_length_2d(edge + 3);
    if (len > 1e-9) {
      // A unit direction makes s a length along the edge, so it can be compared with len.
      edge[3] /= len;
      edge[4] /= len;
    } else {
      edge[3] = edge[4] = 0.0;
    }
    double t, s;
    if (line_closest_params(line, edge, &t, &s) == 0 && s >= 0.0 && s <= len) hits[n++] = t;
  }
  if (n < 2) return kNoIntersection;
  if (t_in) *t_in = std::min(hits[0], hits[1]);
  if (t_out) *t_out = std::max(hits[0], hits[1]);
  return 0;
}

int line_box_params(const double *line, const double *box, double *t_in, double *t_out) {
  const double *p = line, *d = line + 3;
  double hits[2];
  int n = 0;
  for (int k = 0; k < 3 && n < 2; k++) {
    // A line parallel to this pair of faces has no usable parameter there, and dividing by d[k]
    // would blow up.
    if (d[k] >= -1e-9 && d[k] <= 1e-9) continue;
    for (int f = 0; f < 2 && n < 2; f++) {
      double t = (box[k + 3 * f] - p[k]) / d[k];
      bool inside = true;
      for (int o = 0; o < 3; o++) {
        if (o == k) continue;
        double c = p[o] + t * d[o];
        // Bounds are inclusive and without tolerance. On the unit box, a line from (-1, 0.5, 0.5)
        // along +x hits at t 1 and 2.
        if (c < box[o] || c > box[o + 3]) inside = false;
      }
      if (inside) hits[n++] = t;
    }
  }
  if (n != 2) return 0;
  if (t_in) *t_in = std::min(hits[0], hits[1]);
  if (t_out) *t_out = std::max(hits[0], hits[1]);
  return 1;
}

int segment_box_params(const double *a, const double *b, const double *min, const double *max,
                       double *out) {
  double hits[6];
  int n = 0;
  for (int f = 0; f < 2; f++) {
    const double *face = f == 0 ? min : max;
    for (int k = 0; k < 3; k++) {
      double v = face[k];
      // Leaving a face at the start does not count, arriving on one at the end does. This also
      // guarantees a nonzero divisor below.
      bool reaches = (a[k] < v && b[k] >= v) || (a[k] > v && b[k] <= v);
      if (!reaches) continue;
      double t = (v - a[k]) / (b[k] - a[k]);
      bool inside = true;
      for (int o = 0; o < 3; o++) {
        if (o == k) continue;
        double c = a[o] + t * (b[o] - a[o]);
        // The slack keeps a crossing at a box edge on both adjoining faces; the duplicates are
        // merged below.
        if (c < min[o] - 1e-9 || c > max[o] + 1e-9) inside = false;
      }
      if (inside) hits[n++] = t;
    }
  }
  if (n == 0) return 0;
  if (n == 1) {
    out[0] = hits[0];
    return 1;
  }
  if (n == 2) {
    out[0] = std::min(hits[0], hits[1]);
    out[1] = std::max(hits[0], hits[1]);
    // Nearly equal hits count as one, although out[1] has already been written.
    return out[1] - out[0] >= 1e-9 ? 2 : 1;
  }
  // At most six hits: an insertion sort.
  for (int i = 1; i < n; i++)
    for (int j = i; j > 0 && hits[j] < hits[j - 1]; j--) std::swap(hits[j], hits[j - 1]);
  out[0] = hits[0];
  int kept = 1;
  // Sorted neighbours closer than 1e-9 are merged: 0.25, 0.25, 0.75 yields 0.25 and 0.75.
  for (int i = 1; i < n && kept < 2; i++)
    if (hits[i] - hits[i - 1] >= 1e-9) out[kept++] = hits[i];
  return kept;
}

int square_straddles_line(const double *line, const double *p, double h) {
  int positive = 0;
  const double corners[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
  for (const auto &c : corners)
    if (-line[3] * c[0] + line[4] * c[1] >= 0.0) positive++;
  return (positive != 0 && positive != 4) ? 1 : 0;
}
