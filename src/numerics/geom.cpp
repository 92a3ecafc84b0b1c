// Points, lines, segments and planes.
#include "numerics/geom.h"

#include <cmath>

#include "numerics/dmat.h"
#include "numerics/linsys.h"
#include "numerics/numhelp.h"
#include "numerics/vec.h"
#include "numerics/vecsmall.h"

namespace {

// Measures and intersects points, lines, segments, polylines and planes held as plain arrays of
// doubles. Segment and polyline distances rest on closest_point_on_segment, whose result codes 1,
// 2 and 3 steer the polyline search, while the segment pair query first asks the line solver for
// the two parameters and then clamps them. Points fixed by three planes are found through the 3x3
// solver in linsys.cpp. Squared forms do the work and the plain distances take their root. Nothing
// is kept between calls, and failures come back as the statuses below.
const int kZeroLength = 3;
const int kNotFound = 4;
const int kParallel = 18;
const int kError = 100;
// Far finer than the 1e-4 of solve_lin_sys_1rhs_default, because the plane normals here may be
// short or nearly parallel. Two unit normals 1e-5 apart give a cross product of length about 1e-5,
// which the default would reject as singular.
const double kPlanePivotTol = 1e-12;  // pivot tolerance of the plane intersections

void copy2(const double *src, double *dst) {
  dst[0] = src[0];
  dst[1] = src[1];
}

}  // namespace

// ---- tests ----

int directions_perpendicular(const double *a, const double *b) {
  double ua[3], ub[3];
  normalize_vector(a, ua);
  normalize_vector(b, ub);
  return std::fabs(dot_product(ua, ub)) < 1e-9 ? 1 : 0;
}

int directions_perpendicular_checked(const double *a, const double *b) {
  if (vector_length(a) < 1e-9 || vector_length(b) < 1e-9) return 0;
  return directions_perpendicular(a, b);
}

// The inner fabs folds opposite directions onto equal ones. Since 1 - cos(x) is about x*x/2, the
// 1e-9 limit admits angles up to roughly 4.5e-5 radians, which is much looser than the same number
// in the perpendicular test.
int directions_parallel_either(const double *a, const double *b) {
  double ua[3], ub[3];
  normalize_vector(a, ua);
  normalize_vector(b, ub);
  return std::fabs(std::fabs(dot_product(ua, ub)) - 1.0) < 1e-9 ? 1 : 0;
}

// Without the inner fabs of directions_parallel_either, opposite vectors give a product of -1 and
// fail.
int directions_same(const double *a, const double *b) {
  double ua[3], ub[3];
  normalize_vector(a, ua);
  normalize_vector(b, ub);
  return std::fabs(dot_product(ua, ub) - 1.0) < 1e-9 ? 1 : 0;
}

int lines_coincide(const double *p, const double *u, const double *q, const double *v) {
  if (isvecpar(u, v) == 0) return 0;
  // Once the directions agree, one point of the second line is enough to place the whole line, so
  // measuring q alone settles it.
  double d;
  distance_point_line(u, p, q, &d);
  return d < 0.0001 ? 1 : 0;
}

int lines_coplanar(const double *p, const double *u, const double *q, const double *v,
                   double tol) {
  if (isvecpar(u, v) != 0) return 1;
  double n[3], w[3];
  cross_product(u, v, n);
  subtract_vectors(q, p, w);
  // The product is the gap between the lines times |u x v|, as neither vector is normalised. The
  // meaning of tol therefore grows with the lengths of u and v: doubling u doubles the value that
  // is compared.
  return std::fabs(dot_product(n, w)) < tol ? 1 : 0;
}

// ---- measures and nearest points ----

double polyline_length(const double *points, int count) {
  double len = 0.0;
  for (int i = 1; i < count; i++) len += distance_3d(points + 3 * (i - 1), points + 3 * i);
  return len;
}

int nearest_point_index(const double *p, const double *points, int count) {
  int best = -1;
  double best_d = 0.0;
  for (int i = 0; i < count; i++) {
    double d = squared_distance(p, points + 3 * i);
    if (best < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

int distance_point_line(const double *u, const double *p, const double *q, double *out) {
  double w[3];
  subtract_vectors(q, p, w);
  // The limit is on the squared length, so 1e-18 stands for a direction of length 1e-9. It also
  // keeps the division by |u| below away from zero.
  if (dot_product(u, u) < 1e-18) {
    *out = vector_length(w);
    return kZeroLength;
  }
  double c[3];
  // |u x w| is the area of the parallelogram on u and w; dividing it by the base |u| leaves its
  // height, the distance sought.
  cross_product(u, w, c);
  *out = vector_length(c) / vector_length(u);
  return 0;
}

int distance_point_line_2d(const double *q, const double *p, double *u, double *out) {
  // The caller's u is overwritten with the unit vector, which lets the cross product below be the
  // distance without a division. On failure out is not written.
  int rc = normalize_vector_2d(u, u);
  if (rc != 0) return rc;
  double w[2] = {q[0] - p[0], q[1] - p[1]};
  *out = std::fabs(cross_2d(u, w));
  return 0;
}

// Projects q - a onto d = b - a and compares the unscaled product s with dd = |d|^2, so the
// division happens just when the point lies between the ends or the line is infinite. With a =
// (0,0,0), b = (4,0,0) and q = (1,3,0), s = 4 and dd = 16, so t = 0.25 and out = (1,0,0). The
// result code is part of the contract, as squared_distance_point_polyline relies on it.
int closest_point_on_segment(const double *q, const double *a, const double *b, int infinite,
                             double *out, double *t) {
  double d[3], w[3];
  subtract_vectors(b, a, d);
  subtract_vectors(q, a, w);
  double s = dot_product(d, w);
  double dd = dot_product(d, d);
  // A segment shorter than 1e-9 falls through to a with code 1 even when infinite is set, because
  // it has no usable direction.
  if ((infinite || s > 0.0) && dd >= 1e-18) {
    if (!infinite && s >= dd) {
      copy_vector3(b, out);
      if (t) *t = 1.0;
      return 2;
    }
    double tt = s / dd;
    linear_combination(1.0, a, tt, d, out);
    if (t) *t = tt;
    return 3;
  }
  copy_vector3(a, out);
  if (t) *t = 0.0;
  return 1;
}

double squared_distance_point_segment(const double *q, const double *a, const double *b,
                                      double *out, double *t) {
  closest_point_on_segment(q, a, b, 0, out, t);
  return squared_distance(q, out);
}

double squared_distance_point_segment_no_t(const double *q, const double *a, const double *b,
                                           double *out) {
  return squared_distance_point_segment(q, a, b, out, nullptr);
}

double distance_point_segment(const double *q, const double *a, const double *b, double *out) {
  return std::sqrt(squared_distance_point_segment(q, a, b, out, nullptr));
}

// The returned value is squared; distance_point_segment_2d takes the root. The clamping is that of
// the 3-D version, without the parameter and the infinite mode.
double closest_point_on_segment_2d(const double *q, const double *a, const double *b,
                                   double *out) {
  double d[2] = {b[0] - a[0], b[1] - a[1]};
  double w[2] = {q[0] - a[0], q[1] - a[1]};
  double s = dot_product_2d(d, w);
  double dd = dot_product_2d(d, d);
  if (s > 0.0 && dd >= 1e-18) {
    if (s >= dd) {
      copy2(b, out);
    } else {
      double tt = s / dd;
      out[0] = a[0] + tt * d[0];
      out[1] = a[1] + tt * d[1];
    }
  } else {
    copy2(a, out);
  }
  return squared_distance_2d(q, out);
}

double distance_point_segment_2d(const double *q, const double *a, const double *b,
                                 double *out) {
  return std::sqrt(closest_point_on_segment_2d(q, a, b, out));
}

// Walks the segments once, keeping the best candidate as a 1-based index so that 0 can mean none.
// With fewer than two points the loop does not run, and the outputs are segment -1, t 0 and
// distance 0, so a caller has to look at segment to tell this from a point on the polyline.
double squared_distance_point_polyline(const double *q, const double *points, int count,
                                       int extend, int *segment, double *t) {
  int best = 0, best_result = 0;
  double best_d = 0.0, best_t = 0.0;
  int prev_result = 0;
  double c[3];
  for (int i = 1; i < count; i++) {
    double ti;
    int r = closest_point_on_segment(q, points + 3 * (i - 1), points + 3 * i, 0, c, &ti);
    // An inner vertex is weighed once, as the start of a segment whose predecessor ended at code
    // 2. If the predecessor gave 3 or 1, it already has a point at least as near as the shared
    // vertex. A code 2 before the last segment can wait, since the next segment begins at that
    // same vertex and can do no worse.
    bool consider = r == 3 || (r == 1 && (i == 1 || prev_result == 2)) ||
                    (r == 2 && i == count - 1);
    if (consider) {
      double d = squared_distance(q, c);
      if (best == 0 || d < best_d) {
        best = i;
        best_result = r;
        best_d = d;
        best_t = ti;
      }
    }
    prev_result = r;
  }
  // Just the two free ends are extended, never an inner vertex. For a first segment from (0,0,0)
  // to (2,0,0) and q = (-1,1,0), the clamped squared distance is 2; on the infinite line it
  // becomes 1 with t = -0.5. With extend set, t can thus lie outside 0 to 1.
  if (extend && best != 0 &&
      ((best == 1 && best_result == 1) || (best == count - 1 && best_result == 2))) {
    closest_point_on_segment(q, points + 3 * (best - 1), points + 3 * best, 1, c, &best_t);
    best_d = squared_distance(q, c);
  }
  if (segment) *segment = best - 1;
  if (t) *t = best_t;
  return best_d;
}

// Minimises over the two parameters by cases: a segment of almost no length is treated as a point,
// skew or crossing lines use the unclamped line solution and then clamp, and parallel lines are
// compared as intervals along b. Results are gathered in locals and handed out at the end, so null
// outputs need no care inside the branches.
double squared_distance_segments(const double *a0, const double *a1, const double *b0,
                                 const double *b1, double *ta, double *tb, double *pa,
                                 double *pb, int *parallel) {
  double PA[3], PB[3], TA = 0.0, TB = 0.0;
  int par = 0;
  double da[3], db[3];
  subtract_vectors(a1, a0, da);
  subtract_vectors(b1, b0, db);
  double la = vector_length(da), lb = vector_length(db);
  if (la < 1e-9) {
    // Below 1e-9 the direction would be unreliable, so the midpoint stands in for the segment,
    // with parameter 0.5. If b is just as short, the point query copes with it by returning b0.
    linear_combination(0.5, a0, 0.5, a1, PA);
    TA = 0.5;
    squared_distance_point_segment(PA, b0, b1, PB, &TB);
  } else if (lb < 1e-9) {
    linear_combination(0.5, b0, 0.5, b1, PB);
    TB = 0.5;
    squared_distance_point_segment(PB, a0, a1, PA, &TA);
  } else {
    double line_a[6], line_b[6];
    copy_vector3(a0, line_a);
    // Unit directions are required by line_closest_params, whose equations take u.u and v.v as 1.
    // They also make sa and sb lengths, which is why they are compared with la and lb and divided
    // by them for the 0 to 1 parameters.
    scale_vector(1.0 / la, da, line_a + 3);
    copy_vector3(b0, line_b);
    scale_vector(1.0 / lb, db, line_b + 3);
    const double *ua = line_a + 3, *ub = line_b + 3;
    double sa = 0.0, sb = 0.0;
    par = line_closest_params(line_a, line_b, &sa, &sb) != 0;
    if (!par) {
      bool in_a = sa > 1e-9 && sa < la - 1e-9;
      bool in_b = sb > 1e-9 && sb < lb - 1e-9;
      // These ends matter when the parameter falls outside its segment; the half-way test then
      // picks the end on that side, for instance sa = -3 gives a0 and sa = la + 3 gives a1.
      const double *end_a = sa / la >= 0.5 ? a1 : a0;
      const double *end_b = sb / lb >= 0.5 ? b1 : b0;
      double t_end_a = end_a == a1 ? 1.0 : 0.0;
      double t_end_b = end_b == b1 ? 1.0 : 0.0;
      if (in_a && in_b) {
        linear_combination(1.0, a0, sa, ua, PA);
        linear_combination(1.0, b0, sb, ub, PB);
        TA = sa / la;
        TB = sb / lb;
      } else if (in_a) {
        copy_vector3(end_b, PB);
        TB = t_end_b;
        // The minimum lies at the chosen end of b, but its foot on a differs from sa, so the point
        // has to be projected again.
        squared_distance_point_segment(PB, a0, a1, PA, &TA);
      } else if (in_b) {
        copy_vector3(end_a, PA);
        TA = t_end_a;
        squared_distance_point_segment(PA, b0, b1, PB, &TB);
      } else {
        // With both parameters outside, the minimum is at one of the two chosen ends, but which
        // one is not known in advance. Each is projected onto the other segment and the shorter
        // distance wins.
        double qb[3], qa[3], tqb, tqa;
        double d1 = squared_distance_point_segment(end_a, b0, b1, qb, &tqb);
        double d2 = squared_distance_point_segment(end_b, a0, a1, qa, &tqa);
        if (d1 <= d2) {
          copy_vector3(end_a, PA);
          TA = t_end_a;
          copy_vector3(qb, PB);
          TB = tqb;
        } else {
          copy_vector3(qa, PA);
          TA = tqa;
          copy_vector3(end_b, PB);
          TB = t_end_b;
        }
      }
    } else {
      double w[3];
      // Places the ends of a along b, with b0 at 0 and b1 at lb. Sorting them into lo and hi
      // covers segments that run in opposite directions.
      double e0 = dot_product(subtract_vectors(a0, b0, w), ub);
      double e1 = dot_product(subtract_vectors(a1, b0, w), ub);
      bool lo_is_a0 = e0 <= e1;
      double lo = lo_is_a0 ? e0 : e1, hi = lo_is_a0 ? e1 : e0;
      const double *lo_end = lo_is_a0 ? a0 : a1;
      const double *hi_end = lo_is_a0 ? a1 : a0;
      if (lo <= lb - 1e-9) {
        if (hi < 1e-9) {
          copy_vector3(hi_end, PA);
          TA = hi_end == a1 ? 1.0 : 0.0;
          copy_vector3(b0, PB);
          TB = 0.0;
        } else {
          // Where the intervals overlap, many pairs are equally near, and the middle of the
          // overlap is taken. With lo = 2, hi = 6 and lb = 4 the overlap is 2 to 4, so m = 3, TB =
          // 0.75 and f = (3 - 2) / 4 = 0.25. TA is f, or 0.75 if a runs against b.
          double m = ((lo > 0.0 ? lo : 0.0) + (hi < lb ? hi : lb)) / 2.0;
          linear_combination(1.0, b0, m, ub, PB);
          TB = m / lb;
          double f = (m - lo) / la;  // fraction of a from its lo end
          double dir[3];
          subtract_vectors(hi_end, lo_end, dir);
          linear_combination(1.0, lo_end, f, dir, PA);
          TA = lo_is_a0 ? f : 1.0 - f;
        }
      } else {
        copy_vector3(lo_end, PA);
        TA = lo_is_a0 ? 0.0 : 1.0;
        copy_vector3(b1, PB);
        TB = 1.0;
      }
    }
  }
  if (ta) *ta = TA;
  if (tb) *tb = TB;
  if (pa) copy_vector3(PA, pa);
  if (pb) copy_vector3(PB, pb);
  if (parallel) *parallel = par;
  return squared_distance(PA, PB);
}

double distance_segments(const double *a0, const double *a1, const double *b0,
                         const double *b1, double *ta, double *tb, double *pa, double *pb,
                         int *parallel) {
  return std::sqrt(squared_distance_segments(a0, a1, b0, b1, ta, tb, pa, pb, parallel));
}

// Skew lines are measured along their common normal. When u x v is too short to normalise, the
// part of p - q along u is removed by Pythagoras instead.
double distance_lines(const double *p, const double *u, const double *q, const double *v) {
  double n[3], d[3];
  cross_product(u, v, n);
  subtract_vectors(p, q, d);
  if (normalize_vector(n, n) == 0) return std::fabs(dot_product(n, d));
  double uh[3];
  normalize_vector(u, uh);
  double du = dot_product(d, uh);
  double e = dot_product(d, d) - du * du;
  // Lines that nearly touch can leave e slightly below zero through rounding, and a root of that
  // would be NaN. This band is wider than the one safe_sqrt forgives.
  if (e > -1e-9 && e < 0.0) e = 0.0;
  return safe_sqrt(e);
}

void signed_distance_lines(const double *u, const double *p, const double *v, const double *q,
                           double *out) {
  double n[3], w[3];
  cross_product(u, v, n);
  subtract_vectors(q, p, w);
  if (normalize_vector(n, n) == 0) {
    *out = dot_product(w, n);
    return;
  }
  double uh[3], c[3];
  normalize_vector(u, uh);
  cross_product(uh, w, c);
  *out = vector_length(c);
}

// Intersects three planes: two hold the first line, with normals n and a, and the third holds the
// second line together with the common normal n. For p at the origin, u along x, v along y and q =
// (2,0,5), they read z = 0, -y = 0 and x = 2, giving (2,0,0).
int closest_point_line_to_line(const double *p, const double *u, const double *q,
                               const double *v, double *out) {
  double c[3], n[3], a[3], b[3];
  cross_product(u, v, c);
  if (normalize_vector(c, n) != 0) return kParallel;
  cross_product(u, n, c);
  if (normalize_vector(c, a) != 0) return kParallel;
  cross_product(v, n, c);
  if (normalize_vector(c, b) != 0) return kParallel;
  double M[9] = {n[0], n[1], n[2], a[0], a[1], a[2], b[0], b[1], b[2]};
  double r[3] = {dot_product(n, p), dot_product(a, p), dot_product(b, q)};
  if (solve_lin_sys_1rhs_default(3, M, r) != 0) return kNotFound;
  copy_vector3(r, out);
  return 0;
}

// Pairs each end of a with the nearer end of b, then demands that the pairs use different ends.
// The order of the pairing gives the direction.
int segments_coincide(const double *const *a, const double *const *b, double tol) {
  double D[2][2];
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) D[i][j] = squared_distance(a[i], b[j]);
  double T = tol * tol;
  int match[2];
  for (int i = 0; i < 2; i++) {
    // The 1e-9 favours equal indices on near ties, so equally distant ends are read as the same
    // direction.
    match[i] = D[i][1 - i] + 1e-9 > D[i][i] ? i : 1 - i;
    if (D[i][match[i]] > T) return 0;
  }
  // Both ends chose the same end of b, which happens when a segment is short beside tol. If one of
  // them can also reach the other end, it is moved there; if both can, the pairing says nothing
  // and the directions decide below.
  if (match[0] == match[1]) {
    int other = 1 - match[0];
    bool can0 = D[0][other] < T, can1 = D[1][other] < T;
    if (!can0 && !can1) return 0;
    if (can0 != can1) match[can0 ? 0 : 1] = other;
  }
  if (match[0] != match[1]) return match[0] == 0 ? 1 : -1;
  double da[3], db[3];
  subtract_vectors(a[1], a[0], da);
  subtract_vectors(b[1], b[0], db);
  if (normalize_vector(da, da) != 0 || normalize_vector(db, db) != 0) return 0;
  return dot_product(da, db) > 0.0 ? 1 : -1;
}

// ---- projections, planes and offsets ----

double *project_point_to_plane(const double *q, const double *n, const double *o, double *out) {
  double w[3];
  subtract_vectors(q, o, w);
  double d = dot_product(w, n);
  return linear_combination(1.0, q, -d, n, out);
}

void project_point_to_plane_inplace(const double *o, const double *n, double *q) {
  // Input and output are the same array, so this relies on linear_combination accepting that; the
  // distance d has been computed before q is overwritten.
  project_point_to_plane(q, n, o, q);
}

void project_point_to_frame_xy(const double *q, const double *frame, double *world,
                               double *local) {
  double z[3], origin[3], proj[3];
  get_matrix4x3_axes(frame, nullptr, nullptr, z, origin);
  // The projection needs a unit normal; a scaled frame has a longer z axis.
  normalize_vector(z, z);
  project_point_to_plane(q, z, origin, proj);
  if (world) copy_vector3(proj, world);
  if (local) {
    // The inverse is for frames of rotation, shift and uniform scale. As proj lies in the plane
    // through the frame's origin, its local z is 0 but for rounding.
    double inv[12];
    invert_similarity_matrix4x3(frame, inv);
    point_x_matrix4x3(inv, proj, local);
  }
}

// Adds a third plane through o, perpendicular to the line where the other two meet, so the common
// point is the foot of o on that line. Parallel normals make nc vanish, the solver finds no pivot,
// and out stays as it was.
int plane_pair_point_nearest(const double *o, const double *na, const double *p1,
                             const double *nb, const double *p2, double *out) {
  double nc[3];
  cross_product(na, nb, nc);
  double M[9] = {na[0], na[1], na[2], nb[0], nb[1], nb[2], nc[0], nc[1], nc[2]};
  double r[3] = {dot_product(p1, na), dot_product(p2, nb), dot_product(nc, o)};
  int rc = solve_lin_sys_1rhs(3, M, r, kPlanePivotTol);
  if (rc == 0) copy_vector3(r, out);
  return rc;
}

int three_planes_point(const double *na, const double *p1, const double *nb, const double *p2,
                       const double *nc, const double *p3, double *out) {
  double M[9] = {na[0], na[1], na[2], nb[0], nb[1], nb[2], nc[0], nc[1], nc[2]};
  double r[3] = {dot_product(p1, na), dot_product(p2, nb), dot_product(p3, nc)};
  int rc = solve_lin_sys_1rhs(3, M, r, kPlanePivotTol);
  if (rc == 0) copy_vector3(r, out);
  return rc;
}

// The entries are read into locals first, so out may be m itself. For (2,0,6,0,4,8), which maps x
// to 2x + 6 and y to 4y + 8, det is 8 and the result is (0.5,0,-3,0,0.25,-2).
int invert_affine_2d(const double *m, double *out) {
  if (!m) {
    const double id[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    for (int i = 0; i < 6; i++) out[i] = id[i];
    return 0;
  }
  double a = m[0], b = m[1], tx = m[2], c = m[3], d = m[4], ty = m[5];
  double det = a * d - b * c;
  if (std::fabs(det) < 1e-9) return kError;
  out[0] = d / det;
  out[1] = -b / det;
  out[2] = -(d * tx - b * ty) / det;
  out[3] = -c / det;
  out[4] = a / det;
  out[5] = -(a * ty - c * tx) / det;
  return 0;
}

void offset_point(const double *src, double t, const double *dir, double *out) {
  linear_combination(1.0, src, t, dir, out);
}

void offset_point_or_y(double flag, const double *dir, double t, const double *src, double *out) {
  if (flag != 0.0) {
    offset_point(src, t, dir, out);
    return;
  }
  copy_vector3(src, out);
  out[1] += t;
}

void offset_point_or_x(double flag, const double *dir, double t, const double *src, double *out) {
  if (flag != 0.0) {
    offset_point(src, t, dir, out);
    return;
  }
  copy_vector3(src, out);
  out[0] += t;
}

// The length expected of st depends on flag: two values are read when it is non-zero, three when
// it is zero.
void plane_point_from_2d(const double *st, double flag, const double *u, const double *v,
                         double *out) {
  if (flag != 0.0)
    linear_combination(st[0], u, st[1], v, out);
  else
    copy_vector3(st, out);
}

// Undoes plane_point_from_2d when u and v are perpendicular unit vectors in the xy plane. With a
// non-zero flag out[2] is not written.
void plane_point_to_2d(const double *q, double flag, const double *u, const double *v,
                       double *out) {
  if (flag == 0.0) {
    copy_vector3(q, out);
    return;
  }
  // Both products are taken before out is written, so out may be q.
  double x = dot_product_2d(u, q), y = dot_product_2d(v, q);
  out[0] = x;
  out[1] = y;
}
