// Circles, cylinders and cylindrical coordinates.
#include "numerics/cylinder.h"

#include <cmath>
#include <cstring>

#include "numerics/angle.h"
#include "numerics/dmat.h"
#include "numerics/geom.h"
#include "numerics/numhelp.h"
#include "numerics/rot.h"
#include "numerics/tol.h"
#include "numerics/vec.h"

namespace {

// Computes tangent points of circles and line hits on cylinders, and converts points and
// derivatives between world and cylindrical coordinates (radius, angle, height). Both tangent
// routines first bring one centre into the plane of the other input, then build their points with
// circle_point_at_angle. The forward conversions take a frame that maps local to world, while the
// routines taking a matrix m expect world to local. Those pass their local vectors to
// cylindrical_derivs_from_local, which handles the axis, where the angle is undefined.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// At or below this radius the angle and its rate are not derived from the position, since that
// would divide by almost zero.
constexpr double kOnAxis = 1e-9;
constexpr double kReduceBeyond = 314.159;

}  // namespace

// dir should be a unit vector perpendicular to axis, otherwise the start point is not on the
// circle. A sign of -1 starts on the side opposite to dir.
void circle_point_at_angle(const double *centre, const double *axis, double radius, double angle,
                           const double *dir, double sign, double *out) {
  double start[3];
  for (int i = 0; i < 3; ++i) start[i] = centre[i] + sign * radius * dir[i];
  rotate_point_about_axis(centre, axis, angle, start, out);
}

// Returns the number of tangent points, 0 to 2, so out needs room for six doubles.
int circle_tangent_points(const double *p, double *centre, const double *axis, double radius,
                          double tol, double *out) {
  if (radius <= tol) return 0;
  // Overwrites the caller's centre, so that the rest is a plane problem in the plane through p.
  project_point_to_plane_inplace(p, axis, centre);
  double v[3];
  subtract_vectors(centre, p, v);
  const double d = vector_length(v);
  // No tangent exists from a point inside the circle; a point on it within tol is its own tangent
  // point.
  if (radius - tol > d) return 0;
  if (std::fabs(d - radius) <= tol) {
    copy_vector3(p, out);
    return 1;
  }
  double unit[3];
  normalize_vector(v, unit);
  // The radius meets the tangent at a right angle, so cos theta = radius / d: radius 1 at distance
  // 2 gives 60 degrees. unit points from p to the centre, hence the sign -1 to start on the side
  // facing p.
  const double theta = std::acos(radius / d);
  circle_point_at_angle(centre, axis, radius, theta, unit, -1, out);
  circle_point_at_angle(centre, axis, radius, -theta, unit, -1, out + 3);
  return 2;
}

// Entry i of pts1 and entry i of pts2 are the two ends of one tangent. Up to four pairs are
// written, so each array needs twelve doubles. c2 is moved into the plane of c1 in the caller's
// record.
int circle_common_tangents(const double *c1, const double *axis1, double r1, double *c2,
                           const double *axis2, double r2, double *pts1, double *pts2) {
  project_point_to_plane_inplace(c1, axis2, c2);
  double v[3], unit[3];
  subtract_vectors(c2, c1, v);
  const double d = vector_length(v);
  if (isvecpar(axis1, axis2) == 0 || d < 1e-9 || r1 == 0.0 || r2 == 0.0) return 0;
  normalize_vector(v, unit);
  const double g = r1 - r2;
  // One circle lies strictly inside the other, so there is no common tangent.
  if (std::fabs(g) > d) return 0;
  // 1 touching inside, 2 intersecting, 3 touching outside, 4 apart.
  int kind;
  // Touching is decided by exact comparison; circles that nearly touch fall into a neighbouring
  // case.
  if (std::fabs(g) == d)
    kind = 1;
  else if (d < r1 + r2)
    kind = 2;
  else if (d == r1 + r2)
    kind = 3;
  else
    kind = 4;
  int count = 0;
  if (kind >= 2) {
    // Outer tangents have parallel radii at both ends, with cos theta = (r1 - r2) / d. Radii 3 and
    // 1 at distance 4 give 60 degrees on both circles. For c2 the start is on the opposite side,
    // so turning by theta - pi reaches the same direction.
    double theta = std::acos(std::fabs(g) / d);
    if (r1 < r2) theta = kPi - theta;
    circle_point_at_angle(c1, axis1, r1, theta, unit, 1, pts1 + 3 * count);
    circle_point_at_angle(c2, axis1, r2, theta - kPi, unit, -1, pts2 + 3 * count++);
    circle_point_at_angle(c1, axis1, r1, -theta, unit, 1, pts1 + 3 * count);
    circle_point_at_angle(c2, axis1, r2, kPi - theta, unit, -1, pts2 + 3 * count++);
  }
  if (kind == 4) {
    // Inner tangents cross the centre line at distance e from c1. Radii 1 and 1 at distance 4 give
    // e = 2 and theta = 60 degrees.
    const double e = r1 * d / (r1 + r2);
    const double theta = std::acos(r1 / e);
    circle_point_at_angle(c1, axis1, r1, theta, unit, 1, pts1 + 3 * count);
    circle_point_at_angle(c2, axis1, r2, theta, unit, -1, pts2 + 3 * count++);
    circle_point_at_angle(c1, axis1, r1, -theta, unit, 1, pts1 + 3 * count);
    circle_point_at_angle(c2, axis1, r2, -theta, unit, -1, pts2 + 3 * count++);
  }
  if (kind == 1 || kind == 3) {
    double touch[3];
    // When touching inside, the contact lies on the far side of the smaller circle, so it is
    // measured from the centre of the larger one.
    if (r1 > r2 || kind == 3)
      linear_combination(1.0, c1, r1, unit, touch);
    else
      linear_combination(1.0, c2, -r2, unit, touch);
    copy_vector3(touch, pts1 + 3 * count);
    copy_vector3(touch, pts2 + 3 * count++);
  }
  return count;
}

// The result is the kind reported by the quadratic solver, not a count: 3 comes with one root in
// t[0], while 1 stores its root twice.
int line_cylinder_intersection(const double *p, const double *u, const double *c, const double *a,
                               double radius, double tol, double *t) {
  double ua[3];
  const double ulen = vector_length(u);
  if (normalize_vector(a, ua) != 0 || ulen < 1e-9) return 0;
  double w[3];
  subtract_vectors(p, c, w);
  const double uax = dot_product(u, ua), wax = dot_product(w, ua);
  // Subtracting the axial parts leaves the motion perpendicular to the axis, which turns the
  // cylinder into a circle problem in t.
  const double A = dot_product(u, u) - uax * uax;
  const double B = 2 * (dot_product(w, u) - uax * wax);
  const double C = dot_product(w, w) - wax * wax - radius * radius;
  double roots[2] = {0, 0};
  int kind = 0;
  // Dividing by the length of u turns the distance tolerance into a parameter tolerance.
  solve_quadratic_tol(A, B, C, tol / ulen, roots, &kind);
  switch (kind) {
    case 1:
      t[0] = t[1] = roots[0];
      return 1;
    case 2:
      t[0] = roots[0];
      t[1] = roots[1];
      return 2;
    case 3:
      t[0] = roots[0];
      return 3;
    case 5:
      return 5;
    default:
      return 0;
  }
}

void cylindrical_to_world(const double *frame, const double *cyl, const double *dcyl,
                          double *point, double *dpoint) {
  double theta = cyl[1];
  // Brings large angles back to one period before the sine and cosine are taken.
  if (theta >= kReduceBeyond || theta <= -kReduceBeyond) adjust_mod_period_2pi(0.0, &theta);
  const double local[3] = {cyl[0] * std::cos(theta), cyl[0] * std::sin(theta), cyl[2]};
  double world[3];
  point_x_matrix4x3(frame, local, world);
  if (point) copy_vector3(world, point);
  if (dcyl && dpoint) {
    // dpoint is the difference of two converted points, not a linearised derivative. Radius 1,
    // angle 0 and a step of pi/2 give (-1, 1, 0) in local axes. The inner call passes no dcyl,
    // which ends the recursion.
    const double moved[3] = {cyl[0] + dcyl[0], cyl[1] + dcyl[1], cyl[2] + dcyl[2]};
    double other[3];
    cylindrical_to_world(frame, moved, nullptr, other, nullptr);
    subtract_vectors(other, world, dpoint);
  }
}

void world_to_cylindrical(const double *frame, const double *p, const double *dp, double *cyl,
                          double *dcyl) {
  double X[3], Y[3], Z[3], O[3], d[3];
  get_matrix4x3_axes(frame, X, Y, Z, O);
  subtract_vectors(p, O, d);
  // Dot products replace an inverse matrix, so the frame axes must be orthonormal.
  const double x = dot_product(X, d), y = dot_product(Y, d);
  const double here[3] = {std::sqrt(x * x + y * y), std::atan2(y, x), dot_product(Z, d)};
  if (cyl) copy_vector3(here, cyl);
  if (dp && dcyl) {
    double q[3], there[3];
    // As in the forward direction, dcyl is a finite difference, taken by converting p + dp as
    // well.
    add_vectors(p, dp, q);
    world_to_cylindrical(frame, q, nullptr, there, nullptr);
    subtract_vectors(there, here, dcyl);
  }
}

void cylindrical_to_world_axes(const double *frame, const double *cyl, double *out) {
  double X[3], Y[3], Z[3], O[3];
  get_matrix4x3_axes(frame, X, Y, Z, O);
  const double a = cyl[0] * std::cos(cyl[1]), b = cyl[0] * std::sin(cyl[1]);
  for (int i = 0; i < 3; ++i) out[i] = a * X[i] + b * Y[i] + cyl[2] * Z[i] + O[i];
}

void cylindrical_to_world_derivs(const double *frame, const double *cyl, const double *d1,
                                 const double *d2, double *point, double *dpoint,
                                 double *d2point) {
  cylindrical_to_world(frame, cyl, nullptr, point, nullptr);
  const double zero[3] = {0, 0, 0};
  // A missing derivative counts as zero.
  const double *a = d1 ? d1 : zero, *b = d2 ? d2 : zero;
  const double r = cyl[0], c = std::cos(cyl[1]), s = std::sin(cyl[1]);
  const double r1 = a[0], t1 = a[1], r2 = b[0], t2 = b[1];
  if (dpoint) {
    // Product rule on (r cos, r sin): radius 2, angle 0 and angular rate 1 give (0, 2, 0).
    const double local[3] = {c * r1 - r * s * t1, s * r1 + r * c * t1, a[2]};
    direction_x_matrix4x3(frame, local, dpoint);
  }
  if (d2point) {
    // The second derivative adds the cross terms 2 r1 t1 and the inward term r t1 squared. The
    // same example with no other rates gives (-2, 0, 0).
    const double local[3] = {c * r2 - 2 * s * r1 * t1 - r * c * t1 * t1 - r * s * t2,
                             s * r2 + 2 * c * r1 * t1 - r * s * t1 * t1 + r * c * t2, b[2]};
    direction_x_matrix4x3(frame, local, d2point);
  }
}

// Converts a local point, two first derivatives and their mixed derivative. With given set, cyl
// already holds the point; with continuity set, its angle steers the choice of period. given1 and
// given2 make c1 and c2 inputs, while the keep flags preserve their angular part on the axis. P,
// D1, D2, D12 and the output pointers may be null.
void cylindrical_derivs_from_local(const double *P, const double *D1, const double *D2,
                                   const double *D12, int axis1, int axis2, double *cyl,
                                   int continuity, int given, double *c1, int keep1, int given1,
                                   double *c2, int keep2, int given2, double *c12, int keep12) {
  double point[3] = {0, 0, 0};
  if (cyl) copy_vector3(cyl, point);
  const double theta_in = point[1];
  if (P == nullptr || given) {
    if (!(given || continuity)) point[0] = point[1] = point[2] = 0.0;
  } else {
    const double r = std::sqrt(P[0] * P[0] + P[1] * P[1]);
    double theta;
    if (r > kOnAxis) {
      theta = std::atan2(P[1], P[0]);
      // Shifts by whole turns towards the incoming angle: 0.5 with a previous 7 becomes about
      // 6.783.
      if (continuity) theta -= round_to_int((theta - theta_in) / kTwoPi) * kTwoPi;
    } else {
      theta = continuity ? theta_in : 0.0;
    }
    point[0] = r;
    point[1] = theta;
    point[2] = P[2];
  }
  if (cyl) copy_vector3(point, cyl);

  const double r = point[0], c = std::cos(point[1]), s = std::sin(point[1]);
  // Without P the Cartesian position is rebuilt from the cylindrical one, since the mixed
  // derivative needs it.
  const double x = P ? P[0] : r * c, y = P ? P[1] : r * s;
  const double zero[3] = {0, 0, 0};
  const double *E1 = D1 ? D1 : zero, *E2 = D2 ? D2 : zero, *E12 = D12 ? D12 : zero;

  // First derivatives; the other derivative lends its direction on the axis.
  double rate[2][3] = {{0, 0, 0}, {0, 0, 0}};
  const double *D[2] = {D1, D2};
  double *out[2] = {c1, c2};
  const int keep[2] = {keep1, keep2}, given_d[2] = {given1, given2}, axis[2] = {axis1, axis2};
  for (int i = 0; i < 2; ++i) {
    if (given_d[i] && out[i]) {
      copy_vector3(out[i], rate[i]);
      continue;
    }
    // A missing derivative keeps a zero rate for the later terms and leaves its output unwritten.
    if (!D[i]) continue;
    const double *d = D[i], *o = i == 0 ? E2 : E1;
    // Splits the vector into a radial and a tangential part; the latter over r is the angular
    // rate. At radius 2 and angle 0, (0, 4, 0) gives 2.
    rate[i][0] = c * d[0] + s * d[1];
    rate[i][2] = d[2];
    if (r > kOnAxis) {
      rate[i][1] = (c * d[1] - s * d[0]) / r;
    } else if (keep[i] == 1 && out[i]) {
      rate[i][1] = out[i][1];
    } else {
      const double q = c * o[0] + s * o[1];
      const bool parallel = std::fabs(d[0] * o[1] - d[1] * o[0]) < 1e-9;
      // On the axis the rate is taken as the tangential part of the mixed derivative over the
      // radial part of the other derivative. This needs the axis flag, parallel xy parts and a q
      // clearly different from zero; otherwise the rate is 0.
      rate[i][1] = axis[i] && parallel && std::fabs(q) > 1e-9 ? (c * E12[1] - s * E12[0]) / q : 0.0;
    }
    if (out[i]) copy_vector3(rate[i], out[i]);
  }
  if (!c12) return;

  const double r1 = rate[0][0], r2 = rate[1][0], t2 = rate[1][1];
  double rr, tt;
  if (r > kOnAxis) {
    // Quotient rule applied to r1 = (x*E1[0] + y*E1[1]) / r.
    rr = (r * (x * E12[0] + y * E12[1] + E1[0] * E2[0] + E1[1] * E2[1]) -
          r2 * (x * E1[0] + y * E1[1])) /
         (r * r);
    // The angular rate can be solved from x, dividing by r*s, or from y, dividing by r*c. Taking
    // the larger of sine and cosine keeps its square at 0.5 or more.
    if (std::fabs(c) <= std::fabs(s))
      tt = (((c * rr - s * t2 * r1) - E12[0]) * r * s - (r * c * t2 + r2 * s) * (c * r1 - E1[0])) /
           (r * r * s * s);
    else
      tt = (((E12[1] - c * t2 * r1) - s * rr) * r * c - (r2 * c - r * s * t2) * (E1[1] - s * r1)) /
           (r * r * c * c);
  } else {
    // At radius zero r1 equals E1[1] / s or E1[0] / c; differentiating the one with the larger
    // divisor gives rr.
    if (std::fabs(c) <= std::fabs(s))
      rr = (s * E12[1] - c * E1[1] * t2) / (s * s);
    else
      rr = (s * E1[0] * t2 + c * E12[0]) / (c * c);
    tt = keep12 == 1 ? c12[1] : 0.0;
  }
  c12[0] = rr;
  c12[1] = tt;
  c12[2] = E12[2];
}

namespace {

// Transforms the inputs that are present and passes null for the rest. The caller's theta is
// final: the given flag prevents it from being recomputed from P, which matters on the axis.
void derivs_through(const double *p, const double *d1, const double *d2, const double *d12,
                    int axis1, int axis2, const double *m, double theta, double *cyl, double *c1,
                    double *c2, double *c12) {
  double P[3] = {0, 0, 0}, D1[3], D2[3], D12[3];
  if (p) point_x_matrix4x3(m, p, P);
  if (d1) direction_x_matrix4x3(m, d1, D1);
  if (d2) direction_x_matrix4x3(m, d2, D2);
  if (d12) direction_x_matrix4x3(m, d12, D12);
  double point[3] = {std::sqrt(P[0] * P[0] + P[1] * P[1]), theta, P[2]};
  cylindrical_derivs_from_local(p ? P : nullptr, d1 ? D1 : nullptr, d2 ? D2 : nullptr,
                                d12 ? D12 : nullptr, axis1, axis2, point, 0, 1, c1, 0, 0, c2, 0, 0,
                                c12, 0);
  if (cyl) copy_vector3(point, cyl);
}

}  // namespace

// Neither continuity nor a given angle is used, so the angle is in atan2's range and 0 on the
// axis.
void world_to_cylindrical_point(const double *m, const double *p, double *cyl) {
  double P[3], point[3] = {0, 0, 0};
  point_x_matrix4x3(m, p, P);
  cylindrical_derivs_from_local(P, nullptr, nullptr, nullptr, 0, 0, point, 0, 0, nullptr, 0, 0,
                                nullptr, 0, 0, nullptr, 0);
  copy_vector3(point, cyl);
}

// The two unnamed doubles are ignored. With both axis flags 0, the angular rates on the axis come
// out as 0.
void world_to_cylindrical_derivs(const double *p, const double *d1, const double *d2,
                                 const double *d12, const double *m, double theta, double, double,
                                 double *cyl, double *c1, double *c2, double *c12) {
  derivs_through(p, d1, d2, d12, 0, 0, m, theta, cyl, c1, c2, c12);
}

// Passing the axis flags on allows the mixed derivative to supply an angular rate on the axis.
void world_to_cylindrical_derivs_axis(const double *p, const double *d1, const double *d2,
                                      const double *d12, int axis1, int axis2, const double *m,
                                      double theta, double *cyl, double *c1, double *c2,
                                      double *c12) {
  derivs_through(p, d1, d2, d12, axis1, axis2, m, theta, cyl, c1, c2, c12);
}
