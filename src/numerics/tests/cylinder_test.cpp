/*
 * Checks tangents to circles, line and cylinder intersection, and conversion between world and
 * cylindrical coordinates. The geometry tests use tables around the unit circle or cylinder with
 * axis kZ. The coordinate tests take a turned and shifted frame from test_frame, convert there and
 * back, and compare analytic derivatives with central differences of the plain point conversions.
 * The last test feeds local coordinates directly, to reach the angle jump and the axis, where
 * theta is undefined.
 */
#include "numerics/cylinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/dmat.h"
#include "numerics/numhelp.h"

namespace {

const double kZ[3] = {0, 0, 1};

void expect_point(const double *expected, const double *got, double tol = 1e-12) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], got[i], tol) << i;
}

TEST(Circles, TangentPointsFromAPoint) {
  struct Case {
    const char *name;
    double p[3];
    int count;
    double pts[6];
  };
  // From distance 2 the tangent points of a unit circle lie at the angle whose cosine is 1/2,
  // hence x = 0.5 and y = ±sqrt(3)/2. In the raised case the expected points have the height of p,
  // not that of the centre.
  const double h = std::sqrt(3.0) / 2;
  const Case kCases[] = {{"outside", {2, 0, 0}, 2, {0.5, h, 0, 0.5, -h, 0}},
                         {"outside, above the plane", {2, 0, 5}, 2, {0.5, h, 5, 0.5, -h, 5}},
                         {"on the circle", {0, 1, 0}, 1, {0, 1, 0}},
                         {"at the centre", {0, 0, 0}, 0, {}}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double centre[3] = {0, 0, 0}, out[6];
    ASSERT_EQ(c.count, circle_tangent_points(c.p, centre, kZ, 1.0, 1e-9, out));
    for (int k = 0; k < c.count; ++k) expect_point(c.pts + 3 * k, out + 3 * k);
  }
}

TEST(Circles, CommonTangents) {
  struct Case {
    const char *name;
    double r1, d, r2;
    int count;
  };
  const Case kCases[] = {{"apart", 1, 4, 1, 4},       {"touching outside", 1, 2, 1, 3},
                         {"intersecting", 1, 1.5, 1, 2}, {"touching inside", 2, 1, 1, 1},
                         {"inside", 3, 1, 1, 0},      {"unequal apart", 2, 5, 1, 4},
                         {"small first", 1, 5, 2, 4}};
  // The count follows from d against the sum and difference of the radii: 4 beyond the sum, 3 at
  // it, 2 between, 1 at the difference and 0 below it. For radii 2 and 1, d = 1 equals the
  // difference, so one tangent is left.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const double c1[3] = {0, 0, 0};
    // The second centre starts 0.5 off the plane so that the projection can be seen. Twelve
    // doubles hold the largest result, four points of three coordinates.
    double c2[3] = {c.d, 0, 0.5}, p1[12], p2[12];
    ASSERT_EQ(c.count, circle_common_tangents(c1, kZ, c.r1, c2, kZ, c.r2, p1, p2));
    EXPECT_EQ(0.0, c2[2]) << "projected into the first circle's plane";
    for (int k = 0; k < c.count; ++k) {
      SCOPED_TRACE(k);
      // Each point lies on its circle and the joining line is perpendicular
      // to both radii (or the two points coincide at a touching point).
      const double a[3] = {p1[3 * k], p1[3 * k + 1], p1[3 * k + 2]};
      // Subtracting c.d measures the point from the second centre, which lies on the x axis.
      const double b[3] = {p2[3 * k] - c.d, p2[3 * k + 1], p2[3 * k + 2]};
      EXPECT_NEAR(c.r1, std::hypot(a[0], a[1]), 1e-12);
      EXPECT_NEAR(c.r2, std::hypot(b[0], b[1]), 1e-12);
      const double t[2] = {p2[3 * k] - p1[3 * k], p2[3 * k + 1] - p1[3 * k + 1]};
      if (std::hypot(t[0], t[1]) > 1e-9) {
        EXPECT_NEAR(0.0, t[0] * a[0] + t[1] * a[1], 1e-12);
        EXPECT_NEAR(0.0, t[0] * b[0] + t[1] * b[1], 1e-12);
      }
    }
  }
  // The touching tangent of two unit circles 2 apart touches at the middle.
  const double c1[3] = {0, 0, 0};
  double c2[3] = {2, 0, 0}, p1[12], p2[12];
  ASSERT_EQ(3, circle_common_tangents(c1, kZ, 1, c2, kZ, 1, p1, p2));
  const double middle[3] = {1, 0, 0};
  // The touching tangent comes third, after the two outer ones, so its points start at index 6.
  expect_point(middle, p1 + 6);
  expect_point(middle, p2 + 6);
  // This normal is not parallel to kZ, so the circles share no plane and no tangents are reported.
  const double tilted[3] = {0, 1, 0};
  EXPECT_EQ(0, circle_common_tangents(c1, kZ, 1, c2, tilted, 1, p1, p2));
}

TEST(Cylinders, LineIntersection) {
  struct Case {
    const char *name;
    double p[3], u[3];
    int kind;
    double t0, t1;
  };
  const Case kCases[] = {{"x axis", {0, 0, 0}, {1, 0, 0}, 2, -1, 1},
                         {"scaled direction", {0, 0, 3}, {2, 0, 0}, 2, -0.5, 0.5},
                         {"tangent", {-3, 1, 0}, {1, 0, 0}, 1, 3, 3},
                         {"missing", {0, 2, 0}, {1, 0, 0}, 0, 0, 0},
                         {"parallel outside", {2, 0, 0}, {0, 0, 1}, 0, 0, 0},
                         {"parallel on the surface", {1, 0, 0}, {0, 0, 1}, 5, 0, 0},
                         {"no direction", {0, 0, 0}, {0, 0, 0}, 0, 0, 0}};
  // Parameters are in units of u, which is not normalised: direction (2, 0, 0) meets the unit
  // cylinder at ±0.5. Kind 5 marks a line lying on the surface, for which no parameters are
  // compared.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const double origin[3] = {0, 0, 0};
    double t[2] = {0, 0};
    ASSERT_EQ(c.kind, line_cylinder_intersection(c.p, c.u, origin, kZ, 1.0, 1e-9, t));
    if (c.kind == 1 || c.kind == 2) {
      // The order of the two parameters is left open. For a tangent both slots have to hold the
      // value, because t starts at 0 and the minimum and maximum are both expected to be 3.
      EXPECT_NEAR(c.t0, std::fmin(t[0], t[1]), 1e-12);
      EXPECT_NEAR(c.t1, std::fmax(t[0], t[1]), 1e-12);
    }
  }
}

// A frame turned by 0.4 about (1, 2, 2)/3 with origin (1, -2, 0.5).
std::vector<double> test_frame() {
  matrix4x3 f;
  const double line[6] = {0, 0, 0, 1.0 / 3, 2.0 / 3, 2.0 / 3};
  rotation_about_line_matrix4x3(line, 0.4, f);
  // Entries 0 to 8 hold the three axes and 9 to 11 the origin, so setting these leaves the
  // rotation as it is.
  f[9] = 1;
  f[10] = -2;
  f[11] = 0.5;
  return std::vector<double>(f, f + 12);
}

TEST(CylindricalCoordinates, RoundTripAndAngleReduction) {
  const std::vector<double> frame = test_frame();
  // theta = 0.7 lies within the range of atan2, so the way back can return the same angle and not
  // one a whole turn off.
  const double cyl[3] = {2, 0.7, -1.5};
  double p[3], back[3], axes[3];
  // Null stands for a difference that is not given or a result that is not wanted.
  cylindrical_to_world(frame.data(), cyl, nullptr, p, nullptr);
  cylindrical_to_world_axes(frame.data(), cyl, axes);
  expect_point(p, axes);
  world_to_cylindrical(frame.data(), p, nullptr, back, nullptr);
  expect_point(cyl, back);

  // Differences: dp = world(cyl + dcyl) - world(cyl) and back.
  const double dcyl[3] = {0.1, -0.2, 0.3};
  double dp[3], dback[3];
  cylindrical_to_world(frame.data(), cyl, dcyl, nullptr, dp);
  world_to_cylindrical(frame.data(), p, dp, nullptr, dback);
  expect_point(dcyl, dback);

  // Large angles are reduced before cos and sin; moderate ones are not.
  const double big[3] = {1, 400, 0}, reduced[3] = {1, 400 - 64 * 2 * M_PI, 0};
  double a[3], b[3];
  // With a null frame the world axes serve as the frame.
  cylindrical_to_world(nullptr, big, nullptr, a, nullptr);
  cylindrical_to_world(nullptr, reduced, nullptr, b, nullptr);
  expect_point(b, a, 1e-12);
  const double moderate[3] = {1, 300, 0};
  cylindrical_to_world(nullptr, moderate, nullptr, a, nullptr);
  // Exact equality is intended: reducing 300 first would round the argument and could change the
  // last bits of the cosine.
  EXPECT_EQ(std::cos(300.0), a[0]);

  // On the frame's z axis r = 0 and theta = 0.
  const double shifted[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 4, 5}, on_axis[3] = {3, 4, 7};
  world_to_cylindrical(shifted, on_axis, nullptr, back, nullptr);
  EXPECT_NEAR(0, back[0], 1e-12);
  EXPECT_EQ(0.0, back[1]);
}

// c(s) = (r, theta, z)(s) for a curve, against differences of the world point.
TEST(CylindricalCoordinates, ChainRuleToTheWorld) {
  const std::vector<double> frame = test_frame();
  auto curve = [](double s, double *out) {
    out[0] = 2 + 0.3 * s + 0.1 * s * s;
    out[1] = 0.5 - 0.7 * s + 0.2 * s * s;
    out[2] = -1 + s - 0.4 * s * s;
  };
  // d1 and d2 are the derivatives of curve at s = 0, for example 2 * 0.1 = 0.2 for the second
  // derivative of r. They must be changed together with the curve.
  double cyl[3], d1[3] = {0.3, -0.7, 1}, d2[3] = {0.2, 0.4, -0.8}, p[3], dp[3], ddp[3];
  curve(0, cyl);
  cylindrical_to_world_derivs(frame.data(), cyl, d1, d2, p, dp, ddp);
  const double h = 1e-4;
  double cp[3], cm[3], pp[3], pm[3];
  curve(h, cp);
  curve(-h, cm);
  cylindrical_to_world(frame.data(), cp, nullptr, pp, nullptr);
  cylindrical_to_world(frame.data(), cm, nullptr, pm, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR((pp[i] - pm[i]) / (2 * h), dp[i], 1e-7);
    // Dividing by h * h = 1e-8 magnifies rounding errors, hence the looser tolerance than for the
    // first derivative.
    EXPECT_NEAR((pp[i] - 2 * p[i] + pm[i]) / (h * h), ddp[i], 1e-5);
  }
}

// A surface S(u, v) in the world; the cylindrical rates of its derivatives
// against differences of its cylindrical coordinates.
TEST(CylindricalCoordinates, SurfaceDerivativesFromTheWorld) {
  matrix4x3 to_local;
  const std::vector<double> frame = test_frame();
  // The point and derivative conversions used here take the inverse frame, not the frame itself.
  ASSERT_EQ(0, invert_similarity_matrix4x3(frame.data(), to_local));
  auto surface = [](double u, double v, double *out) {
    out[0] = 1 + u + 0.2 * v * v;
    out[1] = 0.5 * u * v + v;
    out[2] = u - v;
  };
  const double u = 0.4, v = -0.3, h = 1e-4;
  double S[3], Su[3], Sv[3], Suv[3];
  surface(u, v, S);
  for (int i = 0; i < 3; ++i) {
    double a[3], b[3], c[3], d[3];
    surface(u + h, v, a);
    surface(u - h, v, b);
    Su[i] = (a[i] - b[i]) / (2 * h);
    surface(u, v + h, a);
    surface(u, v - h, b);
    Sv[i] = (a[i] - b[i]) / (2 * h);
    surface(u + h, v + h, a);
    surface(u + h, v - h, b);
    surface(u - h, v + h, c);
    surface(u - h, v - h, d);
    // The mixed derivative is the difference in v of differences in u, taken from the four
    // diagonal neighbours.
    Suv[i] = (a[i] - b[i] - c[i] + d[i]) / (4 * h * h);
  }
  auto cyl_at = [&](double uu, double vv, double *out) {
    double q[3];
    surface(uu, vv, q);
    world_to_cylindrical_point(to_local, q, out);
  };
  double here[3];
  cyl_at(u, v, here);
  double cyl[3], c1[3], c2[3], c12[3];
  // here has to be computed first, because its theta is passed in along with the world
  // derivatives.
  world_to_cylindrical_derivs(S, Su, Sv, Suv, to_local, here[1], 0, 0, cyl, c1, c2, c12);
  expect_point(here, cyl);
  double a[3], b[3], c[3], d[3], fu[3], fv[3], fuv[3];
  cyl_at(u + h, v, a);
  cyl_at(u - h, v, b);
  for (int i = 0; i < 3; ++i) fu[i] = (a[i] - b[i]) / (2 * h);
  cyl_at(u, v + h, a);
  cyl_at(u, v - h, b);
  for (int i = 0; i < 3; ++i) fv[i] = (a[i] - b[i]) / (2 * h);
  cyl_at(u + h, v + h, a);
  cyl_at(u + h, v - h, b);
  cyl_at(u - h, v + h, c);
  cyl_at(u - h, v - h, d);
  for (int i = 0; i < 3; ++i) fuv[i] = (a[i] - b[i] - c[i] + d[i]) / (4 * h * h);
  expect_point(fu, c1, 1e-6);
  expect_point(fv, c2, 1e-6);
  expect_point(fuv, c12, 1e-4);
}

TEST(CylindricalCoordinates, AngleContinuityAndTheAxis) {
  // continuity moves theta by whole turns towards the theta passed in.
  const double P[3] = {-1, 1e-3, 0};
  // cyl[1] is both input and output. atan2 gives about 3.1406, but one turn less, about -3.1426,
  // is nearer to the -3 passed in.
  double cyl[3] = {0, -3, 0};
  cylindrical_derivs_from_local(P, nullptr, nullptr, nullptr, 0, 0, cyl, 1, 0, nullptr, 0, 0,
                                nullptr, 0, 0, nullptr, 0);
  EXPECT_NEAR(std::atan2(1e-3, -1) - 2 * M_PI, cyl[1], 1e-12);
  // On the axis: theta stays with continuity; the angular rate follows the
  // axis rule from the other derivative and the mixed one.
  const double O[3] = {0, 0, 0}, D1[3] = {0, 1, 1}, D2[3] = {1, 0, 0}, D12[3] = {0, 2, 0};
  double on_axis[3] = {0, 0.0, 0}, c1[3], c2[3] = {0, 0, 0};
  cylindrical_derivs_from_local(O, D1, D2, D12, 1, 0, on_axis, 1, 0, c1, 0, 0, c2, 0, 0, nullptr, 0);
  EXPECT_EQ(0.0, on_axis[0]);
  EXPECT_EQ(1.0, c2[0]);
  EXPECT_EQ(0.0, c2[1]);
  EXPECT_EQ(1.0, c1[2]);
  EXPECT_EQ(0.0, c1[1]) << "D1 is not parallel to D2 in the xy plane";
  const double D1b[3] = {2, 0, 0};
  cylindrical_derivs_from_local(O, D1b, D2, D12, 1, 0, on_axis, 1, 0, c1, 0, 0, c2, 0, 0, nullptr,
                                0);
  // D1b is parallel to D2, so the rate now comes from D12 = (0, 2, 0) and the unit vector D2,
  // giving 2.
  EXPECT_EQ(2.0, c1[1]);
  // The 1 that follows kept in the call preserves the angular rate passed in, so 7 stays where 2
  // was written before.
  double kept[3] = {0, 7, 0};
  cylindrical_derivs_from_local(O, D1b, D2, D12, 1, 0, on_axis, 1, 0, kept, 1, 0, c2, 0, 0,
                                nullptr, 0);
  EXPECT_EQ(7.0, kept[1]);
}

}  // namespace
