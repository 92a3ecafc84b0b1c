/*
 * Exercises curvature, surface-form and mass-moment routines on small inputs whose answers are
 * known in closed form or can be recomputed independently with Eigen. Derivatives are compared
 * with central differences, principal directions are fed back through the directional second
 * derivative, and moments are rebuilt from moved point masses. Surfaces are passed as packed
 * arrays: first derivatives u then v, and second derivatives uu, uv, vv. Degenerate input is
 * recognised by a nonzero status (3, 26 or 153), so the numbers themselves are part of what is
 * checked.
 */
#include "numerics/diffgeom.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

namespace {

TEST(CurveGeometry, CurvatureAndUnitVectorRates) {
  const double d1[] = {1, 0, 0}, d2[] = {0, 1, 0}, zero[] = {0, 0, 0};
  double out[3];
  ASSERT_EQ(0, curvature_vector(d1, d2, out));
  EXPECT_EQ(0.0, out[0]);
  EXPECT_EQ(1.0, out[1]);
  // A faster parametrisation of a circle of radius 2: |kappa| = 1/2.
  const double e1[] = {0, 3, 0}, e2[] = {-4.5, 0, 0};
  // Speed 3 on radius 2 needs an acceleration of 9/2 = 4.5 towards the centre. Dividing by the
  // squared speed gives 4.5/9 = 0.5, so the result must not depend on the parametrisation.
  ASSERT_EQ(0, curvature_vector(e1, e2, out));
  EXPECT_NEAR(-0.5, out[0], 1e-15);
  EXPECT_EQ(26, curvature_vector(zero, d2, out));
  EXPECT_EQ(0.0, out[1]);

  // Derivatives against central differences of p(s) = p + s q.
  const double p[] = {1, 2, -1}, q[] = {0.3, -0.2, 0.5}, r[] = {-1, 0.5, 2}, dr[] = {0.1, 0.4, 0};
  double du[3], dn[3];
  ASSERT_EQ(0, unit_vector_derivative(p, q, du));
  // The two vectors come first and their rates after them: p changes by q, r by dr.
  unit_cross_derivative(p, r, q, dr, dn);
  // With h = 1e-6 the truncation error is around h*h = 1e-12 and the rounding error around 1e-16/h
  // = 1e-10, both well inside the 1e-8 tolerance. A much smaller h would let rounding dominate.
  const double h = 1e-6;
  auto unit = [](Eigen::Vector3d v) { return v.normalized(); };
  Eigen::Vector3d P(p), Q(q), R(r), DR(dr);
  const Eigen::Vector3d fd_u = (unit(P + h * Q) - unit(P - h * Q)) / (2 * h);
  const Eigen::Vector3d fd_n =
      (unit((P + h * Q).cross(R + h * DR)) - unit((P - h * Q).cross(R - h * DR))) / (2 * h);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(fd_u[i], du[i], 1e-8);
    EXPECT_NEAR(fd_n[i], dn[i], 1e-8);
  }
  EXPECT_EQ(3, unit_vector_derivative(zero, q, du));
}

TEST(SurfaceGeometry, PrincipalCurvatures) {
  struct Case {
    const char *name;
    double S[6], S2[9], n[3];
    int status, distinct;
    double k0, k1;
  };
  // The larger curvature comes first, signed by n. For the cylinder Suu.n = -2 over |Su|^2 = 4
  // gives -0.5, while the straight v direction gives 0, hence the order 0, -0.5. On the saddle
  // only Suv has a normal part, which gives 1 and -1 along the diagonals.
  const Case kCases[] = {
      {"unit sphere", {0, 1, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 0, -1, 0, 0}, {1, 0, 0}, 0, 0, -1, -1},
      {"cylinder of radius 2", {0, 2, 0, 0, 0, 1}, {-2, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0}, 0, 1, 0,
       -0.5},
      {"saddle z = xy", {1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 1}, 0, 1, 1, -1},
      {"parallel tangents", {1, 0, 0, 2, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1}, 153, 0, 0,
       0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double k[2] = {9, 9}, d2[4], d3[6];
    int distinct = -1;
    EXPECT_EQ(c.status, principal_curvatures(c.S, c.S2, c.n, 1e-9, 0, 0, k, &distinct, d2, d3));
    if (c.status != 0) continue;
    EXPECT_EQ(c.distinct, distinct);
    EXPECT_NEAR(c.k0, k[0], 1e-12);
    EXPECT_NEAR(c.k1, k[1], 1e-12);
    // When both curvatures are equal, as on the sphere, every tangent direction is principal, so
    // there is no particular pair to verify.
    if (!distinct) continue;
    // Unit, perpendicular, right-handed about n, and each a direction of
    // its curvature: the normal curvature along it equals k.
    Eigen::Vector3d a(d3), b(d3 + 3), n(c.n);
    EXPECT_NEAR(1.0, a.norm(), 1e-12);
    EXPECT_NEAR(1.0, b.norm(), 1e-12);
    EXPECT_NEAR(0.0, a.dot(b), 1e-12);
    EXPECT_GT(a.cross(b).dot(n), 0);
    for (int i = 0; i < 2; ++i) {
      double second[3];
      ASSERT_EQ(0, second_derivative_along_direction(c.S, c.S2, d3 + 3 * i, second));
      EXPECT_NEAR(k[i], Eigen::Vector3d(second).dot(n), 1e-12) << i;
    }
  }
  // Tangents shorter than the minimum parameter speeds are refused.
  const double S[6] = {0, 2, 0, 0, 0, 1}, S2[9] = {-2, 0, 0, 0, 0, 0, 0, 0, 0}, n[3] = {1, 0, 0};
  double k[2];
  int distinct;
  // These are the cylinder's tangents, accepted above with both minimums at 0. Here |Su| = 2 falls
  // below 3, and in the next call |Sv| = 1 falls below 1.5.
  EXPECT_EQ(153, principal_curvatures(S, S2, n, 1e-9, 3, 0, k, &distinct, nullptr, nullptr));
  EXPECT_EQ(153, principal_curvatures(S, S2, n, 1e-9, 0, 1.5, k, &distinct, nullptr, nullptr));
}

TEST(SurfaceGeometry, FormsAndDirections) {
  const double S[6] = {1, 0, 0, 1, 1, 0}, S2[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double efg[3];
  EXPECT_EQ(S, first_fundamental_form(S, efg));
  EXPECT_EQ(1.0, efg[0]);
  EXPECT_EQ(1.0, efg[1]);
  EXPECT_EQ(2.0, efg[2]);
  const double w[2] = {1, -1};
  // With E = 1, F = 1, G = 2 and weights (1, -1) the form is 1 - 2 + 2 = 1.
  EXPECT_EQ(1.0, fundamental_form_value(efg, w));  // |Su - Sv|^2
  const double t[3] = {0, 2, 0};  // = 2 (Sv - Su)
  double tangent[3], out[3];
  // The spatial t is turned into parameter weights (-2, 2) and scaled to unit length in the
  // parameter plane, giving (c, e). The tangent c*Su + e*Sv is therefore (0, 0.707, 0), not a unit
  // vector in space.
  ASSERT_EQ(0, second_derivative_along_parameter_direction(S, S2, t, tangent, out));
  const double c = -1 / std::sqrt(2.0), e = 1 / std::sqrt(2.0);
  EXPECT_NEAR(c + e, tangent[0], 1e-15);
  EXPECT_NEAR(e, tangent[1], 1e-15);
  EXPECT_NEAR(c * c, out[0], 1e-15);
  EXPECT_NEAR(2 * c * e, out[1], 1e-15);
  EXPECT_NEAR(e * e, out[2], 1e-15);
  const double T[6] = {0, 0, 1, 5, 0, 0};
  // The weights (-2, 2) found on S are applied to T unscaled: -2*(0, 0, 1) + 2*(5, 0, 0) = (10, 0,
  // -2).
  ASSERT_EQ(0, transfer_direction(S, T, t, out));
  EXPECT_NEAR(10.0, out[0], 1e-14);
  EXPECT_NEAR(-2.0, out[2], 1e-14);
  const double zero[3] = {0, 0, 0};
  EXPECT_EQ(3, second_derivative_along_direction(S, S2, zero, out));
}

TEST(MassMoments, TransferThroughAPlacementMatchesPointMasses) {
  // Two point masses; moments about the origin are sum m p p^T.
  const Eigen::Vector3d p1(1, 2, 0), p2(-1, 0, 3);
  const double m1 = 2, m2 = 3, m = m1 + m2;
  const Eigen::Vector3d c = (m1 * p1 + m2 * p2) / m;
  const Eigen::Matrix3d V = m1 * p1 * p1.transpose() + m2 * p2 * p2.transpose();
  const Eigen::Matrix3d R = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 1, 0).normalized()).toRotationMatrix();
  const Eigen::Vector3d t(0.5, -2, 1);
  // T stores the rotation row by row in its first nine entries and the translation in the last
  // three, for column vectors: q = R p + t.
  double T[12], cv[3], Vv[9], c_out[3], V_out[9];
  for (int i = 0; i < 3; ++i) {
    cv[i] = c[i];
    T[9 + i] = t[i];
    for (int j = 0; j < 3; ++j) {
      T[3 * i + j] = R(i, j);
      Vv[3 * i + j] = V(i, j);
    }
  }
  transform_mass_moments(m, cv, Vv, T, c_out, V_out);
  const Eigen::Vector3d q1 = R * p1 + t, q2 = R * p2 + t;
  const Eigen::Vector3d c2 = (m1 * q1 + m2 * q2) / m;
  // V is taken about the origin, not the centroid, so the translation changes it as well as the
  // rotation. Summing over the moved points gives the expected value without using the transfer
  // formula.
  const Eigen::Matrix3d V2 = m1 * q1 * q1.transpose() + m2 * q2 * q2.transpose();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(c2[i], c_out[i], 1e-13);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(V2(i, j), V_out[3 * i + j], 1e-12);
  }
}

TEST(MassMoments, PrincipalAxes) {
  const double A[9] = {4, 1, 0, 1, 3, 0.5, 0, 0.5, 2};
  double axes[9], values[3], angles[3];
  principal_axes_angles(A, axes, values, angles);
  Eigen::Matrix3d M;
  for (int i = 0; i < 9; ++i) M(i / 3, i % 3) = A[i];
  for (int k = 0; k < 3; ++k) {
    // Axis k is column k of the row-major result. Reading a row instead would break the
    // eigenvector check below, which holds whatever the order or sign of the axes.
    const Eigen::Vector3d v(axes[k], axes[3 + k], axes[6 + k]);
    EXPECT_NEAR(0.0, (M * v - values[k] * v).norm(), 1e-10) << k;
  }
  for (double a : angles) EXPECT_TRUE(std::isfinite(a));
}

}  // namespace
