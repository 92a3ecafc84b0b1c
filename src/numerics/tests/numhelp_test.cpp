/*
 * Checks the numeric helpers: scalar guards, small equation solvers, 4x3 matrices, 3x3
 * eigenproblems, point, line, box and curve geometry, and comparisons of xar arrays. Expected
 * values come from hand-worked cases, from Eigen as an independent reference, from putting a
 * solution back into its equation, or from central finite differences. Random inputs use fixed
 * seeds, so a failure repeats under the same library. Many checks pin down edge behaviour as well:
 * return codes, null arguments, in-place use and outputs left alone on failure.
 */
#include "numerics/numhelp.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <random>

#include "basictk/ctmemmgr/xar.h"
#include "numerics/dmat.h"
#include "numerics/vec.h"

namespace {
using M3 = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;
using Eigen::Vector3d;
Vector3d V(const double *v) { return Vector3d(v[0], v[1], v[2]); }

TEST(ScalarGuards, Table) {
  // An overshoot of 5e-14 beyond 1 is taken as rounding and clamped, while 1e-12 is taken as a
  // real domain error and gives NaN.
  EXPECT_EQ(safe_acos(1 + 5e-14), 0.0);
  EXPECT_NEAR(safe_acos(-1 - 5e-14), M_PI, 1e-15);
  EXPECT_TRUE(std::isnan(safe_acos(1 + 1e-12)));
  // acos_degrees also snaps near 0 and near 1, so right angles and zero angles come out exact and
  // can be compared with ==.
  EXPECT_EQ(acos_degrees(5e-14), 90.0);
  EXPECT_EQ(acos_degrees(1 - 5e-14), 0.0);
  EXPECT_EQ(acos_degrees(-1), 180.0);
  EXPECT_NEAR(acos_degrees(0.5), 60.0, 1e-12);
  // Zero counts as negative, so sign_of has no third result.
  EXPECT_EQ(sign_of(0.0), -1.0);
  EXPECT_EQ(sign_of(2.0), 1.0);
  // Squaring 3e200 would overflow a double, so the plain root of the sum of squares would return
  // infinity here.
  EXPECT_DOUBLE_EQ(hypot_safe(3e200, 4e200), 5e200);
  EXPECT_EQ(hypot_safe(0, 0), 0.0);
  EXPECT_EQ(hypot_safe(-3, 4), 5.0);
  // The true quotient is 1e10; it is cut to the cap, while 1 / 4 below stays as it is.
  EXPECT_EQ(capped_ratio(1, 1e-10), 999999999.9999999);
  EXPECT_EQ(capped_ratio(1, 4), 0.25);
  EXPECT_EQ(ceil_to_int(2.0000001), 3);
  EXPECT_EQ(ceil_to_int(-2.5), -2);
  EXPECT_EQ(ceil_to_int(4.0), 4);
  EXPECT_EQ(floor_log2(1), 0);
  EXPECT_EQ(floor_log2(8), 3);
  EXPECT_EQ(floor_log2(9), 3);
  // Non-positive input has no logarithm; the helper answers 0, the same as for 1.
  EXPECT_EQ(floor_log2(-4), 0);
  EXPECT_EQ(compare_reals_tol(1, 1 + 1e-10), 0);
  EXPECT_EQ(compare_reals_tol(1, 2), -1);
  const double p[3] = {1, 2, 3}, q[3] = {1, 2 + 1e-10, 2};
  // Points compare coordinate by coordinate: x is equal, y differs by 1e-10 and counts as equal,
  // and z decides with 3 > 2.
  EXPECT_EQ(compare_points_tol(p, q), 1);
  EXPECT_EQ(real_equal_abs_or_rel(100, 100.5, 0.01, 1e-9), 1);
  EXPECT_EQ(real_equal_abs_or_rel(1e-10, 1, 0.01, 1e-9), 0);
  EXPECT_EQ(real_equal_rel_above(100, 100.5, 0.001, 1.0), 0);
  // Both magnitudes lie below the threshold 1.0, so the values count as equal despite their
  // opposite signs. Above it the relative test applies: 0.5 in 100 exceeds 0.001.
  EXPECT_EQ(real_equal_rel_above(0.5, -0.5, 0.001, 1.0), 1);
  double a;
  const double v[2] = {0, -2}, zero[2] = {1e-10, 0};
  EXPECT_EQ(angle_of_vector_2d(v, &a), 0);
  // The angle runs from 0 up to 2 pi, so straight down is 3 pi / 2 and not -pi / 2. A vector of
  // length 1e-10 has no usable direction: code 26, angle 0.
  EXPECT_NEAR(a, 3 * M_PI / 2, 1e-15);
  EXPECT_EQ(angle_of_vector_2d(zero, &a), 26);
  EXPECT_EQ(a, 0.0);
}

// kind tells how to read r: 2 means two roots with the larger first, 1 a double root, 3 the single
// root of a linear equation. For kind 0, r holds the real and imaginary parts, so x^2 + 4 gives
// (0, 2). Kind 4 has no solution and kind 5 holds for any x.
TEST(SolveQuadratic, Kinds) {
  struct Case {
    const char *name;
    double a, b, c, tol;
    int kind;
    double r0, r1;
  } const kCases[] = {
      {"two roots, b < 0", 1, -3, 2, 0, 2, 2, 1},
      {"two roots, b > 0", 1, 3, 2, 0, 2, -1, -2},
      {"double root", 1, 2, 1, 1e-8, 1, -1, 0},
      {"complex", 1, 0, 4, 1e-8, 0, 0, 2},
      {"linear", 0, 2, -4, 1e-8, 3, 2, 0},
      {"none", 0, 0, 1, 1e-8, 4, 0, 0},
      {"any", 0, 0, 1e-12, 1e-8, 5, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Preset to zero because the table also compares the slots that a kind does not use.
    double r[2] = {0, 0};
    int kind = -1;
    solve_quadratic_tol(c.a, c.b, c.c, c.tol, r, &kind);
    EXPECT_EQ(kind, c.kind);
    EXPECT_NEAR(r[0], c.r0, 1e-15);
    EXPECT_NEAR(r[1], c.r1, 1e-15);
  }
}

TEST(SolveSinCos, RootsSatisfyTheEquation) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int i = 0; i < 100; i++) {
    const double p = u(rng), q = u(rng), c = u(rng);
    double t[2];
    const int n = solve_sin_cos_equation(p, q, c, t);
    const double R = std::hypot(p, q);
    // q sin t + p cos t is a wave of amplitude R, so a solution exists exactly when |c| does not
    // exceed R.
    EXPECT_EQ(n == 0, std::fabs(c) > R);
    for (int k = 0; k < n; k++) {
      EXPECT_NEAR(q * std::sin(t[k]) + p * std::cos(t[k]) + c, 0.0, 1e-12);
      EXPECT_LE(std::fabs(t[k]), M_PI + 1e-15);
    }
  }
  double t[2];
  EXPECT_EQ(solve_sin_cos_equation(0, 0, 1, t), 0);
  EXPECT_EQ(solve_sin_cos_equation(0, 1, -1, t), 1);  // sin t = 1: one angle
  EXPECT_NEAR(t[0], M_PI / 2, 1e-15);
}

// Solves many right-hand sides at once along one direction of a d1 by d2 grid of width-component
// entries, then checks each line against a dense matrix. Layout 1 runs along the d1 index with N =
// 5, layout 0 along the d2 index with N = 4.
TEST(SolveTridiagonal, MatchesDenseSolveInBothLayouts) {
  std::mt19937 rng(37);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int layout = 0; layout < 2; layout++) {
    const int d1 = 5, d2 = 4, width = 2, N = layout ? d1 : d2;
    double lower[5], diag[5], upper[5], rhs[d1 * d2 * width];
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(N, N);
    for (int k = 0; k < N; k++) {
      lower[k] = u(rng);
      upper[k] = u(rng);
      // The diagonal stays at 3 or more while the two neighbours add up to at most 2, so
      // elimination meets no small pivot.
      diag[k] = 4 + u(rng);
      A(k, k) = diag[k];
      // lower[0] and upper[N - 1] lie outside the matrix. They hold random values here, so a
      // solver that used them would fail the residual check.
      if (k > 0) A(k, k - 1) = lower[k];
      if (k + 1 < N) A(k, k + 1) = upper[k];
    }
    for (double &v : rhs) v = u(rng);
    double orig[d1 * d2 * width];
    // The solver overwrites rhs, so the residual needs this copy.
    std::copy(rhs, rhs + d1 * d2 * width, orig);
    ASSERT_EQ(solve_tridiagonal(d1, d2, width, lower, diag, upper, layout, 1, rhs), 0);
    const int others = layout ? d2 : d1;
    for (int o = 0; o < others; o++)
      for (int w = 0; w < width; w++) {
        Eigen::VectorXd b(N), x(N);
        for (int k = 0; k < N; k++) {
          const int i2 = layout ? o : k, i1 = layout ? k : o;
          // Neighbours along d2 are d1 * width doubles apart. For layout 0 with o = 1, k = 2 and w
          // = 1, the index is (2 * 5 + 1) * 2 + 1 = 23.
          const int idx = (i2 * d1 + i1) * width + w;
          b(k) = orig[idx];
          x(k) = rhs[idx];
        }
        EXPECT_LT((A * x - b).norm(), 1e-12);
      }
  }
  double lower[2] = {0, 1}, diag[2] = {0, 1}, upper[2] = {1, 0}, rhs[2] = {1, 1};
  // The matrix (0 1; 1 1) is regular, but its first pivot is zero. The expected 30 shows that rows
  // are not exchanged to get round that.
  EXPECT_EQ(solve_tridiagonal(2, 1, 1, lower, diag, upper, 1, 1, rhs), 30);
  EXPECT_EQ(solve_tridiagonal(0, 1, 1, lower, diag, upper, 1, 1, rhs), 26);
}

TEST(InvertSimilarity4x3, InverseTimesMatrixIsIdentity) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 50; i++) {
    const Eigen::Vector3d axis(u(rng), u(rng), u(rng) + 0.01);
    // Rotation times a uniform scale from 0.5 to 2.95: the similarity form that the inverse
    // requires.
    const M3 R = (0.5 + i * 0.05) * Eigen::AngleAxisd(3 * u(rng), axis.normalized()).toRotationMatrix();
    double m[12], inv[12], prod[12];
    // The first nine doubles are the 3x3 part by rows, the last three the translation.
    Eigen::Map<M3>{m} = R;
    m[9] = u(rng);
    m[10] = u(rng);
    m[11] = u(rng);
    ASSERT_EQ(invert_similarity_matrix4x3(m, inv), 0);
    matrix4x3_x_matrix4x3(m, inv, prod);
    double id[12];
    // A null source yields the identity, which serves as the reference.
    copy_matrix4x3(nullptr, id);
    for (int k = 0; k < 12; k++) EXPECT_NEAR(prod[k], id[k], 1e-12);
    ASSERT_EQ(invert_similarity_matrix4x3(m, m), 0);
    // Inverting in place must give bit-identical results, so the routine may not read an entry of
    // m after overwriting it.
    for (int k = 0; k < 12; k++) EXPECT_EQ(m[k], inv[k]);
  }
  // One axis has length 1e-10 and counts as degenerate. Code 3 must come back before out is
  // touched, hence the marker 5.
  double flat[12] = {1e-10, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, out[12] = {5};
  EXPECT_EQ(invert_similarity_matrix4x3(flat, out), 3);
  EXPECT_EQ(out[0], 5.0);
}

TEST(JacobiEigen, AgreesWithEigenSolver) {
  std::mt19937 rng(43);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int i = 0; i < 50; i++) {
    M3 S;
    for (int r = 0; r < 3; r++)
      for (int c = r; c < 3; c++) S(r, c) = S(c, r) = u(rng);
    double a[9], values[3], vectors[12];
    Eigen::Map<M3>{a} = S;
    ASSERT_EQ(jacobi_eigen_3x3(a, values, vectors), 0);
    const Eigen::SelfAdjointEigenSolver<M3> es(S);
    double sorted[3] = {values[0], values[1], values[2]};
    // Eigen returns eigenvalues in ascending order and the Jacobi routine promises no order, so a
    // copy is sorted. values itself must keep its order, because values[k] belongs to column k of
    // vectors.
    std::sort(sorted, sorted + 3);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(sorted[k], es.eigenvalues()(k), 1e-10);
    for (int k = 0; k < 3; k++) {
      const Vector3d v(vectors[k], vectors[3 + k], vectors[6 + k]);
      EXPECT_LT((S * v - values[k] * v).norm(), 1e-10);
      EXPECT_NEAR(v.norm(), 1.0, 1e-12);
    }
  }
  double d[9] = {3, 0, 0, 0, -1, 0, 0, 0, 2}, values[3], vectors[12];
  EXPECT_EQ(jacobi_eigen_3x3(d, values, vectors), 0);
  // A diagonal matrix needs no rotation: the values stay in diagonal order and the vectors are the
  // identity.
  EXPECT_EQ(values[1], -1.0);
  EXPECT_EQ(vectors[0], 1.0);
  EXPECT_EQ(vectors[1], 0.0);
}

TEST(CompleteEigenBasis, RebuildsTheRepeatedPair) {
  // Columns 0 and 2 share the value 2, so their directions are free within a plane. Column 1
  // belongs to the distinct value 5 and must survive exactly, while the other two are rebuilt at
  // right angles to it.
  const double values[3] = {2, 5, 2};
  double vectors[12] = {1, 0, 0, 0, 0, 0, 0, 1, 0};  // column 1 = (0, 0, 1)
  complete_eigen_basis(values, vectors);
  const Vector3d c0(vectors[0], vectors[3], vectors[6]), c1(vectors[1], vectors[4], vectors[7]),
      c2(vectors[2], vectors[5], vectors[8]);
  EXPECT_EQ(c1, Vector3d(0, 0, 1));
  EXPECT_NEAR(c0.dot(c1), 0, 1e-15);
  EXPECT_NEAR(c2.dot(c1), 0, 1e-15);
  EXPECT_NEAR(c0.dot(c2), 0, 1e-15);
  EXPECT_NEAR(c0.norm(), 1, 1e-15);
  const double same[3] = {1, 1, 1};
  complete_eigen_basis(same, vectors);
  // With three equal values any basis will do, and the identity is chosen.
  EXPECT_EQ(vectors[0], 1.0);
  EXPECT_EQ(vectors[1], 0.0);
  // A permuted basis rather than the identity, so an unwanted reset would show up in entry 1.
  double untouched[12] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
  const double distinct[3] = {1, 2, 3};
  complete_eigen_basis(distinct, untouched);
  EXPECT_EQ(untouched[1], 1.0);
}

TEST(PointsAndLines, DistancesAndProjections) {
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, p[3] = {1, 3, 4}, d[3] = {5, 0, 0};
  EXPECT_NEAR(distance_point_line_through(p, a, b), 5.0, 1e-15);
  // Two equal points define no line; the distance to that point is used, sqrt(1 + 9 + 16).
  EXPECT_NEAR(distance_point_line_through(p, a, a), std::sqrt(26.0), 1e-15);
  // Takes a point and a direction, not two points, and returns the square. The direction's length
  // of 5 must cancel out.
  EXPECT_NEAR(distance2_point_line(p, a, d), 25.0, 1e-12);
  double foot[3], dist, t;
  EXPECT_EQ(project_point_line(p, d, a, foot), 0);
  EXPECT_EQ(V(foot), Vector3d(1, 0, 0));
  const double zero[3] = {0, 0, 0};
  EXPECT_EQ(project_point_line(p, zero, a, foot), 3);
  EXPECT_EQ(project_point_segment(p, a, b, 0.0, foot, &dist, &t), 1);
  EXPECT_EQ(t, 0.5);
  EXPECT_EQ(dist, 5.0);
  const double beyond[3] = {3, 1, 0};
  // The foot (3, 0, 0) lies 1 past b, at t = 3 / 2. The tolerance 0.5 rejects it and 1.5 accepts
  // it; t is reported unclamped in both outcomes. The other outputs may be null.
  EXPECT_EQ(project_point_segment(beyond, a, b, 0.5, nullptr, nullptr, &t), 0);
  EXPECT_EQ(t, 1.5);
  EXPECT_EQ(project_point_segment(beyond, a, b, 1.5, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(project_point_segment(p, a, a, 1.0, foot, &dist, &t), 1);
  // A segment of zero length counts as hit, with t set to the middle.
  EXPECT_EQ(t, 0.5);
  const double pts[6] = {1, 2, 3, 4, 5, 6}, ref[6] = {1, 2, 3, 4, 5, 6 + 1e-7};
  EXPECT_EQ(points_equal_tol(pts, ref, 2, 1e-6), 1);
  EXPECT_EQ(points_equal_tol(pts, ref, 2, 1e-8), 0);
  double shift[12];
  const double t1[3] = {1, 0, 0};
  make_translation_matrix4x3(t1, shift);
  const double moved[6] = {2, 2, 3, 5, 5, 6};
  EXPECT_EQ(points_equal_tol_xform(pts, moved, 2, shift, 1e-12), 1);
  EXPECT_EQ(vectors_differ_3(pts, ref), 0);
  EXPECT_EQ(vectors_differ_2(pts, moved), 1);
  // Comparing five of the six values leaves out the one that differs, and a tolerance of 0 still
  // accepts equal numbers.
  EXPECT_EQ(doubles_equal_tol(pts, ref, 5, 0.0), 1);
}

TEST(CurveCurvature, CircleOfRadiusTwo) {
  // r(t) = 2 (cos t, sin t, 0) at t = 0.
  const double d1[3] = {0, 2, 0}, d2[3] = {-2, 0, 0}, n[3] = {0, 0, 1}, mn[3] = {0, 0, -1};
  double k;
  EXPECT_EQ(curve_curvature(d1, d2, nullptr, &k), 0);
  // |d1 x d2| / |d1|^3 = 4 / 8 = 0.5. A given normal adds the sign: d1 x d2 points along +z, so
  // the reversed normal turns it negative.
  EXPECT_NEAR(k, 0.5, 1e-15);
  EXPECT_EQ(curve_curvature(d1, d2, n, &k), 0);
  EXPECT_NEAR(k, 0.5, 1e-15);
  EXPECT_EQ(curve_curvature(d1, d2, mn, &k), 0);
  EXPECT_NEAR(k, -0.5, 1e-15);
  const double zero[3] = {0, 0, 0};
  // A zero first derivative leaves the curvature undefined: code 30, with k still set to 0.
  EXPECT_EQ(curve_curvature(zero, d2, nullptr, &k), 30);
  EXPECT_EQ(k, 0.0);
}

TEST(Boxes, OverlapOutsideAndSegments) {
  const double a[4] = {0, 0, 1, 1}, b[4] = {1, 1, 2, 2}, c[4] = {1.5, 0, 2, 1};
  // Boxes are closed, so sharing just the corner (1, 1) counts as overlap.
  EXPECT_EQ(boxes_overlap_xy(a, b), 1);
  EXPECT_EQ(boxes_overlap_xy(a, c), 0);
  const double box[6] = {0, 0, 0, 2, 2, 2}, p[3] = {1.9, 1, 1};
  EXPECT_EQ(point_outside_scaled_box(3, p, box, 1.0), 0);
  // Scaling works about the centre: factor 0.5 shrinks each side from [0, 2] to [0.5, 1.5], which
  // excludes x = 1.9.
  EXPECT_EQ(point_outside_scaled_box(3, p, box, 0.5), 1);
  struct Case {
    const char *name;
    double s[2], e[2];
    int want;
  } const kCases[] = {
      {"through", {-1, 0.5}, {2, 0.5}, 1}, {"inside", {0.2, 0.2}, {0.7, 0.8}, 1},
      {"corner miss", {0.5, 1.6}, {1.6, 0.5}, 0}, {"far", {3, 3}, {4, 5}, 0},
      {"diagonal", {-1, -1}, {2, 2}, 1},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    // Both versions must agree on each case. The corner miss runs along x + y = 2.1 and passes
    // just outside (1, 1), although its bounding box overlaps the box, so comparing extents alone
    // would wrongly answer 1.
    EXPECT_EQ(segment_meets_box_2d(k.s, k.e, a), k.want);
    EXPECT_EQ(segment_meets_box_2d_side(k.s, k.e, a), k.want);
  }
}

TEST(Cylindrical, DerivativesMatchFiniteDifferences) {
  // A curve (r, theta, z)(t) = (1 + t^2, 2t, 3t).
  auto at = [](double t, double *pt, double *d1, double *d2) {
    pt[0] = 1 + t * t;
    pt[1] = 2 * t;
    pt[2] = 3 * t;
    d1[0] = 2 * t;
    d1[1] = 2;
    d1[2] = 3;
    d2[0] = 2;
    d2[1] = 0;
    d2[2] = 0;
  };
  const double t = 0.4, h = 1e-5;
  double p[3], d1[3], d2[3], pp[3], p1[3], pm[3], m1[3], scratch[3];
  at(t, p, d1, d2);
  // The conversion works in place: p, d1 and d2 hold cylindrical values before the call and
  // Cartesian ones after it. The differences below must therefore use converted points.
  EXPECT_EQ(cylindrical_to_cartesian(p, d1, d2), 0);
  at(t + h, pp, p1, scratch);
  cylindrical_to_cartesian(pp, p1, nullptr);
  at(t - h, pm, m1, scratch);
  cylindrical_to_cartesian(pm, m1, nullptr);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(d1[k], (pp[k] - pm[k]) / (2 * h), 1e-8);
    // The second derivative is checked by differencing converted first derivatives, which loses
    // less accuracy than differencing positions twice.
    EXPECT_NEAR(d2[k], (p1[k] - m1[k]) / (2 * h), 1e-6);
  }
  EXPECT_EQ(cylindrical_to_cartesian(nullptr, nullptr, nullptr), 26);
}

TEST(Cylindrical, SurfaceInFrame) {
  // S(u, v) = (r, theta, z) = (u, v, u*v) in a frame shifted by (1, 2, 3).
  auto world = [](double u, double v, double *out) {
    const double pt[3] = {u, v, u * v};
    double frame[12];
    const double t[3] = {1, 2, 3};
    make_translation_matrix4x3(t, frame);
    cylindrical_surface_in_frame(pt, nullptr, nullptr, nullptr, frame, out, nullptr, nullptr,
                                 nullptr);
  };
  const double u = 1.5, v = 0.7, h = 1e-4;
  // Partial derivatives of (u, v, u v), with duv as the mixed one. The frame only shifts, so it
  // changes P but no derivative.
  const double pt[3] = {u, v, u * v}, du[3] = {1, 0, v}, dv[3] = {0, 1, u}, duv[3] = {0, 0, 1};
  double frame[12];
  const double t[3] = {1, 2, 3};
  make_translation_matrix4x3(t, frame);
  double P[3], Pu[3], Pv[3], Puv[3];
  EXPECT_EQ(cylindrical_surface_in_frame(pt, du, dv, duv, frame, P, Pu, Pv, Puv), 0);
  double a[3], b[3], c[3], d[3];
  world(u + h, v + h, a);
  world(u + h, v - h, b);
  world(u - h, v + h, c);
  world(u - h, v - h, d);
  double e[3], f[3];
  world(u + h, v, e);
  world(u - h, v, f);
  for (int k = 0; k < 3; k++) {
    // Mixed central difference over the four diagonal neighbours. It divides by 4 h^2 = 4e-8,
    // which magnifies rounding, hence the larger h and looser tolerance than for Pu.
    EXPECT_NEAR(Puv[k], (a[k] - b[k] - c[k] + d[k]) / (4 * h * h), 1e-5);
    EXPECT_NEAR(Pu[k], (e[k] - f[k]) / (2 * h), 1e-7);
  }
  EXPECT_NEAR(P[0], 1 + u * std::cos(v), 1e-15);
}

TEST(LagrangeCubic, ExactForCubics) {
  const double t[4] = {0, 1, 2.5, 4};
  double y[8];
  auto f = [](double x) { return 2 * x * x * x - x + 1; };
  auto df = [](double x) { return 6 * x * x - 1; };
  for (int i = 0; i < 4; i++) {
    // Values are interleaved by node: component 0 is a cubic, component 1 a line. Four nodes
    // determine a cubic, so value and slope must match up to rounding even with uneven spacing.
    y[2 * i] = f(t[i]);
    y[2 * i + 1] = -3 * t[i];
  }
  double v[2], d[2];
  lagrange_cubic_interp(t, 2, y, 1.7, v, d);
  EXPECT_NEAR(v[0], f(1.7), 1e-12);
  EXPECT_NEAR(d[0], df(1.7), 1e-11);
  EXPECT_NEAR(v[1], -3 * 1.7, 1e-12);
  EXPECT_NEAR(d[1], -3, 1e-12);
  lagrange_cubic_interp(t, 2, y, 1.7, nullptr, d);
}

TEST(RotationTurningDirection, CarriesPOntoQ) {
  const double p[3] = {1, 0, 0}, q[3] = {0, 1, 0}, z[3] = {0, 0, 1}, mz[3] = {0, 0, -1};
  // Both signs of the axis must carry p onto q: a quarter turn about +z, or three quarters about
  // -z.
  for (const double *axis : {z, mz}) {
    double R[9], r[3];
    rotation_turning_direction(p, q, axis, R);
    matrix3_x_vector(R, p, r);
    EXPECT_LT((V(r) - V(q)).norm(), 1e-15);
  }
  EXPECT_EQ(are_vectors_parallel(p, p), 1);
}

TEST(LinePairClosestParams, SkewLines) {
  const double p1[3] = {0, 0, 0}, d1[3] = {1, 0, 0}, p2[3] = {2, 1, 5}, d2[3] = {0, 1, 0};
  double t1 = 0, t2 = 0;
  EXPECT_EQ(line_pair_closest_params(p1, d1, p2, d2, &t1, &t2, 1), 0);
  // The closest points are (2, 0, 0) and (2, 0, 5). The second line starts at y = 1 and must go
  // back by 1, so t2 = -1.
  EXPECT_NEAR(t1, 2.0, 1e-12);
  EXPECT_NEAR(t2, -1.0, 1e-12);
  EXPECT_EQ(line_pair_closest_params_coarse(p1, d1, p2, d1, &t1, &t2), 1);  // parallel
}
TEST(Orderings, IntsPairsAndNulls) {
  const int a = 3, b = 5, p[2] = {9, 1}, q[2] = {0, 2}, r[2] = {7, 1};
  EXPECT_LT(compare_ints(&a, &b), 0);
  EXPECT_EQ(compare_ints(&b, &b), 0);
  // A null pointer sorts before any value, and two nulls are equal.
  EXPECT_EQ(compare_ints(nullptr, &a), -1);
  EXPECT_EQ(compare_ints(&a, nullptr), 1);
  EXPECT_EQ(compare_ints(nullptr, nullptr), 0);
  EXPECT_LT(compare_int_pairs(p, q), 0);  // by the second integer first
  EXPECT_GT(compare_int_pairs(p, r), 0);
}

// Follows the comparator convention: 0 means equal.
int same_int(const void *x, const void *y) {
  return *static_cast<const int *>(x) - *static_cast<const int *>(y);
}
int skip_negative(const void *x) { return *static_cast<const int *>(x) < 0; }
// A coarse key: 1 and 3 share it without being equal, so full_equal still has to decide.
int key_parity(const void *x, const void *y, void *) {
  return (*static_cast<const int *>(x) & 1) != (*static_cast<const int *>(y) & 1);
}
int full_equal(const void *x, const void *y, void *calls) {
  ++*static_cast<int *>(calls);
  return *static_cast<const int *>(x) != *static_cast<const int *>(y);
}

// Builds an xar array that the caller must release with XAR_FREE.
int *IntArray(std::initializer_list<int> values) {
  int *arr = static_cast<int *>(xar_alloc(int(values.size()), sizeof(int), 4));
  int i = 0;
  for (int v : values) arr[i++] = v;
  return arr;
}

// Order does not matter. The result is 0 for equal sets, 1 when the first has an element the
// second lacks, and -1 when the first is smaller or null. Elements rejected by the skip function
// do not count: e matches a once -5 is ignored.
TEST(XarraysSameSet, InlineAndPointerElements) {
  int *a = IntArray({1, 2, 3}), *b = IntArray({3, 1, 2}), *c = IntArray({1, 2, 4}),
      *d = IntArray({1, 2}), *e = IntArray({1, -5, 2, 3});
  struct Case {
    const char *name;
    const int *x, *y;
    bool skip;
    int want;
  } const kCases[] = {
      {"same set", a, b, false, 0},  {"a has extra", a, c, false, 1},
      {"first has extra, reversed", c, a, false, 1}, {"counts differ", a, d, false, 1},
      {"skipped element ignored", a, e, true, 0}, {"both null", nullptr, nullptr, false, 0},
      {"null first", nullptr, a, false, -1},     {"null with skip", nullptr, a, true, -1},
      {"smaller set", d, a, true, -1},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(xarrays_same_set_simple(k.x, k.y, sizeof(int), same_int, k.skip ? skip_negative : nullptr),
              k.want);
  }
  int calls = 0;
  EXPECT_EQ(xarrays_same_set(a, b, sizeof(int), key_parity, full_equal, nullptr, &calls), 0);
  EXPECT_GT(calls, 0);

  // Pointer elements; NULL elements are ignored.
  int one = 1, two = 2, other_two = 2;
  const void **p = static_cast<const void **>(xar_alloc(3, sizeof(void *), 4));
  const void **q = static_cast<const void **>(xar_alloc(2, sizeof(void *), 4));
  p[0] = &one;
  p[1] = nullptr;
  p[2] = &two;
  q[0] = &other_two;
  q[1] = &one;
  // Element size 0 marks arrays of pointers, so the comparator gets the pointed-to ints. two and
  // other_two match by value, not by address.
  EXPECT_EQ(xarrays_same_set_simple(p, q, 0, same_int, nullptr), 0);
  EXPECT_EQ(ptr_xarrays_compare(p, q, compare_ints), 1);  // p longer with a non-NULL extra
  p[2] = nullptr;
  EXPECT_EQ(ptr_xarrays_compare(p, q, compare_ints), -1);  // 1 against 2
  q[0] = &one;
  q[1] = nullptr;
  // Lengths 3 and 2 differ, yet each array holds one non-null element of value 1, so they compare
  // equal.
  EXPECT_EQ(ptr_xarrays_compare(p, q, compare_ints), 0);
  EXPECT_EQ(ptr_xarrays_compare(nullptr, q, compare_ints), -1);
  for (int *arr : {a, b, c, d, e}) XAR_FREE(&arr);
  XAR_FREE(&p);
  XAR_FREE(&q);
}
}  // namespace
