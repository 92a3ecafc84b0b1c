/*
 * Pins the edge behaviour of tolerant comparisons, rounding, clamping, small vector helpers and
 * binomial coefficients. Each test calls the functions directly with literal arguments or a small
 * table, and no state passes between tests. Many arguments sit just inside or just outside a
 * tolerance, so a changed constant or a swapped argument fails a case. Binomials are compared with
 * rows built by addition and, for a larger row, with log-gamma.
 */
#include "numerics/tol.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
TEST(RealEqualRel, Table) {
  struct Case {
    const char *name;
    double a, b;
    int want;
  } const kCases[] = {
      {"both tiny", 0, 1e-31, 1},      {"one tiny", 0, 1e-29, 0},
      {"close", 1, 1 + 1e-13, 1},      {"small but apart", 1e-20, 2e-20, 0},
      {"relative to first", 1e-11, 1e-11 * (1 + 5e-13), 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(real_equal_rel(c.a, c.b), c.want);
  }
  // Not symmetric: the tolerance is taken from the first argument.
  EXPECT_EQ(real_equal_rel_tol(1.0, 1.5, 0.4), 0);
  // 0.4 of 1.5 is 0.6, enough to cover the difference of 0.5, while 0.4 of 1.0 is not.
  EXPECT_EQ(real_equal_rel_tol(1.5, 1.0, 0.4), 1);
}

TEST(RealEqualAbsRel, AbsoluteThenRelative) {
  EXPECT_EQ(real_equal_abs_rel(1e-10, -1e-10, 0, 0, 1e-9), 1);
  EXPECT_EQ(real_equal_abs_rel(1e-10, 1.0, 0, 0, 1e-9), 0);
  EXPECT_EQ(real_equal_abs_rel(1.0, 1e-10, 0, 0, 1e-9), 0);
  // 0.01 of 100 allows a difference of 1: 0.5 passes here and 2 fails below.
  EXPECT_EQ(real_equal_abs_rel(100, 100.5, 0.01, 100, 1e-9), 1);
  EXPECT_EQ(real_equal_abs_rel(100, 102, 0.01, 100, 1e-9), 0);
  EXPECT_EQ(real_in_range_rel(2, 1, 3), 1);
  EXPECT_EQ(real_in_range_rel(3 * (1 + 1e-13), 1, 3), 1);
  EXPECT_EQ(real_in_range_rel(3.1, 1, 3), 0);
}

TEST(Rounding, Table) {
  EXPECT_EQ(round_to_int(2.5), 3);
  // Halves go up, not away from zero, so -2.5 gives -2 while 2.5 gives 3.
  EXPECT_EQ(round_to_int(-2.5), -2);
  EXPECT_EQ(round_to_int(-2.6), -3);
  EXPECT_EQ(ceil_tolerant(3.00000000000005), 3.0);
  EXPECT_EQ(ceil_tolerant(3.000001), 4.0);
  EXPECT_EQ(ceil_tolerant(-2.5), -2.0);
  EXPECT_EQ(ceil_tolerant(5e-14), 1.0);  // below the tolerant range: plain ceil
  EXPECT_EQ(ceil_int_as_double(2.0000001), 3.0);
  EXPECT_EQ(is_integer_rel(2.9999999999999), 1);
  EXPECT_EQ(is_integer_rel(0.5), 0);
  EXPECT_EQ(is_integer_rel(1e-13), 1);
  EXPECT_EQ(clamp_to_int(1e12), 1234567890);
  EXPECT_EQ(clamp_to_int(-1e12), -1234567890);
  EXPECT_EQ(clamp_to_int(-7.9), -7);
  // NaN needs a fixed answer because converting it to int is undefined in C++.
  EXPECT_EQ(clamp_to_int(std::nan("")), -1234567890);
}

TEST(SmallHelpers, PowersMagnitudesAndLengths) {
  EXPECT_EQ(integer_power(2, -3), 0.125);
  EXPECT_EQ(integer_power(3, 5), 243.0);
  EXPECT_EQ(integer_power(7, 0), 1.0);
  EXPECT_EQ(integer_power(2, -2147483647 - 1), 0.0);  // no overflow of -n
  double v = -2;
  EXPECT_EQ(keep_larger_magnitude(&v, 1.5), 0);
  EXPECT_EQ(keep_larger_magnitude(&v, -3), 1);
  EXPECT_EQ(v, -3.0);
  const double vals[3] = {1, -4, 2};
  EXPECT_EQ(max_abs_value(3, vals), 4.0);
  EXPECT_EQ(max_abs_value(0, vals), 0.0);
  const double w[3] = {3, 4, 0};
  EXPECT_EQ(vector_length_or_one(w), 5.0);
  EXPECT_EQ(vector_length_or_one(nullptr), 1.0);
}

// Pascal's rule as the reference, row by row (exact in doubles up to row 56).
TEST(BinomialCoefficient, TableAndLargeRowsAgreeWithPascal) {
  double row[57] = {1};
  for (int n = 1; n <= 56; n++) {
    // Runs downward so that row[k - 1] still holds the previous row: 1 1 0 becomes 1 2 1 in one
    // array.
    for (int k = n; k > 0; k--) row[k] += row[k - 1];
    for (int k = 0; k <= n; k++) {
      SCOPED_TRACE(testing::Message() << "C(" << n << "," << k << ")");
      ASSERT_EQ(binomial_coefficient(n, k), row[k]);
    }
  }
  EXPECT_EQ(binomial_coefficient(30, 2), 435.0);
  EXPECT_EQ(binomial_coefficient(31, 2), 465.0);
  EXPECT_EQ(binomial_coefficient(6, 3), 20.0);
  EXPECT_EQ(binomial_coefficient(3, 5), 0.0);
  EXPECT_EQ(binomial_coefficient(5, -1), 0.0);
  // Large rows finish at once (the recursion would not).
  EXPECT_EQ(binomial_coefficient(67, 33), 14226520737620288370.0);
  const double c = binomial_coefficient(100, 50);
  EXPECT_NEAR(c / std::exp(std::lgamma(101.0) - 2 * std::lgamma(51.0)), 1.0, 1e-12);
  // The true value is about 1e1503, past the largest double.
  EXPECT_TRUE(std::isinf(binomial_coefficient(5000, 2500)));
}
}  // namespace
