// Vector averaging, sector tests and small vector routines.
#include "numerics/vecsmall.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// The tolerance is absolute and applies to each component separately.
void expect_vec(const double *v, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(v[0], x, tol);
  EXPECT_NEAR(v[1], y, tol);
  EXPECT_NEAR(v[2], z, tol);
}
}  // namespace

TEST(VecSmall, AveragesAndCentroid) {
  double out[3];
  double pts[9] = {0, 0, 0, 3, 0, 0, 0, 6, 3};
  // The sums over the three points are (3, 6, 3), which divided by 3 give (1, 2, 1). With a count
  // of zero the result is the zero vector, not a division by zero.
  centroid_of_points(pts, 3, out);
  expect_vec(out, 1, 2, 1);
  centroid_of_points(pts, 0, out);
  expect_vec(out, 0, 0, 0);

  // The second vector points away from the first and is flipped.
  double v[6] = {1, 0, 0, -1, 0.1, 0};
  ASSERT_EQ(average_direction(v, 2, out), 0);
  // After the flip the second vector is (1, -0.1, 0), the mean is (1, -0.05, 0), and this is the
  // length that normalises it.
  double len = std::sqrt(1 + 0.05 * 0.05);
  expect_vec(out, 1 / len, -0.05 / len, 0);
  EXPECT_EQ(average_direction(v, 0, out), 4);
  expect_vec(out, 0, 0, 0);
  double single[3] = {0, 5, 0};
  EXPECT_EQ(average_direction(single, 1, out), 0);
  expect_vec(out, 0, 5, 0);  // as it is, not normalised
  double cancel[6] = {0, 0, 0, 0, 0, 0};
  // Two zero vectors leave a sum without direction: status 3 here, but 4 from the weighted variant
  // below.
  EXPECT_EQ(average_direction(cancel, 2, out), 3);

  // The zero vector adds nothing to the direction but still counts in the mean length.
  double w[6] = {2, 0, 0, 0, 0, 0};
  ASSERT_EQ(average_direction_weighted(w, 2, out), 0);
  expect_vec(out, 1, 0, 0);  // unit x times the mean length (2 + 0) / 2
  double zero[3] = {0, 0, 0};
  // A single vector succeeds even when it is zero, unlike two zero vectors.
  EXPECT_EQ(average_direction_weighted(zero, 1, out), 0);
  expect_vec(out, 0, 0, 0);
  EXPECT_EQ(average_direction_weighted(cancel, 2, out), 4);  // nothing long enough
  EXPECT_EQ(average_direction_weighted(w, 0, out), 4);
}

TEST(VecSmall, Sectors) {
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  const double r = 1 / std::sqrt(2.0);
  // The last of these lies about 2.3 degrees outside the x bound, within the angular margin of the
  // 3-D test.
  const double diag[3] = {r, r, 0}, minus_x[3] = {-1, 0, 0}, near_x[3] = {0.999, -0.04, 0};
  struct Case {
    const char *name;
    const double *p, *q, *s;
    int want;
  } cases[] = {
      {"inside the quarter", x, y, diag, 1},
      {"outside the quarter", x, y, minus_x, 0},
      {"three quarters: diagonal outside", y, x, diag, 0},
      {"three quarters: -x inside", y, x, minus_x, 1},
      {"within 5 degrees of a bound", x, y, near_x, 1},
      {"empty sector", x, x, diag, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(direction_in_sector(c.p, c.q, z, c.s), c.want);
    // The planar test gets a tolerance of only 1e-9, so it cannot share the row that relies on the
    // 5 degree margin. The empty sector is skipped too; comparing addresses finds it because the
    // rows point to the same arrays.
    if (c.p != c.q && c.s != near_x) { EXPECT_EQ(direction_in_sector_2d(c.p, c.q, c.s, 1e-9), c.want); }
  }
  // Half turn about z from x to -x: the upper half plane.
  const double up[3] = {0, 1, 0}, down[3] = {0, -1, 0};
  // The cross product of opposite bounds vanishes, so the given axis must decide which half is
  // meant. The planar version always turns counterclockwise.
  EXPECT_EQ(direction_in_sector(x, minus_x, z, up), 1);
  EXPECT_EQ(direction_in_sector(x, minus_x, z, down), 0);
  EXPECT_EQ(direction_in_sector_2d(x, minus_x, up, 1e-9), 1);
  EXPECT_EQ(direction_in_sector_2d(x, x, x, 1e-9), 1);  // along a bound
}

TEST(VecSmall, SmallRoutines) {
  double out[3];
  const double p[3] = {3, 4, 5}, q[3] = {0, 0, 2}, zero[3] = {0, 0, 0};
  // The direction need not have unit length: p.q / q.q = 10 / 4, times q gives (0, 0, 5), which is
  // taken off p. A zero direction removes nothing.
  reject_component(p, q, out);
  expect_vec(out, 3, 4, 0);
  reject_component(p, zero, out);
  expect_vec(out, 3, 4, 5);

  double v2[2] = {3, 4}, o2[2];
  EXPECT_EQ(normalize_vector_2d(v2, o2), 0);
  EXPECT_NEAR(o2[0], 0.6, 1e-15);
  double tiny[2] = {1e-10, 0};
  EXPECT_EQ(normalize_vector_2d(tiny, o2), 3);
  EXPECT_EQ(o2[0], 0.0);

  const double a[2] = {1, 2}, b[2] = {3, -1};
  EXPECT_EQ(cross_2d(a, b), -7);
  EXPECT_EQ(cross_2d_sign(a, b), -1);
  // A zero cross product counts as positive, so the sign is never 0.
  EXPECT_EQ(cross_2d_sign(a, a), 1);
  EXPECT_EQ(squared_distance_2d(a, b), 13);
  EXPECT_EQ(squared_distance_points_2d(a, b), 13);
  const double n1[4] = {1, 2, 3, 4}, n2[4] = {2, 2, 3, 6};
  EXPECT_EQ(squared_distance_n(4, n1, n2), 5);
  EXPECT_DOUBLE_EQ(distance_n(4, n1, n2), std::sqrt(5.0));

  const double small[3] = {0, 0, 1e-3};
  EXPECT_EQ(vector_is_small(small, 1e-3), 0);  // a component equal to tol is not small
  EXPECT_EQ(vector_is_small(small, 2e-3), 1);
  // The vectors of the first set both have z = 1. In the second set (1, 0, 0) lies in the plane,
  // and one such vector is enough to fail.
  const double vs[6] = {1, 0, 1, 0, 1, 1}, flat[6] = {1, 0, 0, 0, 1, 1}, nz[3] = {0, 0, 1};
  EXPECT_EQ(all_vectors_off_plane(vs, 2, nz, 1e-9), 1);
  EXPECT_EQ(all_vectors_off_plane(flat, 2, nz, 1e-9), 0);

  double lc[2] = {1, 1};
  EXPECT_EQ(linear_combination_2d(2, lc, 3, b, lc), lc);  // output may be an input
  EXPECT_EQ(lc[0], 11);
  EXPECT_EQ(lc[1], -1);
  // The interval from 1 to 1 has no length to divide by, so the mean of 10 and 20 is returned. The
  // next call interpolates: 10 + 0.75 * 10 = 17.5.
  EXPECT_EQ(interpolate_or_mean(1, 1, 5, 10, 20, 1e-9), 15);
  EXPECT_EQ(interpolate_or_mean(0, 2, 1.5, 10, 20, 1e-9), 17.5);
  midpoint_2d(a, b, o2);
  EXPECT_EQ(o2[0], 2);
  EXPECT_EQ(o2[1], 0.5);
  point_2d_to_3d(a, out);
  expect_vec(out, 1, 2, 0);
  copy_xy(b, o2);
  EXPECT_EQ(o2[1], -1);
  const double M[9] = {1, 2, 3, 0, 1, 0, 0, 0, 2};
  // The matrix is stored by rows and multiplies a column: 1*3 + 2*4 + 3*5 = 26.
  matrix3_times_vector(M, p, out);
  expect_vec(out, 26, 4, 10);
  // Magnitudes are compared and the later index wins a tie: -2 against 2 gives 1, and -3 against 3
  // gives 2.
  const double ties[3] = {-2, 2, 1}, last[3] = {1, -3, 3};
  EXPECT_EQ(largest_component_index(ties), 1);
  EXPECT_EQ(largest_component_index(last), 2);
  EXPECT_EQ(largest_component_index(p), 2);
}
