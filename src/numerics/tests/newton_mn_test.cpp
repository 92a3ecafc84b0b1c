/*
 * Checks Newton solvers for m x n and square nonlinear systems, from the single linear step to the
 * whole iteration. The step tests compare with a LAPACK reference; a step solves J * step = F and
 * is subtracted from the iterate. The solver tests hand a client struct through the integer user
 * argument to a callback, which fills F and J in mode 1 and otherwise judges the step: 0 goes on,
 * 1 accepts, another code ends the run. Clients count their reports, so each run needs a fresh
 * one. The last tests call the solver for systems with a quadratic row directly.
 */
#include "numerics/newton_mn.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/sotab.h"

namespace {

using Vec = std::vector<double>;

// Minimum-norm least-squares solution of the m x n system by LAPACK.
Vec lapack_lsq(Vec A, int m, int n, const Vec &b) {
  // x carries b in and the solution out, so it needs room for the longer of the two and is cut to
  // n afterwards. A is taken by value because dgelsd overwrites it.
  Vec x(std::max(m, n)), s(std::min(m, n));
  for (int i = 0; i < m; ++i) x[i] = b[i];
  lapack_int rank = 0;
  // Singular values below 1e-9 of the largest count as zero. That makes the rank-deficient cases
  // well defined, since rounding leaves their null singular values tiny but rarely exactly 0.
  EXPECT_EQ(0, LAPACKE_dgelsd(LAPACK_ROW_MAJOR, m, n, 1, A.data(), n, x.data(), 1, s.data(), 1e-9,
                              &rank));
  x.resize(n);
  return x;
}

// so_free takes the address of a pointer, so it gets that of the local copy t and not of the one
// the unique_ptr holds.
struct TableauDeleter {
  void operator()(so_tableau *t) { so_free(&t); }
};
using Tableau = std::unique_ptr<so_tableau, TableauDeleter>;

// The flag is 1 just where rank is below min(m, n). The 2 x 5 case of rank 2 therefore expects 0,
// although its solution isn't unique.
struct StepCase {
  const char *name;
  int m, n, rank;
  int svd_flag;  // expected rank flag of the SVD step
};
const StepCase kStepCases[] = {
    {"square", 4, 4, 4, 0},          {"overdetermined", 7, 3, 3, 0},
    {"underdetermined", 2, 5, 2, 0}, {"3 x 2 of rank 1", 3, 2, 1, 1},
    {"singular square", 4, 4, 3, 1}, {"wide rank-deficient", 3, 5, 2, 1},
};

// Builds J as the product of an m x rank and a rank x n random factor, which bounds its rank by
// construction. F is random too, so with rank below m the equations generally contradict each
// other and only a least-squares solution exists. One generator runs through all cases, so adding
// or moving a case changes the systems after it.
void make_system(const StepCase &c, std::mt19937 &rng, Vec &J, Vec &F) {
  std::uniform_real_distribution<double> d(-2, 2);
  J.assign(c.m * c.n, 0.0);
  Vec l(c.m * c.rank), r(c.rank * c.n);
  for (double &x : l) x = d(rng);
  for (double &x : r) x = d(rng);
  for (int i = 0; i < c.m; ++i)
    for (int j = 0; j < c.n; ++j)
      for (int k = 0; k < c.rank; ++k) J[i * c.n + j] += l[i * c.rank + k] * r[k * c.n + j];
  F.resize(c.m);
  for (double &x : F) x = d(rng);
}

TEST(NewtonMnSteps, SvdStepIsTheMinimumNormLeastSquaresSolution) {
  std::mt19937 rng(11);
  for (const StepCase &c : kStepCases) {
    SCOPED_TRACE(c.name);
    Vec J, F;
    make_system(c, rng, J, F);
    const Vec ref = lapack_lsq(J, c.m, c.n, F);
    const int rows = std::max(c.m, c.n);
    // Jw gets max(m, n) rows, and J fills the first m. In the 2 x 5 case the last three rows stay
    // zero.
    Vec Jw(rows * c.n), w(c.n), V(c.n * c.n), work(c.n * c.m), N(c.n * c.n), step(c.n);
    std::copy(J.begin(), J.end(), Jw.begin());
    int flag = -1;
    ASSERT_EQ(0, newton_mn_find_delta_svd(c.m, c.n, Jw.data(), F.data(), w.data(), V.data(),
                                          work.data(), N.data(), step.data(), &flag));
    EXPECT_EQ(c.svd_flag, flag);
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(ref[j], step[j], 1e-8) << j;
  }
}

TEST(NewtonMnSteps, TableauStepsSolveTheAcceptedEquations) {
  std::mt19937 rng(5);
  for (const StepCase &c : kStepCases) {
    SCOPED_TRACE(c.name);
    Vec J, F;
    make_system(c, rng, J, F);
    // Full row rank makes the system solvable for any F. Of the table, only the 4 x 4 case of rank
    // 4 and the 2 x 5 case get here.
    if (c.rank == c.m) {
      // Consistent systems: the tableau step is the minimum-norm solution.
      const Vec ref = lapack_lsq(J, c.m, c.n, F);
      Vec Jw = J, Fw = F, step(c.n);
      Tableau t(so_construct(c.n, c.m, 1, 1));
      int flag = -1;
      ASSERT_EQ(0, newton_mn_find_delta_so(c.m, c.n, Jw.data(), Fw.data(), nullptr, nullptr,
                                           step.data(), &flag, t.get()));
      EXPECT_EQ(0, flag);
      for (int j = 0; j < c.n; ++j) EXPECT_NEAR(ref[j], step[j], 1e-8) << j;
    }
    // The fast step: for m >= n of full rank the normal equations, else the
    // tableaux over the columns and rows, which give the least-squares
    // minimum-norm solution too.
    const Vec ref = lapack_lsq(J, c.m, c.n, F);
    // Fresh copies again, so that J and F stay intact whatever a step does to its arguments.
    Vec Jw = J, Fw = F, step(c.n), work(c.n * c.m), N(c.n * c.n);
    // The two tableaux are built with their dimensions swapped: n and m for the rows, m and n for
    // the columns.
    Tableau rows(so_construct(c.n, c.m, 1, 1)), cols(so_construct(c.m, c.n, 0, 1));
    int first = -1;
    ASSERT_EQ(0, newton_mn_find_delta_fast_svd(c.m, c.n, Jw.data(), Fw.data(), work.data(),
                                               N.data(), step.data(), &first, rows.get(),
                                               cols.get()));
    // The bound is ten times wider than above; normal equations square the condition number of J.
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(ref[j], step[j], 1e-7) << j;
    // A row or column dependence alone is normal for a non-square J. The step should report one
    // only if the rank is short in both directions.
    EXPECT_EQ(c.rank < c.m && c.rank < c.n, first > 0) << first;
  }
}

TEST(NewtonMnSteps, TableauStepNamesTheFirstDependentRow) {
  // Row 2 is twice row 1. The flag counts rows from 1, which leaves 0 for "none dependent". Row 3
  // must still be used after the skipped row, giving step[1] = 3, and the unknown without an
  // equation stays 0.
  Vec J = {1, 0, 0, 2, 0, 0, 0, 1, 0}, F = {1, 2, 3}, step(3);
  Tableau t(so_construct(3, 3, 1, 1));
  int flag = -1;
  newton_mn_find_delta_so(3, 3, J.data(), F.data(), nullptr, nullptr, step.data(), &flag, t.get());
  EXPECT_EQ(2, flag);
  EXPECT_NEAR(1.0, step[0], 1e-15);
  EXPECT_NEAR(3.0, step[1], 1e-15);
  EXPECT_EQ(0.0, step[2]);
}

TEST(NewtonMnSteps, TableauStepJudgesRowsIndependentlyOfTheirScale) {
  // The second row leaves 1e-5 of its length outside the first at every
  // scale, so it is accepted at every scale.
  for (double scale : {1.0, 1e-3, 1e3}) {
    SCOPED_TRACE(scale);
    Vec J = {scale, 0, scale, 1e-5 * scale}, F = {scale, scale}, step(2);
    Tableau t(so_construct(2, 2, 1, 1));
    int flag = -1;
    newton_mn_find_delta_so(2, 2, J.data(), F.data(), nullptr, nullptr, step.data(), &flag,
                            t.get());
    EXPECT_EQ(0, flag);
    EXPECT_NEAR(1.0, step[0], 1e-9);
    // This bound is wide because step[1] comes from a small difference divided by 1e-5, which
    // magnifies rounding errors by about 1e5.
    EXPECT_NEAR(0.0, step[1], 1e-4);
  }
  // More rows than unknowns: the tableau holds n rows and no more.
  Vec J = {1, 0, 0, 1, 1, 1, 1, -1}, F = {1, 2, 3, -1}, step(2);
  Tableau t(so_construct(2, 4, 1, 1));
  int flag = -1;
  newton_mn_find_delta_so(4, 2, J.data(), F.data(), nullptr, nullptr, step.data(), &flag, t.get());
  EXPECT_EQ(0, flag);
  EXPECT_EQ(1, t->level);
}

TEST(NewtonMnSteps, NormalEquations) {
  // By hand: J^T J = [[2, 1], [1, 2]] and J^T F = (5, 6), so x = (4/3, 7/3).
  Vec J = {1, 0, 0, 1, 1, 1}, F = {1, 2, 4}, work(6), N(4), x(2);
  ASSERT_EQ(0, solve_normal_equations(3, 2, J.data(), F.data(), work.data(), N.data(), x.data()));
  const Vec ref = lapack_lsq(J, 3, 2, F);
  EXPECT_NEAR(ref[0], x[0], 1e-14);
  EXPECT_NEAR(ref[1], x[1], 1e-14);
  // Fewer rows than unknowns would make J^T J singular, so the call is refused with 100. N and x
  // are sized for two unknowns, so the refusal has to come before they are filled for three.
  EXPECT_EQ(100, solve_normal_equations(2, 3, J.data(), F.data(), work.data(), N.data(), x.data()));
  // The result is A * A^T, the products of rows: 1 + 4 = 5 and 3 * 3 = 9 on the diagonal. The zero
  // row gives a zero row and column.
  Vec A = {0, 1, 2, 0, 0, 0, 3, 0, 0}, G(9);
  gram_matrix_banded(3, 3, A.data(), G.data());
  EXPECT_EQ((Vec{5, 0, 0, 0, 0, 0, 0, 0, 9}), G);
}

// Circle x^2 + y^2 = 4, line x = y and, for m = 3, the redundant x - y = 0.
struct Client {
  int m = 2;
  // Reports count from 0, so -1 matches none and leaves the decision to the step size.
  int answer_at = -1;     // step report that answers `answer`
  int answer = 0;
  int eval_answer = 0;    // answer of every evaluation
  int steps = 0;
  Vec first_step;
};

int circle_eval(const double *x, intptr_t user, int mode, int, double *step, double *F,
                double *J, int) {
  Client &c = *reinterpret_cast<Client *>(user);
  if (mode == 1) {
    F[0] = x[0] * x[0] + x[1] * x[1] - 4;
    J[0] = 2 * x[0];
    J[1] = 2 * x[1];
    for (int i = 1; i < c.m; ++i) {
      // Row i is i times x - y. With m = 3 the last row is twice the second, so J has three rows
      // but rank 2 and the equations still agree.
      F[i] = i * (x[0] - x[1]);
      J[2 * i] = i;
      J[2 * i + 1] = -i;
    }
    return c.eval_answer;
  }
  // The first step has to be stored before the counter moves on. A forced answer takes precedence
  // over the convergence test below.
  if (c.steps == 0) c.first_step.assign(step, step + 2);
  if (c.steps++ == c.answer_at) return c.answer;
  return std::fabs(step[0]) + std::fabs(step[1]) < 1e-13 ? 1 : 0;
}

TEST(NewtonMnSolve, EveryKindConvergesOnTheCircleAndLine) {
  for (int kind = 0; kind < 3; ++kind)
    for (int m = 2; m <= 3; ++m) {
      // The trace shows kind and m as two digits: 12 is kind 1 with m = 2.
      SCOPED_TRACE(kind * 10 + m);
      Client c;
      c.m = m;
      // The start lies on the side of the positive root; (-sqrt 2, -sqrt 2) solves the system as
      // well.
      const double x0[] = {1, 0.5};
      double x[2];
      int it = -1;
      EXPECT_EQ(0, newton_mn_solve(m, 2, x0, reinterpret_cast<intptr_t>(&c), circle_eval, &it, x,
                                   kind));
      EXPECT_NEAR(std::sqrt(2.0), x[0], 1e-12);
      EXPECT_NEAR(std::sqrt(2.0), x[1], 1e-12);
      EXPECT_GT(it, 2);
      EXPECT_LT(it, 20);
    }
}

TEST(NewtonMnSolve, ClientAnswersEndTheIteration) {
  struct Case {
    const char *name;
    int answer_at, answer, eval_answer, kind;
    int status, iterations;
  };
  // The iteration count is that of finished rounds: stopping at report 2 gives 2, while an answer
  // from the first evaluation or an unknown kind gives 0. In the last case it must still be
  // written over the initial -1.
  const Case kCases[] = {{"converged at once", 0, 1, 0, 1, 0, 0},
                         {"stopped by the step report", 2, 55, 0, 0, 55, 2},
                         {"stopped by the evaluation", -1, 0, 66, 2, 66, 0},
                         {"unknown kind", -1, 0, 0, 3, 13, 0}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    Client c;
    c.answer_at = k.answer_at;
    c.answer = k.answer;
    c.eval_answer = k.eval_answer;
    const double x0[] = {1, 0.5};
    double x[2];
    int it = -1;
    EXPECT_EQ(k.status, newton_mn_solve(2, 2, x0, reinterpret_cast<intptr_t>(&c), circle_eval,
                                        &it, x, k.kind));
    EXPECT_EQ(k.iterations, it);
    if (k.answer_at == 0) {
      // An accepting answer still applies the step. Here F = (-2.75, 0.5) and J = [[2, 1], [1,
      // -1]] give the step (-0.75, -1.25), so x becomes (1.75, 1.75) with the count at 0.
      EXPECT_DOUBLE_EQ(x0[0] - c.first_step[0], x[0]);
      EXPECT_DOUBLE_EQ(x0[1] - c.first_step[1], x[1]);
    }
  }
}

// F = (x0^2 + x1^2 + 1): no real root, the iteration never settles.
int no_root_eval(const double *x, intptr_t, int mode, int, double *, double *F, double *J, int) {
  if (mode == 1) {
    F[0] = x[0] * x[0] + x[1] * x[1] + 1;
    J[0] = 2 * x[0];
    J[1] = 2 * x[1];
  }
  return 0;
}

TEST(NewtonMnSolve, RunsOutAfterAHundredIterations) {
  const double x0[] = {1, 2};
  double x[2];
  int it = -1;
  // The shortest step is parallel to x: from (1, 2), F = 6 and J = (2, 4) give (0.6, 1.2). The
  // iterate thus moves along one line through the origin without finding a root, and status 33
  // reports the limit.
  EXPECT_EQ(33, newton_mn_solve_svd(1, 2, x0, 0, no_root_eval, &it, x));
  EXPECT_EQ(100, it);
}

// ---- the square solver ----

struct SquareClient {
  int singular = 0;    // J = [[1, 1], [1, 1]] with F = (x0 + x1 - 2, same)
  int quad = 0;        // announce a quadratic equation: row 0, Q = I
  int quad_count = 1;
  int reports = 0;
  Vec x2_seen;
  int rank_seen = -1;
};

// vec has two roles: it receives F in mode 1 and holds the step in a report. work takes the matrix
// of the quadratic row.
int square_eval(const double *x, intptr_t user, int, double *vec, double *J,
                newton_quad_info *quad, double *work, int mode, const double *x2, int rank_flag) {
  SquareClient &c = *reinterpret_cast<SquareClient *>(user);
  if (mode == 1) {
    if (c.singular) {
      vec[0] = vec[1] = x[0] + x[1] - 2;
      J[0] = J[1] = J[2] = J[3] = 1;
    } else {
      vec[0] = x[0] * x[0] + x[1] * x[1] - 4;
      vec[1] = x[0] - x[1];
      J[0] = 2 * x[0];
      J[1] = 2 * x[1];
      J[2] = 1;
      J[3] = -1;
    }
    if (c.quad) {
      quad->count = c.quad_count;
      quad->equation = 0;
      // The step s is subtracted, so the circle at x - s reads F - J s + |s|^2 = 0, or J s - |s|^2
      // = F. The matrix added to J s is therefore minus the identity.
      work[0] = -1;
      work[1] = work[2] = 0;
      work[3] = -1;
    }
    return 0;
  }
  ++c.reports;
  c.rank_seen = rank_flag;
  // The second step is kept whenever one is offered, and later reports without one don't clear it.
  if (x2) c.x2_seen.assign(x2, x2 + 2);
  return std::fabs(vec[0]) + std::fabs(vec[1]) < 1e-13 ? 1 : 0;
}

TEST(NewtonNnSolve, ConvergesAndReportsRankDeficiency) {
  struct Case {
    const char *name;
    int singular, quad, quad_count;
    int status;
  };
  const Case kCases[] = {{"plain", 0, 0, 1, 0},
                         {"singular Jacobian", 1, 0, 1, 10},
                         {"with the quadratic row", 0, 1, 1, 0},
                         {"two quadratic rows", 0, 1, 2, 13}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    SquareClient c;
    c.singular = k.singular;
    c.quad = k.quad;
    c.quad_count = k.quad_count;
    const double x0[] = {1, 0.5};
    double x[2];
    int it = -1;
    EXPECT_EQ(k.status,
              newton_nn_solve(2, x0, reinterpret_cast<intptr_t>(&c), square_eval, &it, x, 1));
    if (k.status == 0) {
      EXPECT_NEAR(std::sqrt(2.0), x[0], 1e-12);
      EXPECT_NEAR(std::sqrt(2.0), x[1], 1e-12);
    }
    if (k.singular) {
      // Every point with x0 + x1 = 2 solves the singular system, so only the sum can be checked.
      // Status 10 reports the rank and doesn't mean that no solution was reached.
      EXPECT_NEAR(2.0, x[0] + x[1], 1e-12);
    }
    if (k.quad_count == 2) {
      EXPECT_EQ(0, it);
    }
  }
}

TEST(NewtonNnSolve, QuadraticRowOffersBothSteps) {
  // From (1, 0.5) the circle row is exact in the step: the linear row fixes
  // dx0 - dx1 = 0.5 and the two steps reach the two circle points on x = y.
  SquareClient c;
  c.quad = 1;
  const double x0[] = {1, 0.5};
  double x[2];
  int it = -1;
  // The two steps are (1 - sqrt 2, 0.5 - sqrt 2) and (1 + sqrt 2, 0.5 + sqrt 2). Either lands on a
  // root at once, which is why two iterations must suffice.
  EXPECT_EQ(0, newton_nn_solve(2, x0, reinterpret_cast<intptr_t>(&c), square_eval, &it, x, 1));
  ASSERT_EQ(2u, c.x2_seen.size());
  EXPECT_LE(it, 2);
}

TEST(SolveQuadSys, SolutionsOfTheQuadraticRow) {
  // Rows: x + y = F1 linear; x + dx^T Q dx = F0 quadratic with Q = diag(1, 1).
  const double J[] = {1, 0, 1, 1};
  const double Q[] = {1, 0, 0, 1};
  struct Case {
    const char *name;
    double F0, F1;
    int flag, status, count;
  };
  // With dx = (t, 1 - t), F0 = 5 gives 2t^2 - t - 4 = 0 and t = (1 +- sqrt 33) / 4. F0 = -5 has no
  // real root, so the vertex t = 0.25 is returned as a single point with status 0. The close roots
  // are 0.25 +- 1e-5.
  const Case kCases[] = {{"two roots", 5, 1, 0, 0, 2},
                         {"negative discriminant: the vertex", -5, 1, 0, 0, 1},
                         // 2t^2 - t + 1 - F0 = 0 for dx = (t, 1 - t): D = 1e-10.
                         {"close roots", 0.875 + 2e-10, 1, 0, 0, 2},
                         {"flag takes close roots as one", 0.875 + 2e-10, 1, 1, 0, 1}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    // F is the right-hand side on entry and the first solution on return, so the expected values
    // are read from k afterwards.
    double F[] = {k.F0, k.F1}, x2[2] = {0, 0};
    newton_quad_info quad = {1, 0, -1};
    int count = -1;
    EXPECT_EQ(k.status, solvequad_sys(2, J, F, 1e-7, x2, &quad, Q, &count, k.flag));
    EXPECT_EQ(k.count, count);
    EXPECT_NEAR(k.F1, F[0] + F[1], 1e-12) << "the linear row holds";
    auto quad_row = [&](const double *d) { return d[0] + d[0] * d[0] + d[1] * d[1]; };
    // With a count of 1 the quadratic row need not hold, as at the vertex, so it is checked for
    // two solutions only.
    if (count == 2) {
      EXPECT_NEAR(k.F1, x2[0] + x2[1], 1e-12);
      EXPECT_NEAR(k.F0, quad_row(F), 1e-12);
      EXPECT_NEAR(k.F0, quad_row(x2), 1e-12);
      EXPECT_GT(std::fabs(F[0] - x2[0]), 1e-5);
    }
  }
}

TEST(SolveQuadSys, DegenerateAndRefusedCases) {
  // The quadratic row does not depend on the free parameter: shortest point.
  const double J[] = {0, 0, 1, 1};
  const double Q0[] = {0, 0, 0, 0};
  double F[] = {0, 2}, x2[2];
  newton_quad_info quad = {1, 0, -1};
  int count = -1;
  EXPECT_EQ(10, solvequad_sys_plain(2, J, F, 1e-7, x2, &quad, Q0, &count));
  EXPECT_EQ(1, count);
  EXPECT_NEAR(1.0, F[0], 1e-15);
  EXPECT_NEAR(1.0, F[1], 1e-15);

  quad.count = 2;
  EXPECT_EQ(13, solvequad_sys_plain(2, J, F, 1e-7, x2, &quad, Q0, &count));
  // Equation 5 doesn't exist in a system of two rows, which gives 26 and no solution.
  quad = {1, 5, -1};
  EXPECT_EQ(26, solvequad_sys_plain(2, J, F, 1e-7, x2, &quad, Q0, &count));
  EXPECT_EQ(0, count);
  // No usable minor: every column of the linear row is zero.
  const double Jz[] = {1, 1, 0, 0};
  quad = {1, 0, -1};
  // The status is 10 as in the first case, but the count is 0 instead of 1. A caller has to look
  // at the count to know whether F holds a solution.
  EXPECT_EQ(10, solvequad_sys_plain(2, Jz, F, 1e-7, x2, &quad, Q0, &count));
  EXPECT_EQ(0, count);
}

}  // namespace
