/*
 * Checks 4x3 and 4x4 matrix routines, a linear solver, view frames, decimal rounding and view maps
 * against Eigen or hand-computed values. Matrices are row-major and points are row vectors on the
 * left, so a 4x3 matrix keeps its translation in elements 9 to 11 and a product applies its left
 * factor first. Results come back through pointers, and the return code tells refusals apart: 0 is
 * success, 1006 a missing required pointer, 1001 a singular or degenerate input.
 */
#include "numerics/tvrdmat.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {
using M4 = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;
using M43 = Eigen::Matrix<double, 4, 3, Eigen::RowMajor>;
using Eigen::Vector3d;

// Supplies the fourth column (0, 0, 0, 1) that a 4x3 matrix leaves out, so that Eigen's 4x4
// products can serve as the reference.
M4 Extend(const double *m43) {
  M4 e = M4::Identity();
  e.leftCols<3>() = Eigen::Map<const M43>(m43);
  return e;
}

// A null input matrix stands for the identity, while a null pointer for a required output gives
// 1006.
TEST(DMatrix43, NullConventions) {
  double m[12], out[3];
  EXPECT_EQ(tvrDMatrix43Identity(nullptr), 1006);
  EXPECT_EQ(tvrDMatrix44Identity(nullptr), 1006);
  EXPECT_EQ(tvrDMatrix43Copy(nullptr, m), 0);
  EXPECT_EQ(m[4], 1.0);
  const double p[3] = {1, 2, 3};
  // With this translation the origin would map to (5, 0, 0), so a zero result tells a null point
  // from the origin.
  m[9] = 5;
  EXPECT_EQ(tvrDMatrix43MultPoint(m, nullptr, out), 0);  // not m's origin
  EXPECT_EQ(Vector3d(out[0], out[1], out[2]), Vector3d::Zero());
  EXPECT_EQ(tvrDMatrix43MultPoint(nullptr, p, out), 0);
  EXPECT_EQ(out[2], 3.0);
  EXPECT_EQ(tvrDMatrix43MultPoint(m, p, nullptr), 1006);
  double ab[12];
  EXPECT_EQ(tvrDMatrix43MultDMatrix43(nullptr, nullptr, ab), 0);
  EXPECT_EQ(ab[9], 0.0);
  EXPECT_EQ(ab[8], 1.0);
  EXPECT_EQ(tvrDMatrix43MultDMatrix43(m, nullptr, ab), 0);
  EXPECT_EQ(ab[9], 5.0);
  double x[3], origin[3];
  EXPECT_EQ(tvrDMatrix43GetAxes(nullptr, x, nullptr, nullptr, origin), 0);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(origin[0], 0.0);
  EXPECT_EQ(tvrDMatrix43SetAxes(m, nullptr, p, nullptr, nullptr), 0);
  EXPECT_EQ(m[5], 3.0);
  EXPECT_EQ(tvrDMatrix43SetAxes(nullptr, p, p, p, p), 1006);
}

TEST(DMatrix43, ProductsAndConversionsMatchEigen) {
  std::mt19937 rng(61);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int i = 0; i < 30; i++) {
    double a[12], b[12], ab[12], p[3] = {u(rng), u(rng), u(rng)}, q[3];
    for (int k = 0; k < 12; k++) {
      a[k] = u(rng);
      b[k] = u(rng);
    }
    ASSERT_EQ(tvrDMatrix43MultDMatrix43(a, b, ab), 0);
    EXPECT_LT((Extend(ab) - Extend(a) * Extend(b)).norm(), 1e-12);
    ASSERT_EQ(tvrDMatrix43MultPoint(a, p, q), 0);
    const Eigen::RowVector4d want = Eigen::RowVector4d(p[0], p[1], p[2], 1) * Extend(a);
    EXPECT_LT((Vector3d(q[0], q[1], q[2]) - want.head<3>().transpose()).norm(), 1e-12);
    tvrDMatrix43MultPoint(a, p, p);
    EXPECT_EQ(p[0], q[0]);
    double m44[16], back[12], t[12];
    ASSERT_EQ(tvrDMatrix43ToDMatrix44(a, m44), 0);
    EXPECT_EQ(Eigen::Map<const M4>(m44), Extend(a));
    m44[15] = 2;  // not looked at
    ASSERT_EQ(tvrDMatrix44ToDMatrix43(m44, back), 0);
    EXPECT_EQ(std::memcmp(back, a, sizeof a), 0);
    // Element 7 is row 1 of the fourth column, which a 4x3 matrix cannot hold, so a nonzero value
    // there is refused.
    m44[7] = 0.5;
    EXPECT_EQ(tvrDMatrix44ToDMatrix43(m44, back), 1021);
    ASSERT_EQ(tvrDMatrix43TransposeRotation(a, t), 0);
    tvrDMatrix43TransposeRotation(a, a);
    EXPECT_EQ(std::memcmp(t, a, sizeof a), 0);
    // a was just transposed in place, so back serves as the copy of the original: row 0, column 1
    // of t is its row 1, column 0, and the translation is unchanged.
    EXPECT_EQ(t[1], back[3]);
    EXPECT_EQ(t[10], back[10]);
  }
}

TEST(DMatrix43Inverse, SimilarityAndRefusals) {
  const double m[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 2, 0, 0};
  double inv[12];
  // Undoing the scale of 2 gives 0.5, and the translation becomes -2 * 0.5 = -1.
  ASSERT_EQ(tvrDMatrix43Inverse(m, inv), 0);
  EXPECT_EQ(inv[0], 0.5);
  EXPECT_EQ(inv[9], -1.0);
  EXPECT_EQ(inv[10], 0.0);
  std::mt19937 rng(67);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 20; i++) {
    // A uniform scale times a rotation; the fixed z component of 1 keeps the axis from having zero
    // length before it is normalized.
    const Eigen::Matrix3d R =
        (1 + i) * Eigen::AngleAxisd(3 * u(rng), Vector3d(u(rng), u(rng), 1).normalized())
                      .toRotationMatrix();
    double s[12], r[12];
    Eigen::Map<M43> S(s);
    S.topRows<3>() = R.transpose();  // rows are the axes for row vectors
    S.row(3) = Eigen::RowVector3d(u(rng), u(rng), u(rng));
    ASSERT_EQ(tvrDMatrix43Inverse(s, r), 0);
    EXPECT_LT((Extend(s) * Extend(r) - M4::Identity()).norm(), 1e-12);
  }
  double zero[12] = {0};
  EXPECT_EQ(tvrDMatrix43Inverse(zero, inv), 1001);
  double same[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // Unlike the 4x4 inverse, this one refuses to write over its input.
  EXPECT_EQ(tvrDMatrix43Inverse(same, same), 1009);
  EXPECT_EQ(tvrDMatrix43Inverse(same, nullptr), 1006);
}

TEST(DMatrix44Inverse, GeneralMatricesAndSingular) {
  std::mt19937 rng(71);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int i = 0; i < 30; i++) {
    double m[16], inv[16];
    for (double &v : m) v = u(rng);
    const M4 M = Eigen::Map<const M4>(m);
    if (std::fabs(M.determinant()) < 1e-3) continue;
    ASSERT_EQ(tvrDMatrix44Inverse(m, inv), 0);
    EXPECT_LT((M * Eigen::Map<const M4>(inv) - M4::Identity()).norm(), 1e-9);
    ASSERT_EQ(tvrDMatrix44Inverse(m, m), 0);
    EXPECT_EQ(std::memcmp(m, inv, sizeof m), 0);
  }
  // Row 1 is twice row 0, so there is no inverse; the 9 in out[0] shows whether a refusal leaves
  // the output alone.
  double sing[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1}, out[16] = {9};
  EXPECT_EQ(tvrDMatrix44Inverse(sing, out), 1001);
  EXPECT_EQ(out[0], 9.0);
  EXPECT_EQ(tvrDMatrix44Inverse(nullptr, out), 1006);
}

TEST(SolveLinearSystem, SeveralRightHandSidesAndDeterminant) {
  std::mt19937 rng(73);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {3, 8, 12}) {  // 12 uses allocated row pointers
    SCOPED_TRACE(n);
    const int k = 3;
    // Random entries lie in [-1, 1], so adding n leaves each diagonal entry at least n - 1, as
    // much as the rest of its row can sum to. That keeps the system far from singular.
    Eigen::MatrixXd A = Eigen::MatrixXd::Random(n, n) + n * Eigen::MatrixXd::Identity(n, n);
    std::vector<double> a(n * n), b(n * k);
    for (int r = 0; r < n; r++)
      for (int c = 0; c < n; c++) a[r * n + c] = A(r, c);
    for (double &v : b) v = u(rng);
    // The solver replaces each right-hand side with its solution, so the originals are kept;
    // number j starts at j * n.
    const std::vector<double> b0 = b;
    double det = 0;
    ASSERT_EQ(tvrSolveLinearSystem(n, a.data(), k, b.data(), 1e-12, &det), 0);
    EXPECT_NEAR(det / A.determinant(), 1.0, 1e-10);
    for (int j = 0; j < k; j++) {
      const Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(b.data() + j * n, n);
      const Eigen::VectorXd rhs = Eigen::Map<const Eigen::VectorXd>(b0.data() + j * n, n);
      EXPECT_LT((A * x - rhs).norm(), 1e-10);
    }
  }
  double A[4] = {1, 2, 2, 4}, B[2] = {1, 1}, det = 0;
  EXPECT_EQ(tvrSolveLinearSystem(2, A, 1, B, 1e-9, &det), 1001);
  // The zero pivot forces a row exchange; the equations read x1 = 3 and x0 = 4.
  double P[4] = {0, 1, 1, 0}, Q[2] = {3, 4};
  ASSERT_EQ(tvrSolveLinearSystem(2, P, 1, Q, 1e-9, &det), 0);
  EXPECT_EQ(det, -1.0);  // one row exchange
  EXPECT_EQ(Q[0], 4.0);
  EXPECT_EQ(Q[1], 3.0);
}

TEST(FromDirection, ViewFrames) {
  const double dir[3] = {0, 0, -1}, up[3] = {0, 1, 0}, eye[3] = {0, 0, 5};
  double m[12];
  ASSERT_EQ(tvrDMatrix43FromDirection(dir, up, nullptr, eye, m), 0);
  // Looking along -z with y up leaves the axes alone, so the frame only moves the eye to the
  // origin.
  const double want[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -5};
  for (int i = 0; i < 12; i++) EXPECT_EQ(m[i], want[i]);
  // dir parallel to up: the alternate up serves.
  const double down[3] = {0, -3, 0}, alt[3] = {1, 0, 0};
  ASSERT_EQ(tvrDMatrix43FromDirection(down, up, alt, eye, m), 0);
  EXPECT_EQ(m[1], 1.0);  // y axis is the alternate up
  double p[3];
  // Relative to the eye this is (0, -5, 0), five units along the view direction.
  const double ahead[3] = {0, -5, 5};
  tvrDMatrix43MultPoint(m, ahead, p);
  EXPECT_NEAR(p[2], -5.0, 1e-15);  // in front of the viewer along -z
  EXPECT_EQ(tvrDMatrix43FromDirection(down, up, up, eye, m), 1001);
  // A length of 1e-9 counts as no direction at all.
  const double none[3] = {0, 0, 1e-9};
  EXPECT_EQ(tvrDMatrix43FromDirection(none, up, nullptr, eye, m), 1001);
  EXPECT_EQ(tvrDMatrix43FromDirection(dir, up, nullptr, nullptr, m), 1006);
  ASSERT_EQ(tvrDMatrix43FromDirection(nullptr, nullptr, nullptr, eye, m), 0);
  EXPECT_EQ(m[11], -5.0);
}

TEST(AxisRotation, CoordinateAxes) {
  double m[12], p[3];
  ASSERT_EQ(tvrDMatrix43AxisRotation(2, M_PI / 2, m), 0);
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  tvrDMatrix43MultPoint(m, x, p);
  // The sense of turn is fixed per axis: x goes to -y about z, y to +z about x, and x to -z about
  // y.
  EXPECT_LT((Vector3d(p[0], p[1], p[2]) - Vector3d(0, -1, 0)).norm(), 1e-15);
  tvrDMatrix43AxisRotation(0, M_PI / 2, m);
  tvrDMatrix43MultPoint(m, y, p);
  EXPECT_LT((Vector3d(p[0], p[1], p[2]) - Vector3d(0, 0, 1)).norm(), 1e-15);
  tvrDMatrix43AxisRotation(1, M_PI / 2, m);
  tvrDMatrix43MultPoint(m, x, p);
  EXPECT_LT((Vector3d(p[0], p[1], p[2]) - Vector3d(0, 0, -1)).norm(), 1e-15);
  // m[0] is about 0 after the y rotation, so the 1 shows that an axis outside 0 to 2 still writes
  // the matrix.
  tvrDMatrix43AxisRotation(7, 1.0, m);
  EXPECT_EQ(m[0], 1.0);
  EXPECT_EQ(tvrDMatrix43AxisRotation(0, 1.0, nullptr), 1006);
  double len;
  const double v[3] = {2, 3, 6};
  EXPECT_EQ(tvrDVector3Length(v, &len), 0);
  EXPECT_EQ(len, 7.0);
  EXPECT_EQ(tvrDVector3Length(nullptr, &len), 1006);
}

// Ties go away from zero. Values such as 2.375 and 1.25 are exact in binary, so they are real
// ties.
TEST(RoundToDecimals, Table) {
  struct Case {
    double x;
    int places;
    double want;
  } const kCases[] = {
      {2.375, 2, 2.38},  {-2.375, 2, -2.38}, {1.25, 1, 1.3},        {-0.25, 1, -0.3},
      {0.5, 0, 1},       {3.96, 1, 4.0},     {0.1234567890123, 12, 0.123456789012},
      // Beyond the range of a 32-bit integer.
      {5e9 + 0.25, 1, 5e9 + 0.3}, {-3e9 - 0.5, 0, -3e9 - 1}, {0.5, 11, 0.5},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << " to " << c.places);
    double out = 0;
    EXPECT_EQ(tvrRoundToDecimals(c.x, c.places, &out), 0);
    // The allowance grows with the value: at 5e9 it is 0.005, since 5e9 + 0.3 has no exact double.
    EXPECT_NEAR(out, c.want, 1e-12 * std::fmax(1.0, std::fabs(c.want)));
  }
}

TEST(ViewMap, MatrixAndInverseRoundTrip) {
  TvrViewMap v;
  tvrViewMapInit(&v);
  EXPECT_EQ(itvrViewMapIsValid(&v), 1);
  TvrM4x3 m;
  tvrViewMapToM4x3(&v, &m);
  EXPECT_EQ(m.summary, 0u);
  for (int o = 0; o < 4; o++) {
    SCOPED_TRACE(o);
    v.scale = 2.5;
    v.orientation = o;
    v.x_offset = 3;
    v.y_offset = -4;
    TvrM4x3 fwd, inv;
    tvrViewMapToM4x3(&v, &fwd);
    tvrViewMapToM4x3Inverse(&v, &inv);
    EXPECT_EQ(fwd.summary & 0x10000, 0x10000u);
    EXPECT_EQ(fwd.scale, 2.5);
    EXPECT_EQ(inv.scale, 0.4);
    const double p[3] = {1, 0, 0};
    double q[3], back[3];
    tvrV1x3MultM4x3(p, &fwd, q);
    // o quarter turns carry (1, 0) to (cos, sin) of o * 90 degrees.
    EXPECT_NEAR(q[0], 2.5 * std::round(std::cos(o * M_PI / 2)) + 3, 1e-15);
    // For o = 1 the point goes to (0 + 3, 2.5 - 4) = (3, -1.5); round drops the tiny residue that
    // cos and sin leave at quarter turns.
    EXPECT_NEAR(q[1], 2.5 * std::round(std::sin(o * M_PI / 2)) - 4, 1e-15);
    tvrV1x3MultM4x3(q, &inv, back);
    EXPECT_NEAR(back[0], 1.0, 1e-15);
    EXPECT_NEAR(back[1], 0.0, 1e-15);
  }
  struct Case {
    double scale;
    int orientation;
    TvrBoolean want;
  } const kCases[] = {{0, 0, 0}, {1, -1, 0}, {1, 4, 0}, {0.1, 3, 1}};
  // A scale of zero could not be inverted, and orientation counts quarter turns from 0 to 3.
  for (const Case &c : kCases) {
    v.scale = c.scale;
    v.orientation = c.orientation;
    EXPECT_EQ(itvrViewMapIsValid(&v), c.want);
  }
}
}  // namespace
