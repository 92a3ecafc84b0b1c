/*
 * Checks the 4x4 matrices that orient a view, first the two fixed ones against tabulated rows and
 * then the one chosen by a process-wide mode. Since that mode and the custom rotations outlive a
 * call, a single test steps through them in order, starting from the trimetric default and setting
 * it again at the end.
 */
#include "numerics/vieworient.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/dmat.h"

namespace {
// Elements are stored by rows with a stride of 4. The tolerance is half a unit in the ninth
// decimal, the precision of the tables; the last row and column must be exact.
void ExpectRows(const double *m, const double (*rows)[3]) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      SCOPED_TRACE(testing::Message() << "[" << r << "][" << c << "]");
      EXPECT_NEAR(m[4 * r + c], rows[r][c], 5e-10);
    }
  for (int c = 0; c < 3; c++) EXPECT_EQ(m[12 + c], 0.0);
  for (int r = 0; r < 3; r++) EXPECT_EQ(m[4 * r + 3], 0.0);
  EXPECT_EQ(m[15], 1.0);
}

TEST(ViewOrientation, TrimetricAndIsometricRows) {
  const double trimetric[3][3] = {{0.921060994, 0, 0.389418342},
                                  {-0.305041867, 0.621609968, 0.721491862},
                                  {-0.242066323, -0.783326910, 0.572540695}};
  const double isometric[3][3] = {{0.707109725, -0.408240755, 0.577351992},
                                  {0, 0.816502417, 0.577342015},
                                  {-0.707103837, -0.408244154, 0.577356800}};
  double m[16];
  make_trimetric_matrix(m);
  ExpectRows(m, trimetric);
  make_isometric_matrix(m);
  ExpectRows(m, isometric);
  // The rounded angles leave the diagonal slightly off the z axis.
  const double diag[3] = {1, 1, 1};
  double p[3];
  direction_x_matrix4(m, diag, p);
  // The direction multiplies from the left as a row, so x is the sum of the first column:
  // 0.707109725 + 0 - 0.707103837.
  EXPECT_NEAR(p[0], 0.0000059, 5e-8);
  EXPECT_NEAR(p[1], 0.0000175, 5e-8);
  EXPECT_NEAR(p[2], 1.7320508, 5e-8);
}

// The mode and custom rotations are process-wide: one test walks them.
TEST(ViewOrientation, ModesAndCustomRotations) {
  EXPECT_EQ(get_view_orientation_mode(), VIEW_ORIENTATION_TRIMETRIC);
  double m[16], t[16];
  make_view_orientation_matrix(m);
  make_trimetric_matrix(t);
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], t[i]);

  // Mode 2 reads back as -1 and yields the identity until a custom rotation is set.
  set_view_orientation_mode(2);
  EXPECT_EQ(get_view_orientation_mode(), -1);
  EXPECT_EQ(make_view_orientation_matrix(m), 0);
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], identity_matrix4[i]);

  const double z[3] = {0, 0, 1};
  set_custom_view_rotation(90, z, 1);
  set_custom_view_rotation(45, z, 3);  // ignored
  make_view_orientation_matrix(m);
  // 90 degrees by the factor 0.017453 is 1.57077 radians, a little short of pi/2.
  EXPECT_NEAR(m[1], std::sin(1.57077), 1e-12);
  EXPECT_NEAR(m[0], std::cos(1.57077), 1e-12);
  EXPECT_GT(m[0], 0.0);
  set_custom_view_rotation(0, nullptr, 1);  // zero axis: the cosine alone
  make_view_orientation_matrix(m);
  EXPECT_EQ(m[0], 1.0);

  set_view_orientation_mode(0);
  make_view_orientation_matrix(m);
  make_isometric_matrix(t);
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], t[i]);

  set_view_orientation_mode(5);
  // An unknown mode must leave the output untouched, which the 42 reveals.
  for (double &v : m) v = 42;
  make_view_orientation_matrix(m);
  EXPECT_EQ(m[7], 42.0);
  // Later tests in the same process would otherwise inherit mode 5.
  set_view_orientation_mode(VIEW_ORIENTATION_TRIMETRIC);
}
}  // namespace
