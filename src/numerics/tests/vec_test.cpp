/*
 * Checks three-component vector routines that work on raw double arrays and report through integer
 * status codes. Random input from a fixed seed is compared with Eigen as an independent reference,
 * while hand-picked cases pin down thresholds, tie rules, aliasing and null arguments. A small
 * converter copies each raw array into an Eigen vector, so results can be compared as whole
 * vectors. The tests share no state and can run in any order.
 */
#include "numerics/vec.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>

#include "matrix_reports.h"

namespace {
using Eigen::Vector3d;

Vector3d V(const double *v) { return Vector3d(v[0], v[1], v[2]); }

TEST(VectorLength, ScaledSchemeAvoidsOverflowAndUnderflow) {
  struct Case {
    const char *name;
    double v[3];
    double want;
  } const kCases[] = {
      {"huge", {1e200, 1e200, 0}, 1e200 * std::sqrt(2.0)},
      {"tiny", {3e-200, 4e-200, 0}, 5e-200},
      {"zero", {0, 0, 0}, 0.0},
      {"negative", {-3, 4, 0}, 5.0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Dividing by the expected length makes 1e-15 a relative tolerance, the only kind that means
    // anything at both 1e200 and 5e-200. A zero expectation divides by 1 and is compared with 0
    // instead. Squaring 1e200 directly would overflow to infinity, and squaring 3e-200 would
    // underflow to zero.
    EXPECT_NEAR(vector_length(c.v) / (c.want == 0 ? 1 : c.want), c.want == 0 ? 0 : 1, 1e-15);
  }
  const double z[3] = {0, 0, 0};
  EXPECT_EQ(vector_length(z), 0.0);
}

TEST(VectorPrimitives, AgreeWithEigenOnRandomInput) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int i = 0; i < 200; i++) {
    double a[3] = {u(rng), u(rng), u(rng)}, b[3] = {u(rng), u(rng), u(rng)},
           c[3] = {u(rng), u(rng), u(rng)};
    double out[3];
    cross_product(a, b, out);
    EXPECT_LT((V(out) - V(a).cross(V(b))).norm(), 1e-12);
    // The looser bound allows for products of three factors, which reach 1000 here, against 100
    // for the pairwise products above.
    EXPECT_NEAR(triple_product(a, b, c), V(a).dot(V(b).cross(V(c))), 1e-10);
    EXPECT_NEAR(vector_length(a), V(a).norm(), 1e-12);
    EXPECT_NEAR(distance_3d(a, b), (V(a) - V(b)).norm(), 1e-12);
    linear_combination(2.0, a, -3.0, b, out);
    EXPECT_LT((V(out) - (2 * V(a) - 3 * V(b))).norm(), 1e-12);
    double n[3], s;
    if (unit_normal(a, b, n, &s) == 0) {
      Vector3d want = V(a).cross(V(b)).normalized();
      EXPECT_LT((V(n) - want).norm(), 1e-12);
      // The last output is the sine of the angle between the inputs: the cross product's length
      // over the product of both lengths.
      EXPECT_NEAR(s, V(a).cross(V(b)).norm() / (V(a).norm() * V(b).norm()), 1e-12);
    }
    double p[3];
    perpendicular_vector(a, p);
    EXPECT_NEAR(V(p).dot(V(a)), 0.0, 1e-9);
  }
}

TEST(VectorPrimitives, OutputMayAliasInput) {
  double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  // The output overwrites the first operand, so inputs must be read before results are stored. If
  // the first component, -3, were written early, the second would come out as 3*4 - (-3)*6 = 30
  // instead of 6.
  cross_product(a, b, a);
  EXPECT_EQ(V(a), Vector3d(-3, 6, -3));
  double v[3] = {0, 3, 4};
  EXPECT_EQ(normalize_vector(v, v), 0);
  EXPECT_NEAR(v[1], 0.6, 1e-15);
  EXPECT_NEAR(v[2], 0.8, 1e-15);
}

TEST(NormalizeVector, ThresholdIsOneNanometre) {
  // The nines show that a refused call really writes zeros rather than leaving the output alone.
  double out[3] = {9, 9, 9};
  const double small[3] = {0.5e-9, 0, 0};
  EXPECT_EQ(normalize_vector(small, out), 3);
  EXPECT_EQ(V(out), Vector3d::Zero());
  // A length exactly at the threshold is accepted; half of it, above, gives status 3.
  const double edge[3] = {1e-9, 0, 0};
  EXPECT_EQ(normalize_vector(edge, out), 0);
  EXPECT_EQ(out[0], 1.0);
}

TEST(UnitNormal, RefusesSmallSines) {
  // The sine between these two is about 1e-5, which is refused: the status is 3, and both the
  // normal and the sine are set to zero.
  const double x[3] = {1, 0, 0}, nearly_x[3] = {1, 1e-5, 0};
  double n[3] = {9, 9, 9}, s = 9;
  EXPECT_EQ(unit_normal(x, nearly_x, n, &s), 3);
  EXPECT_EQ(V(n), Vector3d::Zero());
  EXPECT_EQ(s, 0.0);
  const double a[3] = {2, 0, 0}, b[3] = {0, 3, 0};
  EXPECT_EQ(unit_normal(a, b, n, &s), 0);
  EXPECT_EQ(V(n), Vector3d(0, 0, 1));
  EXPECT_EQ(s, 1.0);
  // The sine output is optional.
  EXPECT_EQ(unit_normal(a, b, n, nullptr), 0);
}

// The expected rows equal e x v, where e is the axis on which v is smallest. For (0, 0, 5) x and y
// tie at zero; taking the later, y, gives (5, 0, 0), whereas x would give (0, -5, 0). A zero
// vector gives zeros and still returns 0.
TEST(PerpendicularVector, TiesGoToTheLaterAxis) {
  struct Case {
    const char *name;
    double v[3];
    double want[3];
  } const kCases[] = {
      {"z axis", {0, 0, 5}, {5, 0, 0}},
      {"x smallest", {1, 2, 3}, {0, -3, 2}},
      {"zero", {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double out[3];
    EXPECT_EQ(perpendicular_vector(c.v, out), 0);
    EXPECT_EQ(V(out), V(c.want));
  }
}

TEST(ParallelTests, Tolerances) {
  const double x[3] = {1, 0, 0}, mx[3] = {-1, 0, 0}, y[3] = {0, 1, 0}, zero[3] = {0, 0, 0},
               mz[3] = {0, 0, -2};
  const double near_x[3] = {1, 0.001, 0};   // cosine 0.9999995: parallel
  const double off_x[3] = {1, 0.002, 0};    // cosine 0.999998: not parallel
  const double skew[3] = {1, 0.05, 0};      // cosine 0.99875
  const double perp_ish[3] = {0.001, 1, 0}; // cosine 0.001
  const double tilt[3] = {1, 0.1, 0};       // cosine with y 0.0995
  struct Case {
    const char *name;
    // One pointer type covers all the predicates, but their results differ: isvecpar tells
    // direction with 1 or -1, while unit_vectors_parallel gives 1 for opposite vectors too. A zero
    // vector is perpendicular to x but not parallel to it.
    int (*fn)(const double *, const double *);
    const double *a, *b;
    int want;
  } const kCases[] = {
      {"isvecpar same", isvecpar, x, near_x, 1},
      {"isvecpar beyond", isvecpar, x, off_x, 0},
      {"isvecpar opposite", isvecpar, x, mx, -1},
      {"isvecpar null is z", isvecpar, nullptr, mz, -1},
      {"isvecpar zero", isvecpar, zero, x, 0},
      {"parallel coarse", vectors_parallel, x, skew, 1},
      {"parallel null null", vectors_parallel, nullptr, nullptr, 1},
      {"perpendicular", vectors_perpendicular, x, perp_ish, 1},
      {"perpendicular zero", vectors_perpendicular, zero, x, 1},
      {"not perpendicular", vectors_perpendicular, x, skew, 0},
      {"nearly perpendicular", vectors_nearly_perpendicular, y, skew, 1},
      {"not nearly perpendicular", vectors_nearly_perpendicular, y, tilt, 0},
      {"unit opposite", unit_vectors_parallel, x, mx, 1},
      {"unit not", unit_vectors_parallel, x, y, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.fn(c.a, c.b), c.want);
  }
  EXPECT_EQ(vectors_nearly_perpendicular_tol(zero, x, 0.0), 1);
  // The cosine 0.99875 passes the default coarse test in the table but falls below the 0.999 asked
  // for here.
  EXPECT_EQ(vectors_parallel_tol(x, skew, 0.999), 0);
}

TEST(Isvecpar, ReportsOnlyTinyNonZeroVectors) {
  const double x[3] = {1, 0, 0}, zero[3] = {0, 0, 0}, tiny[3] = {1e-10, 0, 0};
  {
    // The inner scope ends this capture before the second begins, so the two checks see separate
    // reports.
    ReportCapture cap;
    EXPECT_EQ(isvecpar(zero, x), 0);
    EXPECT_FALSE(cap.Has("non-zero vector"));
  }
  ReportCapture cap;
  // The return value is 0 for a zero and for a tiny vector alike; only the report tells them
  // apart.
  EXPECT_EQ(isvecpar(tiny, x), 0);
  EXPECT_TRUE(cap.Has("isvecpar:  non-zero vector"));
}

TEST(ProjectedParallel, IgnoresTheNormalComponent) {
  // Dropping the z parts, 5 and -7, leaves (1, 0, 0) and (2, 0, 0), which are parallel. In full
  // the cosine is about -0.89, so isvecpar gives 0.
  const double a[3] = {1, 0, 5}, b[3] = {2, 0, -7}, n[3] = {0, 0, 1};
  EXPECT_EQ(projected_vectors_parallel(a, b, n), 1);
  EXPECT_EQ(projected_vectors_parallel_coarse(a, b, n), 1);
  EXPECT_EQ(isvecpar(a, b), 0);
}

TEST(CompareVectorPairAngles, EqualAndSupplementaryAngles) {
  auto dir = [](double deg, double *v) {
    v[0] = std::cos(deg * M_PI / 180);
    v[1] = std::sin(deg * M_PI / 180);
    v[2] = 0;
  };
  double p[3], q[3], r[3], s[3];
  dir(0, p);
  dir(30, q);
  dir(50, r);
  dir(80, s);
  // Both pairs span 30 degrees, although they start at different directions.
  EXPECT_EQ(compare_vector_pair_angles(p, q, r, s), 1);
  dir(100, q);
  dir(90, s);
  dir(0, r);
  EXPECT_EQ(compare_vector_pair_angles(p, q, r, s), -1);
  dir(40, s);
  EXPECT_EQ(compare_vector_pair_angles(p, q, r, s), 0);
  // Parallel pairs multiply their senses; a parallel pair against a plain one gives 0.
  const double x[3] = {1, 0, 0}, mx[3] = {-1, 0, 0};
  EXPECT_EQ(compare_vector_pair_angles(x, x, x, mx), -1);
  EXPECT_EQ(compare_vector_pair_angles(x, x, p, q), 0);
}

TEST(VectorAccess, NullConventions) {
  double v[3] = {7, 7, 7};
  // A null source reads as zeros, so the sevens must be overwritten.
  copy_vector3(nullptr, v);
  EXPECT_EQ(V(v), Vector3d::Zero());
  double d[4] = {1, 2, 3, 4};
  copy_doubles(4, nullptr, d);
  EXPECT_EQ(d[3], 0.0);
  // A null destination must be tolerated; the call has nothing to write.
  set_vector3(1, 2, 3, nullptr);
  double y = -1, z = -1;
  // Null outputs are skipped one by one, while the others still receive the zeros of a null
  // source.
  get_vector3(nullptr, nullptr, &y, &z);
  EXPECT_EQ(y, 0.0);
  const double w[3] = {4, 5, 6};
  get_vector3(w, nullptr, &y, nullptr);
  EXPECT_EQ(y, 5.0);
  EXPECT_EQ(dot_product_n(0, w, w), 0.0);
}
}  // namespace
