// Polygons, polylines and loops in the plane.
#include "numerics/polygon.h"

#include <cmath>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "numerics/geom.h"
#include "numerics/tol.h"
#include "numerics/vec.h"
#include "basictk/report/dbg_err.h"

namespace {

// Element type of the point arrays: exactly three doubles, so that the callers' x, y, z triples
// can be read and copied as Pt.
struct Pt {
  double c[3];
};

// Accepts a parameter up to, but not including, tol beyond either end of the segment.
bool in_open_range(double c, double tol) { return c > -tol && c < 1.0 + tol; }

// Projects r onto the line p0 + c*d: false when r lies off the line by more
// than tol (squared distance).
bool collinear_param(const double *p0, const double *d, double dd, const double *r, double tol,
                     double *c) {
  // dd is the squared length of d and must not be zero; the callers check it against tol first.
  // The parameter is stored even when the result is false. Since the squared distance is compared
  // with tol itself, 1e-9 admits about 3.2e-5 of actual distance.
  double w[2] = {r[0] - p0[0], r[1] - p0[1]};
  *c = (w[0] * d[0] + w[1] * d[1]) / dd;
  double ex = w[0] - *c * d[0], ey = w[1] - *c * d[1];
  return ex * ex + ey * ey <= tol;
}

// Says whether a parameter sits on the start (0) or the end (1) of its edge, or neither (-1).
int end_code(double s) {
  if (std::fabs(s) < 1e-9) return 0;
  if (std::fabs(1.0 - s) < 1e-9) return 1;
  return -1;
}

}  // namespace

int segment_intersection_2d_tol(const double *p0, const double *p1, const double *q0,
                                const double *q1, double *s, double *t, double tol) {
  double dp[2] = {p1[0] - p0[0], p1[1] - p0[1]};
  double dq[2] = {q1[0] - q0[0], q1[1] - q0[1]};
  double cross = dq[0] * dp[1] - dq[1] * dp[0];
  // Not parallel: solve for both parameters by cross products. For p from (0,0) to (2,0) and q
  // from (1,-1) to (1,1), cross is -4 and S and T both come out as 0.5, the point (1,0).
  if (std::fabs(cross) > tol) {
    double wx = q0[0] - p0[0], wy = q0[1] - p0[1];
    double S = (dq[0] * wy - dq[1] * wx) / cross;
    double T = (dp[0] * wy - dp[1] * wx) / cross;
    if (S < -tol || S > 1.0 + tol || T < -tol || T > 1.0 + tol) return 0;
    if (s) *s = S;
    if (t) *t = T;
    return 1;
  }
  double c;
  double dpp = dp[0] * dp[0] + dp[1] * dp[1];
  // Parallel segments can meet only when they share a line. The ends of q are tried on p, q1
  // before q0, so an overlap that holds both is reported at q1 with t = 1.
  if (dpp > tol) {
    if (!collinear_param(p0, dp, dpp, q1, tol, &c)) return 0;
    if (in_open_range(c, tol)) {
      if (s) *s = c;
      if (t) *t = 1.0;
      return 1;
    }
    // The result is not needed: q1 is already on the line and the directions are parallel within
    // tol, so only the parameter matters.
    collinear_param(p0, dp, dpp, q0, tol, &c);
    if (in_open_range(c, tol)) {
      if (s) *s = c;
      if (t) *t = 0.0;
      return 1;
    }
  }
  double dqq = dq[0] * dq[0] + dq[1] * dq[1];
  // Reached when no end of q falls on p, or p is too short to project onto. q may still cover p,
  // so now the ends of p are tried on q.
  if (dqq > tol) {
    if (!collinear_param(q0, dq, dqq, p1, tol, &c)) return 0;
    if (in_open_range(c, tol)) {
      if (s) *s = 1.0;
      if (t) *t = c;
      return 1;
    }
    collinear_param(q0, dq, dqq, p0, tol, &c);
    if (in_open_range(c, tol)) {
      if (s) *s = 0.0;
      if (t) *t = c;
      return 1;
    }
  }
  // Serves two segments that are both too short to have a direction: they meet when they coincide,
  // and 0.5 favours neither end.
  double ex = p1[0] - q1[0], ey = p1[1] - q1[1];
  if (ex * ex + ey * ey < tol) {
    if (s) *s = 0.5;
    if (t) *t = 0.5;
    return 1;
  }
  return 0;
}

int segment_intersection_2d(const double *p0, const double *p1, const double *q0,
                            const double *q1, double *s, double *t) {
  return segment_intersection_2d_tol(p0, p1, q0, q1, s, t, 1e-9);
}

int segments_intersect_2d(const double *p0, const double *p1, const double *q0,
                          const double *q1) {
  return segment_intersection_2d(p0, p1, q0, q1, nullptr, nullptr);
}

int extract_polyline_loops(void *points, void *loops) {
  if (!loops) {
    dbg_err_crash("extract_polyline_loops", "bad inputs");
    return 0;
  }
  Pt ***out = static_cast<Pt ***>(loops);
  Pt **src = static_cast<Pt **>(points);
  *out = nullptr;
  if (!src || XAR_COUNT(src) == 0) return 0;
  *out = static_cast<Pt **>(xar_alloc(1, sizeof(Pt *), 2));
  {
    // Copied by value, because the append may move the array that a reference would point into.
    Pt first = (*src)[0];
    const Pt &last = (*src)[XAR_COUNT(src) - 1];
    if (std::fabs(first.c[0] - last.c[0]) > 1e-9 || std::fabs(first.c[1] - last.c[1]) > 1e-9)
      XAR_APPEND(src, 1, &first);
  }
  // The cuts below work on this copy; apart from the closing point, the caller's array stays as it
  // was.
  xar_copy(src, &(*out)[0]);

  // The count is read again on each round because cut loops are appended to the same array. They
  // are visited later in turn, so a loop that still crosses itself is split further.
  for (int k = 0; k < XAR_COUNT(out); k++) {
    // Edges before the last cut stay clear of everything after it: what they
    // meet now are the same edges or pieces of the edges they were tested
    // against, so each search resumes at the first edge of the last cut.
    int start = 0;
    for (;;) {
      // Fetched anew after each cut, which changes the length of this loop and may move the
      // arrays.
      Pt *P = (*out)[k];
      int m = XAR_COUNT(&(*out)[k]);
      int fi = -1, fj = -1;
      double s = 0.0, t = 0.0;
      // j starts at i + 2 because neighbouring edges share a vertex, which would be reported as a
      // crossing.
      for (int i = start; i <= m - 2 && fi < 0; i++)
        for (int j = i + 2; j <= m - 3; j++)
          if (segment_intersection_2d(P[i].c, P[i + 1].c, P[j].c, P[j + 1].c, &s, &t)) {
            fi = i;
            fj = j;
            break;
          }
      if (fi < 0) break;
      int i = fi, j = fj;
      int end_s = end_code(s), end_t = end_code(t);
      Pt X;
      // Interpolated along edge i, so the z of the crossing comes from that edge and not from edge
      // j.
      linear_combination(1.0 - s, P[i].c, s, P[i + 1].c, X.c);

      Pt *loop = nullptr;
      // The new loop is X, points i+1 to j, X. When the crossing falls on P[i+1] the leading X
      // would be a duplicate, and when it falls on P[j] the trailing one would be; the vertex
      // itself then closes the loop.
      if (end_s != 1) xar_alloc_or_append(&loop, 1, sizeof(Pt), 3, &X);
      xar_alloc_or_append(&loop, j - i, sizeof(Pt), 3, &P[i + 1]);
      if (end_t != 0) xar_alloc_or_append(&loop, 1, sizeof(Pt), 3, &X);
      XAR_APPEND(out, 1, &loop);  // may move the array of loops

      Pt **cut = &(*out)[k];
      // Points i+1 to j now belong to the new loop and X takes their place here. With i = 1 and j
      // = 4, point 2 becomes X and points 3 and 4 go. If X coincides with P[i] or P[j+1], which
      // stay, all three go.
      if (end_s == 0 || end_t == 1) {
        xar_remove(cut, i + 1, j - i);
      } else {
        (*cut)[i + 1] = X;
        if (j - i - 1 > 0) xar_remove(cut, i + 2, j - i - 1);
      }
      start = i;
    }
  }
  return XAR_COUNT(out);
}

namespace {

// The first sloping edge gives a provisional sense, downward meaning clockwise, which is right if
// nothing lies to the right of its midpoint M. Each later edge crossing the ray from M to the
// right flips it. For (0,0), (0,2), (2,0) the first edge rises, giving 0; the second crosses the
// ray at x = 1 and flips it to 1, clockwise.
int clockwise_sense(int n, const double *points, bool closed) {
  int sense = -1;
  bool known = false;
  double M[2] = {0.0, 0.0};
  for (int e = 0; e < n; e++) {
    const double *a = points + 3 * e;
    const double *b = points + 3 * (closed ? e + 1 : (e + 1) % n);
    if (!known) {
      double my = (a[1] + b[1]) / 2.0;
      if (!real_equal_rel(my, a[1]) && !real_equal_rel(my, b[1])) {
        sense = b[1] <= a[1] ? 1 : 0;
        M[0] = (a[0] + b[0]) / 2.0;
        M[1] = my;
        known = true;
      }
      continue;
    }
    // Half-open in y: a vertex exactly at the height of M is counted for one side only, and a
    // level edge fails the test, so the division is never by zero.
    if ((M[1] <= a[1]) == (b[1] < M[1]) &&
        (b[0] - a[0]) * (M[1] - a[1]) / (b[1] - a[1]) > M[0] - a[0] + 1e-9)
      sense = 1 - sense;
  }
  return sense;
}

}  // namespace

int polygon_is_clockwise(int n, const double *points) {
  return clockwise_sense(n, points, false);
}

int polygon_is_clockwise_closed(int n, const double *points) {
  return clockwise_sense(n, points, true);
}

int point_in_polygon(const double *q, int n, const double *points) {
  int parity = 0;
  for (int e = 0; e + 1 < n; e++) {
    const double *a = points + 3 * e, *b = a + 3;
    // Counts edges crossing the ray from q to the right, with the same half-open rule in y. For
    // (1,1) in the square from (0,0) to (2,2), only the edge at x = 2 counts, so the parity is 1.
    if ((q[1] > a[1]) == (q[1] <= b[1]) &&
        (q[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]) - (q[0] - a[0]) > 1e-9)
      parity ^= 1;
  }
  return parity;
}

int point_in_polygon_tol(const double *q, int n, const double *points, double tol) {
  int parity = 0;
  double c[2];
  for (int e = 0; e + 1 < n; e++) {
    const double *a = points + 3 * e, *b = a + 3;
    // The border test comes before the crossing test and ends the search at once, so -1 takes
    // precedence over any parity gathered so far.
    if (closest_point_on_segment_2d(q, a, b, c) < tol * tol) return -1;
    if ((q[1] <= a[1]) == (q[1] > b[1]) &&
        (q[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]) - (q[0] - a[0]) > 1e-9)
      parity ^= 1;
  }
  return parity;
}

int point_in_polygon_strict(const double *q, int n, const double *points) {
  return point_in_polygon_tol(q, n, points, 1e-9);
}

int point_in_triangle_2d(const double *q, const double *a, const double *b, const double *c) {
  double e1[2] = {b[0] - a[0], b[1] - a[1]};
  double e2[2] = {c[0] - a[0], c[1] - a[1]};
  double w[2] = {q[0] - a[0], q[1] - a[1]};
  double D = e1[0] * e2[1] - e1[1] * e2[0];
  double w1 = w[0] * e1[1] - w[1] * e1[0];
  double w2 = w[0] * e2[1] - w[1] * e2[0];
  // Rejects a triangle whose area is zero or tiny for the distance to q, before the divisions by
  // D. With D = 0 the limit is 0, which every |w1| reaches, so the answer is 3.
  double lim = std::fabs(D) / 1e-9;
  if (std::fabs(w1) >= lim || std::fabs(w2) >= lim) return 3;
  // Here q = a + u * e1 + v * e2. A negative u or v, or a sum above 1, lies outside; whatever is
  // within 1e-9 of these limits falls through to 2.
  double u = w2 / D, v = -w1 / D;
  if (u < -1e-9 || v < -1e-9 || u + v > 1.000000001) return 0;
  if (u > 1e-9 && v > 1e-9 && u + v < 0.999999999) return 1;
  return 2;
}

void mark_polygon_orientations(polygon_record *records, int n, int nesting, int bit) {
  if (n <= 0) return;
  int *depth = static_cast<int *>(getmem(n * sizeof(int)));
  // inside[i * n + j]: 1 when i is known to lie inside j, -1 when known not
  // to. Beyond kMemoRecords the n x n table would not fit one block; every
  // pair is then tested.
  const int kMemoRecords = 40000;
  // At the limit n * n is 1,600,000,000, which still fits an int.
  signed char *inside =
      n <= kMemoRecords ? static_cast<signed char *>(getmem(n * n)) : nullptr;
  for (int i = 0; i < n; i++) {
    polygon_record &r = records[i];
    // Records with fewer than three edges keep their flags, but are still tested as containers of
    // others.
    if (r.count <= 2) continue;
    int o = polygon_is_clockwise_closed(r.count, r.points);
    if (nesting) {
      for (int j = 0; j < n; j++) {
        if (j == i || (inside && inside[i * n + j] != 0)) continue;
        // Only the first point of record i is tested, which stands for the whole polygon as long
        // as the outlines do not cross. The + 1 passes the closing point, because point_in_polygon
        // adds no closing edge.
        if (point_in_polygon(r.points, records[j].count + 1, records[j].points)) {
          if (inside) {
            inside[i * n + j] = 1;
            // A polygon cannot lie inside one that it contains, so this answer also settles the
            // opposite pair and saves its test later.
            inside[j * n + i] = -1;
          }
          depth[i]++;
        }
      }
    }
    if (r.flags) {
      bool odd = depth[i] % 2 == 1;
      if ((odd && o == 1) || (!odd && o == 0))
        *r.flags &= ~bit;
      else
        *r.flags |= bit;
    }
  }
  rlsmem(inside);
  rlsmem(depth);
}

int interval_contains_both_2d(const double *v, const double *e) {
  // e may be given in either order: (5, 2) is treated as 2 to 5.
  double lo = (e[0] < e[1] ? e[0] : e[1]) - 1e-9;
  double hi = (e[0] < e[1] ? e[1] : e[0]) + 1e-9;
  return (v[0] > lo && v[0] < hi && v[1] > lo && v[1] < hi) ? 1 : 0;
}
