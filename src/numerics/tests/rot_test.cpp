/*
 * Checks rotations about an axis, quarter turns, rounding, angle reduction and array comparisons.
 * Rotation matrices take the sine and cosine instead of the angle and are compared with Eigen
 * through row-major maps, then with each other by composing turns. Placements hold twelve doubles
 * with the origin in the last three, and are rotated both directly and through a rotation frame,
 * which must agree.
 */
#include "numerics/rot.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "basictk/ctmemmgr/xar.h"
#include "matrix_reports.h"
#include "numerics/dmat.h"
#include "numerics/vec.h"

namespace {
using M3 = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;
using Eigen::Vector3d;
Vector3d V(const double *v) { return Vector3d(v[0], v[1], v[2]); }

// Halves move away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3.
TEST(RoundHalfAway, Table) {
  struct Case {
    double x;
    int want;
  } const kCases[] = {{2.5, 3}, {-2.5, -3}, {0.49, 0}, {-0.49, 0}, {0.0, 0}, {1.5, 2}, {-7.2, -7}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(round_half_away(c.x), c.want);
  }
}

TEST(AxisRotationMatrix, MatchesEigenAndComposes) {
  // The axis has length 2 on purpose: it is normalized inside, so its length must not scale the
  // result. Sine 1 and cosine 0 turn x into y.
  const double z2[3] = {0, 0, 2}, x[3] = {1, 0, 0};
  double R[9], out[3];
  axis_rotation_matrix(z2, 1.0, 0.0, R);
  matrix3_x_vector(R, x, out);
  EXPECT_LT((V(out) - Vector3d(0, 1, 0)).norm(), 1e-15);

  std::mt19937 rng(21);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 50; i++) {
    const double axis[3] = {u(rng), u(rng), u(rng)};
    const double a = 3 * u(rng), b = 3 * u(rng);
    double Ra[9], Rb[9], Rab[9], prod[9];
    axis_rotation_matrix(axis, std::sin(a), std::cos(a), Ra);
    axis_rotation_matrix(axis, std::sin(b), std::cos(b), Rb);
    axis_rotation_matrix(axis, std::sin(a + b), std::cos(a + b), Rab);
    const M3 want = Eigen::AngleAxisd(a, V(axis).normalized()).toRotationMatrix();
    EXPECT_LT((Eigen::Map<const M3>(Ra) - want).norm(), 1e-12);
    matrix3_x_matrix3(Ra, Rb, prod);
    EXPECT_LT((Eigen::Map<const M3>(prod) - Eigen::Map<const M3>(Rab)).norm(), 1e-12);
    // The 4x4 form is the transpose.
    double m4[16];
    axis_rotation_matrix4(axis, std::sin(a), std::cos(a), m4);
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) EXPECT_NEAR(m4[4 * r + c], Ra[3 * c + r], 1e-15);
  }
  // A zero axis has no direction, and just the cosine times the identity remains. Callers that
  // need a rotation must pass a nonzero axis.
  const double zero[3] = {0, 0, 0};
  axis_rotation_matrix(zero, 0.6, 0.8, R);
  EXPECT_LT((Eigen::Map<const M3>(R) - 0.8 * M3::Identity()).norm(), 1e-15);
}

TEST(RotateAboutAxis, PointsPlacementsAndFrames) {
  // The axis passes through (1, 0, 0), not the origin: q is (1, 0, 0) away from it, the offset
  // turns into (0, 1, 0), and the result is (1, 1, 0).
  const double p[3] = {1, 0, 0}, z[3] = {0, 0, 1}, q[3] = {2, 0, 0};
  double out[3];
  EXPECT_EQ(rotate_point_about_axis(p, z, M_PI / 2, q, out), 0);
  EXPECT_LT((V(out) - Vector3d(1, 1, 0)).norm(), 1e-15);

  double place[12], rotated[12], m[12];
  copy_matrix4x3(nullptr, place);
  const double origin[3] = {3, 0, 1};
  set_matrix4x3_axes(place, nullptr, nullptr, nullptr, origin);
  EXPECT_EQ(rotate_placement_about_axis(place, p, z, M_PI / 2, rotated), 0);
  // The placement rotated equals the rotation frame applied after the placement.
  EXPECT_EQ(rotation_about_axis_matrix4x3(p, z, 1.0, 0.0, m), 1);
  double want[12];
  matrix4x3_x_matrix4x3(m, place, want);
  for (int i = 0; i < 12; i++) EXPECT_NEAR(rotated[i], want[i], 1e-15);
  // The origin (3, 0, 1) is 2 away from the axis along x, so it lands at (1, 2, 1).
  EXPECT_NEAR(rotated[9], 1.0, 1e-15);
  EXPECT_NEAR(rotated[10], 2.0, 1e-15);
  // The output may be the input itself, with exactly the same result.
  rotate_placement_about_axis(place, p, z, M_PI / 2, place);
  for (int i = 0; i < 12; i++) EXPECT_EQ(place[i], rotated[i]);

  double v[3];
  rotate_vector_about_axis(M_PI / 2, z, q, v);
  EXPECT_LT((V(v) - Vector3d(0, 2, 0)).norm(), 1e-15);
  // Without a point the axis passes through the origin, so no shift is expected.
  rotation_about_axis_matrix4x3(nullptr, z, 1.0, 0.0, m);
  EXPECT_EQ(m[9], 0.0);

  double frame[12];
  placement_rotation_z(M_PI / 6, frame);
  EXPECT_NEAR(frame[0], std::cos(M_PI / 6), 1e-15);
  EXPECT_NEAR(frame[3], std::sin(M_PI / 6), 1e-15);
  EXPECT_EQ(frame[8], 1.0);
}

// The forward turn maps (x, y) to (-y, x), so (1, 2) becomes (-2, 1). With a null output the
// vector is changed in place, and the backward call returns the vector it wrote.
TEST(QuarterTurns, ForwardAndBack) {
  double v[2] = {1, 2}, w[2];
  quarter_turn_2d(v, w);
  EXPECT_EQ(w[0], -2.0);
  EXPECT_EQ(w[1], 1.0);
  EXPECT_EQ(quarter_turn_back_2d(w, nullptr), w);
  EXPECT_EQ(w[0], 1.0);
  EXPECT_EQ(w[1], 2.0);
  quarter_turn_2d(v, nullptr);
  EXPECT_EQ(v[0], -2.0);
}

// 0.3 with two fraction bits is 1.2 quarters, which rounds to 0.25. The mantissa cases are ties: 3
// lies between 2 and 4 and goes to 4, -5 lies between -6 and -4 and goes to -4, so halves do not
// simply move away from zero here.
TEST(BinaryRounding, MantissaAndFraction) {
  EXPECT_EQ(round_binary_fraction(0.3, 2, 0), 0.25);
  EXPECT_EQ(round_mantissa_bits(3.0, 1, 0), 4.0);
  EXPECT_EQ(round_mantissa_bits(-5.0, 2, 0), -4.0);
  ReportCapture cap;
  round_mantissa_bits(3.0, 1, 1);
  round_binary_fraction(0.3, 2, 1);
  char want[64];
  snprintf(want, sizeof want, "@@r %10.13g %4d\n", 2.0, -1);
  EXPECT_TRUE(cap.Has(want));
  snprintf(want, sizeof want, "@@r %10.13g\n", 1.0);
  EXPECT_TRUE(cap.Has(want));
}

// The range includes 0 but not 2 pi, so a full turn gives 0.
TEST(Angle02Pi, ReducesAndSurvivesHugeValues) {
  struct Case {
    double x, want;
  } const kCases[] = {
      {-M_PI / 2, 3 * M_PI / 2}, {2 * M_PI, 0.0}, {1.0, 1.0}, {-4 * M_PI - 1, 2 * M_PI - 1},
      {200 * M_PI + 0.5, 0.5},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(angle_0_2pi(c.x), c.want, 1e-12);
  }
  // Neighbouring doubles near 1e300 are far more than 2 pi apart, so just the range is checked.
  // Infinity and NaN come back as they are, outside that range.
  const double big = angle_0_2pi(1e300);
  EXPECT_GE(big, 0.0);
  EXPECT_LT(big, 2 * M_PI);
  EXPECT_TRUE(std::isinf(angle_0_2pi(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(angle_0_2pi(std::nan(""))));
}

TEST(ArrayComparisons, PositiveValuesAndExpandableArrays) {
  // The second entries differ by 7 and still agree because a's is not positive.
  const double a[3] = {1.0, 0.0, 5.0}, b[3] = {1.0 + 1e-14, 7.0, 5.0}, c[3] = {1.1, 0, 5};
  EXPECT_EQ(positive_values_agree(a, b, 3), 1);  // the 0 entry is skipped
  EXPECT_EQ(positive_values_agree(a, c, 3), 0);

  double *x = static_cast<double *>(xar_alloc(3, sizeof(double), 4));
  double *y = static_cast<double *>(xar_alloc(3, sizeof(double), 4));
  double *z = static_cast<double *>(xar_alloc(2, sizeof(double), 4));
  for (int i = 0; i < 3; i++) {
    x[i] = i;
    // The gap of 1e-7 lies between the two tolerances tried below.
    y[i] = i + 1e-7;
  }
  EXPECT_EQ(double_xarrays_equal_tol(x, y, 1e-6), 1);
  EXPECT_EQ(double_xarrays_equal_tol(x, y, 1e-8), 0);
  // z has two entries against three, so the counts decide and even a tolerance of 1.0 does not
  // help.
  EXPECT_EQ(double_xarrays_equal_tol(x, z, 1.0), 0);
  // Two null arrays are equal, but a null array differs from one with entries.
  EXPECT_EQ(double_xarrays_equal_tol(nullptr, nullptr, 0.0), 1);
  EXPECT_EQ(double_xarrays_equal_tol(x, nullptr, 0.0), 0);
  XAR_FREE(&x);
  XAR_FREE(&y);
  XAR_FREE(&z);

  int *i1 = static_cast<int *>(xar_alloc(2, sizeof(int), 4));
  int *i2 = static_cast<int *>(xar_alloc(2, sizeof(int), 4));
  i1[1] = i2[1] = 5;
  EXPECT_EQ(int_xarrays_equal(i1, i2), 1);
  i2[0] = 1;
  EXPECT_EQ(int_xarrays_equal(i1, i2), 0);
  EXPECT_EQ(int_xarrays_equal(nullptr, i2), 0);
  XAR_FREE(&i1);
  XAR_FREE(&i2);
}
}  // namespace
