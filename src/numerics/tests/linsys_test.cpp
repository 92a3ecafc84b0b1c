// Dense linear systems, checked against Eigen on random systems.
#include "numerics/linsys.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Mat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Flattens row by row, because Mat is RowMajor, and copies, because the solvers write the solution
// over b.
std::vector<double> to_vec(const Mat &m) {
  return std::vector<double>(m.data(), m.data() + m.size());
}

Mat random_matrix(int r, int c, std::mt19937 &rng) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  Mat m(r, c);
  for (int i = 0; i < r; i++)
    for (int j = 0; j < c; j++) m(i, j) = d(rng);
  return m;
}

}  // namespace

TEST(LinSys, SmallCases) {
  struct Case {
    const char *name;
    std::vector<double> A, b;
    double tol;
    int rc, sign;
    // Empty for the singular cases: the comparison loop then runs zero times and b is left
    // unchecked.
    std::vector<double> x;
  } cases[] = {
      {"row exchange", {0, 1, 1, 0}, {2, 3}, 1e-9, 0, -1, {3, 2}},
      {"negative pivot", {-2, 0, 0, 1}, {4, 1}, 1e-9, 0, -1, {-2, 1}},
      {"pivot equal to tol is singular", {1e-4, 0, 0, 1}, {1, 1}, 1e-4, 1, 0, {}},
      {"zero column", {0, 1, 0, 1}, {1, 1}, 1e-12, 1, 0, {}},
      {"upper triangular", {2, 1, 0, 4}, {4, 8}, 1e-9, 0, 1, {1, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> A = c.A, b = c.b;
    int sign = 7;
    // A pivot no larger than tol counts as zero, which returns 1 and sets sign to 0. In the first
    // case the two rows must be exchanged, which makes the determinant -1 and the solution (3, 2).
    EXPECT_EQ(solve_lin_sys_1rhs_det_sign(2, A.data(), b.data(), c.tol, &sign), c.rc);
    EXPECT_EQ(sign, c.sign);
    for (size_t i = 0; i < c.x.size(); i++) EXPECT_NEAR(b[i], c.x[i], 1e-12);
  }
}

TEST(LinSys, RandomSystemsMatchEigen) {
  std::mt19937 rng(3);
  for (int n : {1, 3, 8, 25, 26, 40}) {  // 26 and 40 take row pointers from the heap
    SCOPED_TRACE("n = " + std::to_string(n));
    Mat A = random_matrix(n, n, rng) + 0.5 * Mat::Identity(n, n);
    // A block-structured system: many zero factors are skipped.
    if (n > 3) A.block(0, n / 2, n / 2, n - n / 2).setZero();
    const int k = 3;
    Mat B = random_matrix(k, n, rng);  // k right-hand sides, one per row
    std::vector<double> a = to_vec(A), b = to_vec(B);
    int sign = 0;
    ASSERT_EQ(solve_lin_sys_det_sign(n, k, a.data(), b.data(), 1e-12, &sign), 0);
    EXPECT_EQ(sign, A.determinant() > 0 ? 1 : -1);
    // Eigen expects right-hand sides as columns, while b holds them as rows, hence both
    // transposes.
    Mat X = A.partialPivLu().solve(B.transpose()).transpose();
    for (int r = 0; r < k; r++)
      for (int i = 0; i < n; i++) EXPECT_NEAR(b[r * n + i], X(r, i), 1e-9);
    // The plain forms give the same solution.
    a = to_vec(A);
    // The first solve replaced b by the solution, so the inputs are loaded again before the
    // second.
    b = to_vec(B);
    ASSERT_EQ(solve_lin_sys(n, k, a.data(), b.data(), 1e-12), 0);
    for (int i = 0; i < n; i++) EXPECT_NEAR(b[i], X(0, i), 1e-9);
  }
}

TEST(LinSys, LineClosestParams) {
  // Line 1: the x axis; line 2 through (1, 2, 3) along y: closest at t1 = 1
  // on the first and t2 = -2 on the second.
  double l1[6] = {0, 0, 0, 1, 0, 0};
  double l2[6] = {1, 2, 3, 0, 1, 0};
  double t1 = 9, t2 = 9;
  ASSERT_EQ(line_closest_params(l1, l2, &t1, &t2), 0);
  EXPECT_NEAR(t1, 1.0, 1e-12);
  EXPECT_NEAR(t2, -2.0, 1e-12);
  // Nearly parallel: k = 0.99996 is parallel for 1e-4 but not for 1.96e-6.
  double k = 0.99996, s = std::sqrt(1 - k * k);
  double l3[6] = {0, 1, 0, k, s, 0};
  t1 = t2 = 9;
  EXPECT_EQ(line_closest_params(l1, l3, &t1, &t2), 1);
  EXPECT_EQ(t1, 9);  // untouched
  EXPECT_EQ(line_closest_params_fine(l1, l3, &t1, &t2), 0);
  double p1[3] = {t1, 0, 0}, p2[3] = {t2 * k, 1 + t2 * s, 0};
  EXPECT_NEAR(p1[0], p2[0], 1e-6);  // the lines cross in the plane z = 0
  EXPECT_NEAR(p2[1], 0.0, 1e-6);
}

TEST(LinSys, NullSpaceBasis) {
  std::mt19937 rng(5);
  struct Case {
    const char *name;
    Mat A;
    // Columns minus rank: the 4x6 product of a 4x3 and a 3x6 factor has rank 3, which leaves 6 - 3
    // = 3.
    int dim;
  } cases[] = {
      {"zero 3x3", Mat::Zero(3, 3), 3},
      {"identity", Mat::Identity(3, 3), 0},
      {"rank 3 of 4x6", random_matrix(4, 3, rng) * random_matrix(3, 6, rng), 3},
      {"rank 2 of 25x5", random_matrix(25, 2, rng) * random_matrix(2, 5, rng), 3},
      {"wide 2x4", random_matrix(2, 4, rng), 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int m = static_cast<int>(c.A.rows()), n = static_cast<int>(c.A.cols());
    // Room for n vectors of length n, the most a null space can need; the zero matrix uses all of
    // it.
    std::vector<double> a = to_vec(c.A), out(n * n, 0.0);
    int dim = null_space_basis(m, n, a.data(), out.data());
    ASSERT_EQ(dim, c.dim);
    Mat N = Eigen::Map<Mat>(out.data(), dim, n);
    // The identity leaves no basis vectors, and Eigen's maxCoeff must not be called on an empty
    // matrix.
    if (dim == 0) continue;
    EXPECT_LT((c.A * N.transpose()).cwiseAbs().maxCoeff(), 1e-9);
    // Small residuals alone would also accept zero or repeated vectors; full rank shows that the
    // rows are independent.
    Eigen::FullPivLU<Mat> lu(N);
    EXPECT_EQ(lu.rank(), dim);
  }
  // The zero matrix gives exactly the unit vectors.
  std::vector<double> z(9, 0.0), out(9, -1.0);
  ASSERT_EQ(null_space_basis(3, 3, z.data(), out.data()), 3);
  for (int i = 0; i < 9; i++) EXPECT_EQ(out[i], i % 4 == 0 ? 1.0 : 0.0);
}

TEST(LinSys, MinimumNormSolutions) {
  std::mt19937 rng(9);
  const int m = 6, n = 3;
  Mat A = random_matrix(m, n, rng);
  // Eigen's Random does not draw from rng, so seed 9 fixes A but not c.
  Eigen::VectorXd c = Eigen::VectorXd::Random(n);
  std::vector<double> y(m), cv(c.data(), c.data() + n);
  double norm = 0;
  ASSERT_EQ(min_norm_solve(m, n, A.data(), cv.data(), y.data(), &norm), 0);
  // Y is a view of y, not a copy, so it also shows the result of the constrained solve further
  // down.
  Eigen::Map<Eigen::VectorXd> Y(y.data(), m);
  // A^T y = c, and y is the least-norm solution (in the range of A).
  EXPECT_LT((A.transpose() * Y - c).norm(), 1e-10);
  Eigen::VectorXd ref = A.transpose().completeOrthogonalDecomposition().solve(c);
  EXPECT_LT((Y - ref).norm(), 1e-10);
  EXPECT_NEAR(norm, Y.norm(), 1e-12);
  // Equal columns: A^T A is singular.
  Mat S = A;
  S.col(2) = S.col(1);
  EXPECT_EQ(min_norm_solve(m, n, S.data(), cv.data(), y.data(), nullptr), 1);

  // The bordered variant: its first block of rows still demands A^T y = c.
  std::vector<double> v(m, 0.0);
  v[0] = 3.0;
  // v becomes the unit vector (1, 0, ..., 0), and the norm reported is that of y without its part
  // along v, which is why y[0] squared is subtracted below.
  ASSERT_EQ(min_norm_solve_constrained(m, n, A.data(), cv.data(), v.data(), y.data(), &norm), 0);
  EXPECT_DOUBLE_EQ(v[0], 1.0);  // normalised in place
  EXPECT_LT((A.transpose() * Y - c).norm(), 1e-10);
  EXPECT_NEAR(norm, std::sqrt(Y.squaredNorm() - y[0] * y[0]), 1e-12);
}

TEST(LinSys, CyclicTridiagonal) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  const int N = 7, width = 2, other = 3;
  std::vector<double> lower(N), diag(N), upper(N);
  for (int k = 0; k < N; k++) {
    lower[k] = d(rng);
    upper[k] = d(rng);
    // Diagonals of at least 3 outweigh the other entries of a row, at most 2 in total, so the
    // system is well conditioned.
    diag[k] = 4.0 + d(rng);
  }
  double corner_first = 0.7, corner_last = -0.4;
  Mat M = Mat::Zero(N, N);
  for (int k = 0; k < N; k++) {
    // lower[0] and upper[N - 1] have no place in the matrix; the two wrap-around entries are
    // passed separately as corners.
    M(k, k) = diag[k];
    if (k > 0) M(k, k - 1) = lower[k];
    if (k + 1 < N) M(k, k + 1) = upper[k];
  }
  M(0, N - 1) = corner_first;
  M(N - 1, 0) = corner_last;
  for (int layout : {1, 0}) {
    SCOPED_TRACE(layout ? "unknowns along d1" : "unknowns along d2");
    int d1 = layout ? N : other, d2 = layout ? other : N;
    std::vector<double> rhs(d1 * d2 * width);
    for (auto &r : rhs) r = d(rng);
    std::vector<double> orig = rhs;
    ASSERT_EQ(solve_cyclic_tridiagonal(d1, d2, width, lower.data(), diag.data(), upper.data(),
                                       corner_first, corner_last, layout, rhs.data()),
              0);
    for (int o = 0; o < other; o++)
      for (int w = 0; w < width; w++) {
        Eigen::VectorXd b(N), x(N);
        for (int k = 0; k < N; k++) {
          // Maps unknown k of system o, component w, to the flat array. For k = 2, o = 1, w = 1 it
          // is (7 + 2) * 2 + 1 = 19 along d1 and (2 * 3 + 1) * 2 + 1 = 15 along d2.
          int idx = layout ? (o * d1 + k) * width + w : (k * d1 + o) * width + w;
          b(k) = orig[idx];
          x(k) = rhs[idx];
        }
        EXPECT_LT((M * x - b).norm(), 1e-10);
      }
  }
  std::vector<double> two(2, 1.0);
  // Two unknowns are refused with 30: each would be the other's neighbour on both sides.
  EXPECT_EQ(solve_cyclic_tridiagonal(2, 1, 1, lower.data(), diag.data(), upper.data(), 0, 0, 1,
                                     two.data()),
            30);
}

TEST(LinSys, QuadraticInterpolationAndSafeSqrt) {
  // Exact for quadratics: y(t) = (t^2, 3t - 1).
  auto f = [](double t, double *y) {
    y[0] = t * t;
    y[1] = 3 * t - 1;
  };
  double y0[2], y1[2], y2[2], v[2], dv[2];
  f(0.5, y0);
  f(1.0, y1);
  f(2.5, y2);
  // Three nodes fix a quadratic, so the values at 1.7 must be exact up to rounding: (2.89, 4.1)
  // with derivatives (3.4, 3).
  quadratic_interp3(0.5, 1.0, 2.5, 2, y0, y1, y2, 1.7, v, dv);
  EXPECT_NEAR(v[0], 1.7 * 1.7, 1e-12);
  EXPECT_NEAR(v[1], 3 * 1.7 - 1, 1e-12);
  EXPECT_NEAR(dv[0], 2 * 1.7, 1e-12);
  EXPECT_NEAR(dv[1], 3.0, 1e-12);
  quadratic_interp3(0.5, 1.0, 2.5, 2, y0, y1, y2, 1.0, nullptr, dv);  // outputs optional

  // A slightly negative argument is taken as rounding noise and gives 0; -1e-12 is already beyond
  // that and gives NaN.
  EXPECT_EQ(safe_sqrt(-1e-14), 0.0);
  EXPECT_EQ(safe_sqrt(4.0), 2.0);
  EXPECT_TRUE(std::isnan(safe_sqrt(-1e-12)));
}
