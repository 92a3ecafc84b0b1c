/*
 * Runs the Newton solvers, the Cholesky routines, the normal-equation accumulator and the
 * Gram-Schmidt routine on small problems with known answers, checking results and return codes.
 * The solvers work through callbacks: mode 0 fills the residual f and the row-major Jacobian j,
 * and mode 1 looks at f and answers 1 once it is small enough. Client structs travel through the
 * integer user argument, count the mode-0 calls and inject failures at chosen ones. The
 * linear-algebra tests depend on exact codes, such as the 1-based number of the failing pivot.
 */
#include "numerics/newton.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <vector>

namespace {

// F(x, y) = (x^2 + y^2 - 4, x - y): root (sqrt 2, sqrt 2).
void circle_line(const double *x, double *f, double *j) {
  f[0] = x[0] * x[0] + x[1] * x[1] - 4;
  f[1] = x[0] - x[1];
  // Row 0 of the Jacobian holds the x and y derivatives of the circle equation, row 1 those of the
  // line. The determinant is -2(x + y), so the start (1, 0.5) used below is regular.
  j[0] = 2 * x[0];
  j[1] = 2 * x[1];
  j[2] = 1;
  j[3] = -1;
}

// Script and log for retry_eval. The defaults inject nothing: error index -1 cannot match a call
// counter that starts at 0.
struct RetryClient {
  int calls = 0;
  int singular_first = 0;   // number of mode-0 calls that give a singular J
  int answer_first = 0;     // answer to the first evaluation
  int client_error_at = -1; // mode-0 call index that answers 77
  std::vector<int> retry_seen;
};

int retry_eval(const double *x, intptr_t user, int retry, int mode, int, double *f, double *j) {
  RetryClient *c = reinterpret_cast<RetryClient *>(user);
  // Convergence queries return before the counter moves, so call indices and retry_seen cover
  // evaluations alone.
  if (mode == 1) {
    return std::fabs(f[0]) + std::fabs(f[1]) < 1e-13 ? 1 : 0;
  }
  const int call = c->calls++;
  c->retry_seen.push_back(retry);
  // Leaves before f and j are written, so a solver that gets a nonzero answer here must not read
  // them.
  if (call == 0 && c->answer_first) return c->answer_first;
  if (call == c->client_error_at) return 77;
  circle_line(x, f, j);
  // Zeroing happens after circle_line, so f stays valid and just the matrix is singular. With
  // singular_first = 1, call 0 fails and call 1 delivers a regular matrix; with 2, the repeated
  // attempt fails as well.
  if (call < c->singular_first) j[0] = j[1] = j[2] = j[3] = 0.0;
  return 0;
}

TEST(NewtonRetry, ConvergesAndReportsIterations) {
  RetryClient c;
  const double x0[2] = {1, 0.5};
  double x[2];
  int it = -1;
  EXPECT_EQ(newton_n_solve_with_retry(2, x0, reinterpret_cast<intptr_t>(&c), retry_eval, &it, x), 0);
  EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(x[1], std::sqrt(2.0), 1e-12);
  EXPECT_GT(it, 1);
  EXPECT_LT(it, 30);
}

// An answer of 1 from the first evaluation ends the solve with success, while 77 comes back
// unchanged. A singular matrix earns one more evaluation with retry set; if that is singular too,
// the result is 10.
TEST(NewtonRetry, Outcomes) {
  struct Case {
    const char *name;
    int singular_first, answer_first, client_error_at;
    int expected;
  } const kCases[] = {
      {"converged at once", 0, 1, -1, 0},
      {"client value passed on", 0, 0, 2, 77},
      {"retry repairs the system", 1, 0, -1, 0},
      {"singular twice", 2, 0, -1, 10},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    RetryClient c;
    c.singular_first = k.singular_first;
    c.answer_first = k.answer_first;
    c.client_error_at = k.client_error_at;
    const double x0[2] = {1, 0.5};
    double x[2] = {0, 0};
    EXPECT_EQ(newton_n_solve_with_retry(2, x0, reinterpret_cast<intptr_t>(&c), retry_eval, nullptr, x),
              k.expected);
    // x was preset to zeros, so finding exactly (1, 0.5) proves that the start point was copied
    // out although no step was taken.
    if (k.answer_first) {
      EXPECT_EQ(x[0], 1.0);
      EXPECT_EQ(x[1], 0.5);
    }
    if (k.singular_first == 1) {
      // At least three evaluations are needed: the singular one, its repetition and one after a
      // step. The last shows that retry stays 1 for the rest of the solve instead of dropping back
      // to 0.
      ASSERT_GE(c.retry_seen.size(), 3u);
      EXPECT_EQ(c.retry_seen[0], 0);
      for (size_t i = 1; i < c.retry_seen.size(); ++i) EXPECT_EQ(c.retry_seen[i], 1) << i;
    }
  }
}

TEST(NewtonRetry, GivesUpAfterThirtyIterations) {
  // F(x) = x^2 + 1 has no real root; the Jacobian 2x stays regular.
  auto eval = [](const double *x, intptr_t, int, int mode, int, double *f, double *j) {
    if (mode == 0) {
      f[0] = x[0] * x[0] + 1;
      j[0] = 2 * x[0];
    }
    // Mode 1 also lands here and gets 0, so convergence is not reported and the iteration limit
    // has to end the solve.
    return 0;
  };
  const double x0 = 0.3;
  double x;
  int it = 0;
  EXPECT_EQ(newton_n_solve_with_retry(1, &x0, 0, eval, &it, &x), 33);
  // The reported iteration is the zero-based index of the last one, hence 29 after thirty.
  EXPECT_EQ(it, 29);
}

TEST(NewtonRetry, LargeSystemUsesHeapWork) {
  // 12 decoupled equations x_i^2 = i + 1.
  auto eval = [](const double *x, intptr_t, int, int mode, int, double *f, double *j) {
    const int n = 12;
    if (mode == 1) {
      double s = 0;
      for (int i = 0; i < n; ++i) s += std::fabs(f[i]);
      return s < 1e-14 ? 1 : 0;
    }
    for (int i = 0; i < n; ++i) {
      f[i] = x[i] * x[i] - (i + 1);
      for (int k = 0; k < n; ++k) j[i * n + k] = i == k ? 2 * x[i] : 0;
    }
    return 0;
  };
  // Starting from positive values leads Newton to the positive roots, which the square roots below
  // expect.
  std::vector<double> x0(12, 1.0), x(12);
  EXPECT_EQ(newton_n_solve_with_retry(12, x0.data(), 0, eval, nullptr, x.data()), 0);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], std::sqrt(i + 1.0), 1e-12);
}

struct LimitedClient {
  int calls = 0;
  int error_at = -1;
  bool singular = false;
};

// Same system as retry_eval, but with another argument order and no retry flag, so the two
// callbacks are not interchangeable.
int limited_eval(const double *x, double *f, double *j, int mode, intptr_t user) {
  LimitedClient *c = reinterpret_cast<LimitedClient *>(user);
  if (mode == 1) return std::fabs(f[0]) + std::fabs(f[1]) < 1e-13 ? 1 : 0;
  // The counter moves even when the call fails. With error_at = 1, call 0 succeeds and call 1
  // returns 5, which leaves calls at 2 as the table expects.
  if (c->calls++ == c->error_at) return 5;
  circle_line(x, f, j);
  if (c->singular) j[0] = j[1] = j[2] = j[3] = 0;
  return 0;
}

TEST(NewtonLimited, Outcomes) {
  struct Case {
    const char *name;
    int max_iterations, error_at;
    bool singular;
    int expected;
    int calls;  // -1: not checked
  } const kCases[] = {
      {"no iterations, no call", 0, -1, false, 33, 0},
      {"converges", 30, -1, false, 0, -1},
      {"too few iterations", 2, -1, false, 33, 2},
      {"client error folded into 30", 30, 1, false, 30, 2},
      {"singular at once", 30, -1, true, 10, 1},
  };
  // Unlike the retry solver, this one turns the client's 5 into 30 and gives up on the first
  // singular matrix after a single call. A limit of 0 returns 33 without evaluating anything.
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    LimitedClient c;
    c.error_at = k.error_at;
    c.singular = k.singular;
    // x is both start point and result here, so it must be set again for each case.
    double x[2] = {1, 0.5};
    EXPECT_EQ(newton_n_solve_limited(2, limited_eval, reinterpret_cast<intptr_t>(&c), k.max_iterations, x),
              k.expected);
    if (k.calls >= 0) {
      EXPECT_EQ(c.calls, k.calls);
    }
    if (k.expected == 0) {
      EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-12);
    }
  }
}

TEST(NewtonLimited, NoUserPassesZero) {
  auto eval = [](const double *x, double *f, double *j, int mode, intptr_t user) {
    // EXPECT works inside this lambda because it does not return; an ASSERT would need a void
    // function.
    EXPECT_EQ(user, 0);
    if (mode == 1) return std::fabs(f[0]) < 1e-15 ? 1 : 0;
    f[0] = x[0] - 3;
    j[0] = 1;
    return 0;
  };
  double x = 0;
  EXPECT_EQ(newton_n_solve_limited_nouser(1, eval, 5, &x), 0);
  // The equation is linear, so one step from 0 gives f = -3, j = 1 and x = 3 without rounding,
  // which permits the exact comparison.
  EXPECT_EQ(x, 3.0);
}

TEST(Cholesky, FactorsAndFailures) {
  // Worked factor: sqrt(4) = 2, then 2 / 2 = 1, then sqrt(3 - 1 * 1) = sqrt(2). The result
  // replaces the input.
  double a[] = {4, 2, 2, 3};
  EXPECT_EQ(cholesky_factor(2, a), 0);
  EXPECT_NEAR(a[0], 2, 1e-15);
  EXPECT_NEAR(a[1], 1, 1e-15);
  EXPECT_NEAR(a[2], 1, 1e-15) << "mirrored into the lower triangle";
  EXPECT_NEAR(a[3], std::sqrt(2.0), 1e-15);
  double singular[] = {1, 1, 1, 1};
  // The first pivot is 1 and the second 1 - 1 * 1 = 0, so the code is 2. The negative leading
  // entry below fails at pivot 1.
  EXPECT_EQ(cholesky_factor(2, singular), 2);
  double neg[] = {-1, 0, 0, 1};
  EXPECT_EQ(cholesky_factor(2, neg), 1);
  double b[] = {1, 2};
  double x[] = {9, 9};
  double s2[] = {1, 1, 1, 1};
  EXPECT_EQ(cholesky_solve(2, s2, b, x), 2);
  EXPECT_EQ(x[0], 9.0) << "x untouched on failure";
}

TEST(Cholesky, SolvesLikeReferenceInPlace) {
  const int n = 6;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(-1, 1);
  Eigen::MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m(i, j) = d(rng);
  // Adding the identity keeps every eigenvalue at 1 or above, up to rounding, so the factorisation
  // cannot fail on an unlucky random matrix.
  Eigen::MatrixXd spd = m * m.transpose() + Eigen::MatrixXd::Identity(n, n);
  Eigen::VectorXd rhs(n);
  for (int i = 0; i < n; ++i) rhs(i) = d(rng);
  Eigen::VectorXd ref = spd.ldlt().solve(rhs);
  std::vector<double> a(n * n), b(n);
  for (int i = 0; i < n; ++i) {
    b[i] = rhs(i);
    for (int j = 0; j < n; ++j) a[i * n + j] = spd(i, j);
  }
  // The right-hand side and the solution share one array, so the solver must cope with b being
  // overwritten as it goes.
  EXPECT_EQ(cholesky_solve(n, a.data(), b.data(), b.data()), 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], ref(i), 1e-10);
}

// Observations (x, y) for fits of y = c0 + c1 x (+ further powers).
int poly_row(intptr_t user, const double *obs, double *row) {
  // user carries the number of coefficients as a plain integer, not a pointer. For n = 2 and x = 3
  // the row is (1, 3).
  const int n = static_cast<int>(user);
  double p = 1;
  for (int i = 0; i < n; ++i, p *= obs[0]) row[i] = p;
  return 0;
}

TEST(NormalEquations, WeightedLineFit) {
  // Points on y = 1 + 2x plus one outlier whose weight is zero.
  const double data[] = {0, 1, 1, 3, 2, 5, 3, 100};
  const double r[] = {1, 3, 5, 100};
  const double w[] = {1, 2, 0.5, 0};
  double x[2];
  EXPECT_EQ(accumulate_normal_equations(4, data, 2, r, w, 2, poly_row, 2, x), 0);
  EXPECT_NEAR(x[0], 1, 1e-12);
  EXPECT_NEAR(x[1], 2, 1e-12);
  // Unweighted, the outlier pulls the fit.
  EXPECT_EQ(accumulate_normal_equations(4, data, 2, r, nullptr, 2, poly_row, 2, x), 0);
  // With equal weights the slope is 149.5 / 5 = 29.9, far from the 2 of the three good points.
  EXPECT_GT(x[1], 10);
}

TEST(NormalEquations, ErrorsAndLargeSystems) {
  auto failing = [](intptr_t, const double *, double *) { return 42; };
  const double data[] = {0, 1};
  const double r[] = {1};
  double x[2];
  EXPECT_EQ(accumulate_normal_equations(1, data, 2, r, nullptr, 2, failing, 0, x), 42);
  // One observation cannot fix two unknowns: the second pivot fails.
  EXPECT_EQ(accumulate_normal_equations(1, data, 2, r, nullptr, 2, poly_row, 2, x), 2);
  // 21 unknowns, one observation per unit vector: work arrays from the heap.
  const int n = 21;
  std::vector<double> obs(n), target(n);
  for (int i = 0; i < n; ++i) {
    obs[i] = i;
    target[i] = i * 0.5;
  }
  // The observation holds the index of the unknown it fixes. The normal matrix becomes the
  // identity, so the solution must equal the targets.
  auto unit = [](intptr_t user, const double *o, double *row) {
    for (int i = 0; i < static_cast<int>(user); ++i) row[i] = i == static_cast<int>(*o) ? 1 : 0;
    return 0;
  };
  std::vector<double> sol(n);
  EXPECT_EQ(accumulate_normal_equations(n, obs.data(), 1, target.data(), nullptr, n, unit, n, sol.data()), 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(sol[i], i * 0.5, 1e-12);
}

TEST(GramSchmidt, DropsDependentVectorsAndPacks) {
  double a[] = {1, 0, 0}, b[] = {2, 0, 0}, c[] = {0, 1, 0};
  double *v[] = {a, b, c};
  // b is a multiple of a and drops out. The content of c is then moved into b's storage, which the
  // checks on b itself show.
  EXPECT_EQ(gram_schmidt_vectors(3, 3, 0, v), 2);
  EXPECT_EQ(a[0], 1.0);
  EXPECT_EQ(b[0], 0.0);
  EXPECT_EQ(b[1], 1.0);
  double p[] = {1, 1, 0, 0}, q[] = {1, 0, 1, 0}, s[] = {3, 3, 0, 0};
  double *w[] = {p, q, s};
  EXPECT_EQ(gram_schmidt_vectors(4, 3, 0, w), 2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      double dot = 0;
      for (int k = 0; k < 4; ++k) dot += w[i][k] * w[j][k];
      EXPECT_NEAR(dot, i == j ? 1 : 0, 1e-12);
    }
  // Vectors before start count as orthonormal already.
  double e0[] = {1, 0}, e1[] = {5, 7};
  double *u[] = {e0, e1};
  // e0 is taken as it is and counted in the result. Removing 5 * e0 from (5, 7) leaves (0, 7),
  // which normalises to (0, 1).
  EXPECT_EQ(gram_schmidt_vectors(2, 2, 1, u), 2);
  EXPECT_NEAR(e1[0], 0, 1e-15);
  EXPECT_NEAR(e1[1], 1, 1e-15);
}

}  // namespace
