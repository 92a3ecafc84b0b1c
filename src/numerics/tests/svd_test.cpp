/*
 * Checks an in-place singular value decomposition of row-major matrices against LAPACK, against
 * its own definition and on edge cases. decompose runs it on a copy of the input, and
 * expect_factorisation multiplies the factors back together, so the tests that use it do not
 * depend on the signs or the order of the singular vectors. The sign rule comes from a hook that
 * is looked up by name and then kept in state shared by the whole process, so the test that
 * rebinds it also has to put it back.
 */
#include "numerics/svd.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numerics/svd_int.h"
#include "basictk/bind/vyk_bind.h"

namespace {

// u starts as the m x n input and is overwritten with U. w has n values and v is n x n, where
// column k of u and of v belongs to w[k].
struct Result {
  int status;
  std::vector<double> u, w, v;
};

Result decompose(const std::vector<double> &a, int m, int n) {
  // The filler -7.0 lets a test tell outputs that were not written from computed ones.
  Result r{0, a, std::vector<double>(n, -7.0), std::vector<double>(n * n, -7.0)};
  r.status = singular_value_decomposition(r.u.data(), m, n, r.w.data(), r.v.data());
  return r;
}

// The matrix is taken by value because dgesvd destroys it. Only the values are requested, and they
// come back in descending order.
std::vector<double> lapack_singular_values(std::vector<double> a, int m, int n) {
  std::vector<double> s(n), superb(n);
  EXPECT_EQ(0, LAPACKE_dgesvd(LAPACK_ROW_MAJOR, 'N', 'N', m, n, a.data(), n, s.data(), nullptr, 1,
                              nullptr, 1, superb.data()));
  return s;
}

// U diag(w) V^T rebuilds a; U has orthonormal columns and V is orthogonal.
void expect_factorisation(const Result &r, const std::vector<double> &a, int m, int n,
                          double tol) {
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += r.u[i * n + k] * r.w[k] * r.v[j * n + k];
      EXPECT_NEAR(a[i * n + j], s, tol) << i << "," << j;
    }
  for (int p = 0; p < n; ++p)
    for (int q = 0; q < n; ++q) {
      double uu = 0, vv = 0;
      for (int i = 0; i < m; ++i) uu += r.u[i * n + p] * r.u[i * n + q];
      for (int i = 0; i < n; ++i) vv += r.v[i * n + p] * r.v[i * n + q];
      // A zero singular value may leave its U column zero.
      if (r.w[p] > 1e-10 && r.w[q] > 1e-10) {
        EXPECT_NEAR(p == q ? 1.0 : 0.0, uu, tol);
      }
      EXPECT_NEAR(p == q ? 1.0 : 0.0, vv, tol);
    }
  for (double x : r.w) EXPECT_GE(x, 0.0);
}

std::vector<double> sorted_desc(std::vector<double> v) {
  // Sorting through reverse iterators puts the largest value first.
  std::sort(v.rbegin(), v.rend());
  return v;
}

TEST(Svd, AgreesWithLapackOnRandomAndRankDeficientMatrices) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> d(-3, 3);
  struct Case {
    const char *name;
    int m, n, rank;  // rank < n: a product of m x rank and rank x n factors
  };
  const Case kCases[] = {{"square", 5, 5, 5},   {"tall", 9, 4, 4},     {"single column", 6, 1, 1},
                         {"rank 2 of 4", 7, 4, 2}, {"rank 1 square", 5, 5, 1},
                         {"rank 3 of 6", 10, 6, 3}, {"wide rank", 12, 8, 8}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> a(c.m * c.n);
    if (c.rank == c.n) {
      for (double &x : a) x = d(rng);
    } else {
      std::vector<double> l(c.m * c.rank), rt(c.rank * c.n);
      for (double &x : l) x = d(rng);
      for (double &x : rt) x = d(rng);
      for (int i = 0; i < c.m; ++i)
        for (int j = 0; j < c.n; ++j)
          for (int k = 0; k < c.rank; ++k) a[i * c.n + j] += l[i * c.rank + k] * rt[k * c.n + j];
    }
    Result r = decompose(a, c.m, c.n);
    ASSERT_EQ(0, r.status);
    expect_factorisation(r, a, c.m, c.n, 1e-10);
    // The decomposition leaves w in no promised order, so it is sorted before it is compared with
    // LAPACK's descending values.
    std::vector<double> ours = sorted_desc(r.w), ref = lapack_singular_values(a, c.m, c.n);
    for (int k = 0; k < c.n; ++k) EXPECT_NEAR(ref[k], ours[k], 1e-10 * ref[0]) << k;
    int zeros = 0;
    // Zero is judged relative to the largest value, since rounding leaves small remainders: a 7 x
    // 4 matrix of rank 2 must show two of them.
    for (double x : ours) zeros += x < 1e-10 * ours[0];
    EXPECT_EQ(c.n - c.rank, zeros);
  }
}

TEST(Svd, RefusesWideMatricesWithoutTouchingThem) {
  std::vector<double> a = {1, 2, 3, 4, 5, 6};
  Result r = decompose(a, 2, 3);
  // Two rows and three columns are refused with 24 before any output is written, so the input and
  // the fillers are all still there.
  EXPECT_EQ(24, r.status);
  EXPECT_EQ(a, r.u);
  EXPECT_EQ(std::vector<double>(3, -7.0), r.w);
  EXPECT_EQ(std::vector<double>(9, -7.0), r.v);
}

TEST(Svd, ZeroMatrixGivesIdentityFactors) {
  Result r = decompose(std::vector<double>(12, 0.0), 4, 3);
  ASSERT_EQ(0, r.status);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(i == j ? 1.0 : 0.0, r.u[i * 3 + j]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0.0, r.w[i]);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(i == j ? 1.0 : 0.0, r.v[i * 3 + j]);
  }
}

TEST(Svd, SmallEntriesAreCleanedAndValuesStayUnsorted) {
  // The exact singular values would be about 1 + 5e-14 and 1 - 5e-14. Getting exactly 1.0 twice
  // shows that the entry 1e-13 was taken as zero.
  Result tiny = decompose({1, 1e-13, 0, 1}, 2, 2);
  ASSERT_EQ(0, tiny.status);
  EXPECT_EQ(1.0, tiny.w[0]);
  EXPECT_EQ(1.0, tiny.w[1]);

  std::vector<double> diag = {-2, 0, 0, 3};
  Result r = decompose(diag, 2, 2);
  ASSERT_EQ(0, r.status);
  // The smaller value comes first, as on the diagonal of the input.
  EXPECT_DOUBLE_EQ(2.0, r.w[0]);
  EXPECT_DOUBLE_EQ(3.0, r.w[1]);
  expect_factorisation(r, diag, 2, 2, 1e-15);
  // The sign of -2 ends up in V's first column.
  EXPECT_DOUBLE_EQ(-1.0, r.v[0] * r.u[0]);
}

// Non-finite data ends the iteration: it never loops.
TEST(Svd, NonFiniteInputEnds) {
  const double inf = INFINITY, nan = NAN;
  const std::vector<double> kInputs[] = {{nan, 1, 2, 3},    {inf, 1, 2, 3},   {1, nan, nan, 1},
                                         {1, 2, 3, 4, nan, 6}, {-inf, inf, 0, 1}};
  for (const auto &a : kInputs) {
    // The inputs have two columns, so 4 numbers make a 2 x 2 matrix and 6 make a 3 x 2 one.
    const int m = static_cast<int>(a.size()) / 2;
    Result r = decompose(a, m, 2);
    // Which of the three statuses comes back is left open; what counts is that the call returns.
    EXPECT_TRUE(r.status == 0 || r.status == 26 || r.status == 33) << r.status;
  }
}

int g_stabilize_answer = 0;
int stabilize_hook() { return g_stabilize_answer; }

TEST(Svd, SignRuleFollowsTheHookKeptAtTheFirstCall) {
  // An earlier decomposition in the same process may already have looked up the hook, so that
  // state is dropped first.
  svd_forget_sign_hook();
  VykFunc previous = nullptr;
  vyk_rebind("should_stabilize_sign", vyk_func_not_bound(), &previous);
  // With nothing bound the answer is 0, and this first call also fixes the missing hook until it
  // is forgotten.
  EXPECT_EQ(0, svd_should_stabilize_sign());
  vyk_rebind("should_stabilize_sign", reinterpret_cast<VykFunc>(&stabilize_hook), &previous);
  g_stabilize_answer = 1;
  EXPECT_EQ(0, svd_should_stabilize_sign()) << "a binding after the first call is not seen";

  // A pivot that is negative only by rounding: the stabilised rule treats it
  // as non-negative, which turns the reflection and so the sign of U.
  const std::vector<double> a = {-1e-12, 1};
  // This has to run before the hook is forgotten, while the unbound state is still the one in
  // force.
  Result plain = decompose(a, 2, 1);
  svd_forget_sign_hook();
  EXPECT_EQ(1, svd_should_stabilize_sign());
  Result stable = decompose(a, 2, 1);
  // The function is kept and not its answer, so a changed answer shows at the next call without
  // forgetting the hook.
  g_stabilize_answer = 0;
  EXPECT_EQ(0, svd_should_stabilize_sign());
  ASSERT_EQ(0, plain.status);
  ASSERT_EQ(0, stable.status);
  expect_factorisation(plain, a, 2, 1, 1e-15);
  expect_factorisation(stable, a, 2, 1, 1e-15);
  EXPECT_DOUBLE_EQ(plain.w[0], stable.w[0]);
  // The signs of u and v turn together, so their product, and with it the rebuilt matrix, is the
  // same under both rules.
  EXPECT_DOUBLE_EQ(-plain.u[1] * plain.v[0], -stable.u[1] * stable.v[0]);
  EXPECT_DOUBLE_EQ(-plain.u[1], stable.u[1]);

  // Both steps are needed to leave the default rule to later tests: unbinding alone would keep the
  // hook already looked up.
  vyk_rebind("should_stabilize_sign", vyk_func_not_bound(), &previous);
  svd_forget_sign_hook();
}

}  // namespace
