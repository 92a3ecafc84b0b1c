/*
 * Checks the angle helpers against closed forms, Eigen rotations and finite differences: reduction
 * into a period, angles between vectors, Euler angles, z-rotation axes and triangle angles.
 * Functions that report trouble are run under a ReportCapture, whose collected messages are
 * counted or searched. Error and null cases preset their outputs where the test must show that
 * nothing was written. Message counts for adjust_mod_period depend on state that lasts for the
 * whole process, so the order of those calls matters.
 */
#include "numerics/angle.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "matrix_reports.h"
#include "numerics/vec.h"

namespace {
using M3 = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;
constexpr double kTwoPi = 6.283185307179586;

// The report-once flags are process-wide: one test follows them.
TEST(AdjustModPeriod, WindowAndFarValuesAndMessages) {
  // The window is closed below and open above, half a period each side of center, so M_PI about 0
  // becomes -M_PI. For center 10 it runs from about 6.86 to 13.14, and -3 needs two periods to
  // reach 9.57.
  struct Case {
    const char *name;
    double center, value, want;
  } const kCases[] = {
      {"above", 0, 7.0, 7.0 - kTwoPi},
      {"closed below, open above", 0, M_PI, -M_PI},
      {"inside", 0, 1.0, 1.0},
      {"below", 10, -3.0, -3.0 + 2 * kTwoPi},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double v = c.value;
    adjust_mod_period_2pi(c.center, &v);
    EXPECT_NEAR(v, c.want, 1e-12);
  }
  {
    // Both values lie 1000 periods or more away and must still be reduced correctly, but only the
    // first is reported. The tolerances are wider than above because numbers this large have lost
    // low digits before the reduction starts.
    ReportCapture cap;
    double v = 1000 * kTwoPi + 1;
    adjust_mod_period(0, &v, kTwoPi);
    EXPECT_NEAR(v, 1.0, 1e-9);
    double w = -5000 * kTwoPi + 2;
    adjust_mod_period(0, &w, kTwoPi);
    EXPECT_NEAR(w, 2.0, 1e-8);
    EXPECT_EQ(cap.Count("too many iterations"), 1);
    EXPECT_TRUE(cap.Has("adjust_mod_period:  1000 is too many iterations (future msgs suppressed)"));
  }
  {
    // A zero period is reported on each call, a negative one only on the first. Both leave the
    // value exactly as it was.
    ReportCapture cap;
    double v = 3.0;
    adjust_mod_period(0, &v, 0.0);
    adjust_mod_period(0, &v, 0.0);
    adjust_mod_period(0, &v, -1.0);
    adjust_mod_period(0, &v, -1.0);
    EXPECT_EQ(v, 3.0);
    EXPECT_EQ(cap.Count("zero period"), 2);
    EXPECT_EQ(cap.Count("negative peroid (future msgs suppressed.)"), 1);
  }
}

TEST(AdjustModPeriod, HugeAndNonFiniteValuesEnd) {
  // At 1e300 subtracting a period of 1 changes nothing, so stepping alone would never end. No
  // digits of the remainder are meaningful, hence only the window is checked.
  double v = 1e300;
  adjust_mod_period(0, &v, 1.0);
  EXPECT_GE(v, -0.5);
  EXPECT_LT(v, 0.5);
  const double inf = std::numeric_limits<double>::infinity();
  // An infinite or NaN value comes back as it went in, and an infinite center leaves a finite
  // value alone.
  double w = inf;
  adjust_mod_period(0, &w, kTwoPi);
  EXPECT_EQ(w, inf);
  double n = std::nan("");
  adjust_mod_period(0, &n, kTwoPi);
  EXPECT_TRUE(std::isnan(n));
  double c = 1.0;
  adjust_mod_period(inf, &c, kTwoPi);
  EXPECT_EQ(c, 1.0);
}

TEST(AnglesBetweenVectors, SignedAndTrue) {
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, mx[3] = {-1, 0, 0},
               zero[3] = {0, 0, 0};
  // With an axis the result runs from 0 up to a full turn, so y to x about z is 3 pi / 2 and not
  // -pi / 2. A null axis gives the plain angle, where the order of the vectors does not count.
  EXPECT_NEAR(signed_angle_between_vectors(z, x, y), M_PI / 2, 1e-15);
  EXPECT_NEAR(signed_angle_between_vectors(z, y, x), 3 * M_PI / 2, 1e-15);
  EXPECT_NEAR(signed_angle_between_vectors(nullptr, y, x), M_PI / 2, 1e-15);
  EXPECT_NEAR(signed_angle_between_vectors(z, x, mx), M_PI, 1e-15);
  EXPECT_NEAR(true_angle_between_vectors(x, mx), M_PI, 1e-15);
  ReportCapture cap;
  EXPECT_EQ(true_angle_between_vectors(zero, zero), 0.0);
  EXPECT_TRUE(cap.Has("one or both vectors are 0; returning 0.0"));
}

TEST(AnglesBetweenVectors, SignedAngleAboutAxis) {
  const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  // Unlike signed_angle_between_vectors, this one returns negative turns as such: -0.3 comes back
  // as -0.3, not as 2 pi - 0.3.
  for (double a : {0.3, -0.3, 2.0, -2.0, M_PI / 2}) {
    SCOPED_TRACE(a);
    const double to[3] = {std::cos(a), std::sin(a), 0};
    EXPECT_NEAR(signed_angle_about_axis(z, x, to), a, 1e-12);
  }
}

TEST(EulerAngles, RoundTripAndAgreeWithEigen) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  for (int i = 0; i < 100; i++) {
    // The middle angle stays within 1.5, short of pi / 2, and the outer ones within 3, short of
    // pi. Inside these ranges the angles are unique, so the round trip must return the very same
    // three.
    const double a[3] = {2 * u(rng), u(rng), 2 * u(rng)};
    double M[9], back[3];
    matrix_from_euler_angles(a, M);
    const M3 want = (Eigen::AngleAxisd(a[0], Eigen::Vector3d::UnitX()) *
                     Eigen::AngleAxisd(a[1], Eigen::Vector3d::UnitY()) *
                     Eigen::AngleAxisd(a[2], Eigen::Vector3d::UnitZ()))
                        .toRotationMatrix();
    EXPECT_LT((Eigen::Map<const M3>(M) - want).norm(), 1e-12);
    euler_angles_from_matrix(M, back);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(back[k], a[k], 1e-9);
  }
  // Null arguments must simply be accepted; there is no result to check.
  euler_angles_from_matrix(nullptr, nullptr);
  // Near the pole x is taken as 0.
  const double pole[3] = {0.4, M_PI / 2, 0.0};
  double M[9], back[3];
  // With the y turn at pi / 2, the x and z turns act about the same line and cannot be told apart,
  // so the 0.4 given for x is not expected back.
  matrix_from_euler_angles(pole, M);
  euler_angles_from_matrix(M, back);
  EXPECT_EQ(back[0], 0.0);
}

TEST(EulerAngles, DerivativesMatchFiniteDifferences) {
  const double a[3] = {0.3, -0.7, 1.1};
  double d[3][9];
  EXPECT_EQ(euler_matrix_derivatives(a, d[0], d[1], d[2]), 0);
  // For central differences this step leaves a truncation error near 1e-12 and a rounding error
  // near 1e-10, both well under the 1e-8 allowed.
  const double h = 1e-6;
  for (int k = 0; k < 3; k++) {
    double ap[3] = {a[0], a[1], a[2]}, am[3] = {a[0], a[1], a[2]};
    ap[k] += h;
    am[k] -= h;
    double Mp[9], Mm[9];
    matrix_from_euler_angles(ap, Mp);
    matrix_from_euler_angles(am, Mm);
    for (int e = 0; e < 9; e++) EXPECT_NEAR(d[k][e], (Mp[e] - Mm[e]) / (2 * h), 1e-8);
  }
  EXPECT_EQ(euler_matrix_derivatives(a, nullptr, nullptr, nullptr), 0);
}

TEST(FrameEulerAngles, RecoversRotationsAboutFrameAxes) {
  const double p[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int order[3] = {0, 1, 2};
  double out[3];
  frame_euler_angles(p, p, order, out);
  for (double v : out) EXPECT_NEAR(v, 0.0, 1e-7);
  // q turned about x by 0.5 (axes in the columns): the first angle is the turn.
  const double c = std::cos(0.5), s = std::sin(0.5);
  const double q[9] = {1, 0, 0, 0, c, -s, 0, s, c};
  frame_euler_angles(p, q, order, out);
  EXPECT_NEAR(out[0], 0.5, 1e-9);
  EXPECT_NEAR(out[1], 0.0, 1e-7);
  EXPECT_NEAR(out[2], 0.0, 1e-7);
  // P[x] parallel to Q[z]: the short form.
  const double r[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  // Column 2 of r is (1, 0, 0), equal to column 0 of p. The first and third angles are then set to
  // exactly 0, hence the exact comparisons.
  frame_euler_angles(p, r, order, out);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_NEAR(out[1], 0.0, 1e-7);
  EXPECT_EQ(out[2], 0.0);
}

TEST(MatrixXAxisAngle, Quadrants) {
  double M[16] = {0};
  M[0] = -1;
  M[1] = -1;
  // The third quadrant gives 5 pi / 4 where atan2 alone would give -3 pi / 4. A zero x axis has no
  // direction and yields 0.
  EXPECT_NEAR(matrix_x_axis_angle(M), 5 * M_PI / 4, 1e-15);
  M[0] = M[1] = 0;
  EXPECT_EQ(matrix_x_axis_angle(M), 0.0);
}

TEST(ZRotationAxes, CachedAxes) {
  double x[3] = {9, 9, 9}, y[3], z[3];
  z_rotation_axes(0.0, x, y, z);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(y[1], 1.0);
  EXPECT_EQ(z[2], 1.0);
  // Going from 0 to pi / 2 and back to 0 makes a stale cache show, and the null outputs must be
  // skipped. The -0.0 below compares equal to 0.0, so the sign of zero is not tested.
  z_rotation_axes(M_PI / 2, x, nullptr, nullptr);
  EXPECT_NEAR(x[1], 1.0, 1e-15);
  z_rotation_axes(0.0, nullptr, y, nullptr);
  EXPECT_EQ(y[0], -0.0);
  EXPECT_EQ(y[1], 1.0);
}

TEST(ZRotationAxes, ThreadsKeepTheirOwnCache) {
  // Seven angles in rotation change the cached angle on every call, and the two threads' ranges,
  // 0.05 to 0.65 and 1.05 to 1.65, do not overlap. A value left by the other thread would
  // therefore fail the exact comparison. Each thread counts into its own int, read only after the
  // join.
  auto worker = [](double base, int *bad) {
    for (int i = 0; i < 20000; i++) {
      const double a = base + (i % 7) * 0.1;
      double x[3], y[3];
      z_rotation_axes(a, x, y, nullptr);
      if (x[0] != std::cos(a) || x[1] != std::sin(a) || y[0] != -std::sin(a)) ++*bad;
    }
  };
  int bad1 = 0, bad2 = 0;
  std::thread t1(worker, 0.05, &bad1), t2(worker, 1.05, &bad2);
  t1.join();
  t2.join();
  EXPECT_EQ(bad1, 0);
  EXPECT_EQ(bad2, 0);
}

TEST(TriangleAngleOpposite, Table) {
  // The wanted angle is the one opposite b, with C between a and b. For C = 0 the triangle is
  // flat: b longer than a gives pi, equal sides pi / 2, b shorter 0. In the obtuse case asin alone
  // would give the supplement, as 9 exceeds 1 + 4.73.
  struct Case {
    const char *name;
    double a, b, C, want;
    int rc;
  } const kCases[] = {
      {"equilateral", 1, 1, M_PI / 3, M_PI / 3, 0},
      {"degenerate a < b", 1, 2, 0, M_PI, 0},
      {"degenerate a = b", 2, 2, 0, M_PI / 2, 0},
      {"degenerate a > b", 3, 2, 0, 0, 0},
      {"straight", 1, 2, M_PI, 0, 0},
      {"obtuse", 1, 3, 0.5, M_PI - std::asin(3 * std::sin(0.5) /
                                             std::sqrt(10 - 6 * std::cos(0.5))), 0},
      {"negative angle", 1, 1, -0.1, 0, 26},
      {"zero side", 0, 1, 1, 0, 26},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // A value no angle can have, so a refused triangle is seen to leave the output unwritten.
    double out = -7;
    EXPECT_EQ(triangle_angle_opposite(c.a, c.b, c.C, &out), c.rc);
    if (c.rc == 0)
      EXPECT_NEAR(out, c.want, 1e-12);
    else
      EXPECT_EQ(out, -7.0);
  }
}

TEST(AngleUnits, Factors) {
  EXPECT_NEAR(degrees_to_radians(180), M_PI, 1e-15);
  EXPECT_NEAR(radians_to_degrees(M_PI), 180, 1e-12);
  EXPECT_NEAR(grads_to_radians(200), M_PI, 1e-15);
  EXPECT_NEAR(radians_to_grads(M_PI), 200, 1e-12);
}
}  // namespace
