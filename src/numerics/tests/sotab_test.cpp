/*
 * Exercises a tableau that keeps linear equations as orthonormal rows and solves them for the x of
 * least norm. A row is first set as the candidate, then tested for dependence or incorporated;
 * so_select_rows and so_select_columns take a whole matrix instead. The rows form a stack whose
 * level is the index of the last active row, -1 when empty, so additions can be undone and redone.
 * Expected answers come from LAPACK or from small systems worked by hand.
 */
#include "numerics/sotab.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>
#include <random>
#include <vector>

#include "matrix_reports.h"

namespace {

// so_free takes the address of the pointer because it also sets it to null; here that affects only
// the deleter's own copy.
struct TableauDeleter {
  void operator()(so_tableau *t) { so_free(&t); }
};
using Tableau = std::unique_ptr<so_tableau, TableauDeleter>;

Tableau make(int n, int rows, int with_rhs = 1) {
  return Tableau(so_construct(n, rows, with_rhs, 1));
}

TEST(SoTableau, EqualRowsAreAcceptedOnceAndTheFirstRefusedIsNamed) {
  Tableau t = make(2, 3);
  std::vector<double> A = {1, 0, 1, 0, 1, 0};
  const double rhs[] = {1, 1, 1};
  int first = -1;
  EXPECT_EQ(1, so_select_rows(3, 2, A.data(), rhs, &first, t.get()));
  // Refused rows are counted from 1: the row at index 1 repeats the one at index 0 and is named 2,
  // which leaves 0 free to mean that none was refused.
  EXPECT_EQ(2, first);
}

TEST(SoTableau, RowsAreAcceptedInPassesOfFallingThresholds) {
  // Row 1 leaves 1e-4 of its length outside row 0 (third pass), row 2 leaves
  // 10 % (second pass), row 3 is independent (first pass).
  Tableau t = make(4, 4);
  std::vector<double> A = {1, 0, 0, 0,
                           std::sqrt(1 - 1e-8), 1e-4, 0, 0,
                           std::sqrt(0.99), 0, 0.1, 0,
                           0, 0, 0, 2};
  const double rhs[] = {1, 2, 3, 4};
  int first = -1;
  ASSERT_EQ(4, so_select_rows(4, 4, A.data(), rhs, &first, t.get()));
  EXPECT_EQ(0, first);
  std::vector<double> rows(16), red(4);
  ASSERT_EQ(4, so_get_rows(t.get(), rows.data(), red.data()));
  // The rows are accepted in the order 0, 3, 2, 1, and each is reduced by the earlier ones and
  // normalised: (0, 0, 0, 2) is stored second, as (0, 0, 0, 1).
  const double kExpected[4][4] = {{1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(kExpected[r][c], rows[r * 4 + c], 1e-7) << r << c;
  // The stored equations are those of the input: solving them gives x.
  std::vector<double> x(4);
  // Row 1 fixes x[1] at about (2 - 1) / 1e-4 = 10000, which magnifies rounding, so the check below
  // allows 1e-6.
  so_min_norm_solution(t.get(), x.data());
  for (int i = 0; i < 4; ++i) {
    double s = 0;
    const double *row = &A[i * 4];
    for (int c = 0; c < 4; ++c) s += row[c] * x[c];
    EXPECT_NEAR(rhs[i], s, 1e-6) << i;
  }
}

TEST(SoTableau, SelectionStopsAtTheRowLength) {
  Tableau t = make(2, 4);
  std::vector<double> A = {1, 0, 0, 1, 1, 1, 3, -1};
  int first = -1;
  // The right-hand side may be null even though this tableau was made with room for one.
  EXPECT_EQ(2, so_select_rows(4, 2, A.data(), nullptr, &first, t.get()));
  EXPECT_EQ(0, first) << "n rows held: nothing counts as refused";
}

TEST(SoTableau, MinimumNormSolutionMatchesLapack) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(-1, 1);
  const int m = 3, n = 6;
  std::vector<double> A(m * n), b(m);
  for (double &x : A) x = d(rng);
  for (double &x : b) x = d(rng);
  // dgels overwrites its inputs, hence the copy. It reads b from the first m entries of ref and
  // returns n unknowns there, so ref needs 6 entries and not 3.
  std::vector<double> work = A, ref(n);
  for (int i = 0; i < m; ++i) ref[i] = b[i];
  // With fewer equations than unknowns and full rank, dgels gives the solution of least norm,
  // which is the one the tableau has to match.
  ASSERT_EQ(0, LAPACKE_dgels(LAPACK_ROW_MAJOR, 'N', m, n, 1, work.data(), n, ref.data(), 1));
  Tableau t = make(n, m);
  std::vector<double> copy = A;
  ASSERT_EQ(m, so_select_rows(m, n, copy.data(), b.data(), nullptr, t.get()));
  std::vector<double> x(n);
  so_min_norm_solution(t.get(), x.data());
  for (int c = 0; c < n; ++c) EXPECT_NEAR(ref[c], x[c], 1e-12) << c;
}

TEST(SoTableau, ColumnSelectionProjectsOntoTheColumnSpace) {
  // Columns 0 and 2 are equal: the span is that of columns 0 and 1.
  const double J[] = {1, 0, 1,
                      0, 1, 0,
                      1, 1, 1,
                      0, 0, 0};
  // The columns of J become rows of the tableau, so the row length is 4, with room for 3 rows and
  // no right-hand side.
  Tableau t(so_construct(4, 3, 0, 1));
  std::vector<double> work(12), v = {1, 2, 3, 4}, out(4);
  EXPECT_EQ(2, so_select_columns(4, 3, t.get(), J, work.data(), v.data(), out.data()));
  // Least-squares fit of v by a (1,0,1,0) + b (0,1,1,0).
  std::vector<double> lsq = {1, 0, 0, 1, 1, 1, 0, 0}, rhs = v;
  // The fit leaves a and b in the first two entries of rhs. From 2a + b = 4 and a + 2b = 5 they
  // are 1 and 2, so the projection of v is (1, 2, 3, 0).
  ASSERT_EQ(0, LAPACKE_dgels(LAPACK_ROW_MAJOR, 'N', 4, 2, 1, lsq.data(), 2, rhs.data(), 1));
  const double a = rhs[0], b = rhs[1];
  const double expected[] = {a, b, a + b, 0};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(expected[i], out[i], 1e-12) << i;
}

TEST(SoTableau, LevelsUndoAndRedoAdditions) {
  Tableau t = make(3, 3);
  EXPECT_EQ(-1, so_pop_level(t.get()));
  EXPECT_EQ(-1, t->level);
  double r0[] = {1, 0, 0}, r1[] = {0, 2, 0};
  so_set_candidate(t.get(), r0, 1);
  EXPECT_EQ(1, so_incorporate_candidate_row(t.get(), 0));
  so_set_candidate(t.get(), r1, 4);
  EXPECT_EQ(2, so_incorporate_candidate_row(t.get(), 0));
  // The level functions return the level held before the call, while incorporating a row returns
  // the number of rows. Two additions give 2, and this pop returns 1 as the level goes from 1 to
  // 0.
  EXPECT_EQ(1, so_pop_level(t.get()));
  std::vector<double> x(3);
  so_min_norm_solution(t.get(), x.data());
  EXPECT_EQ((std::vector<double>{1, 0, 0}), x);
  // A popped row stays stored, so pushing brings it back without setting the candidate again.
  EXPECT_EQ(0, so_push_level(t.get()));
  so_min_norm_solution(t.get(), x.data());
  EXPECT_EQ((std::vector<double>{1, 2, 0}), x);
  EXPECT_EQ(1, so_set_level(t.get(), 3));
  EXPECT_EQ(1, t->level) << "level m is outside the stack";
  EXPECT_EQ(1, so_set_level(t.get(), -1));
  EXPECT_EQ(-1, t->level);
}

TEST(SoTableau, DependenceTestNamesTheRow) {
  Tableau t = make(3, 3);
  double r0[] = {1, 0, 0}, r1[] = {0, 1, 0};
  so_set_candidate(t.get(), r0, 0);
  so_incorporate_candidate_row(t.get(), 0);
  so_set_candidate(t.get(), r1, 0);
  so_incorporate_candidate_row(t.get(), 0);
  struct Case {
    const char *name;
    double v[3];
    int dependent, row;
  };
  // The row reported is the one after whose removal nothing is left: (0.6, 0.8, 0) still has 0.8
  // after row 0 and vanishes with row 1. The tiny vector is refused before any row, hence -1; its
  // length 1e-6 is above the limit 1e-9, but its square 1e-12 is not. An independent vector leaves
  // row at 99.
  const Case kCases[] = {{"tiny", {1e-6, 0, 0}, 1, -1},
                         {"along row 0", {3, 0, 0}, 1, 0},
                         {"in the span", {0.6, 0.8, 0}, 1, 1},
                         {"independent", {0.6, 0, 0.8}, 0, 99}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double v[3] = {c.v[0], c.v[1], c.v[2]};
    so_set_candidate(t.get(), v, 0);
    int row = 99;
    EXPECT_EQ(c.dependent, so_candidate_dependent(t.get(), 0, 1e-9, &row));
    EXPECT_EQ(c.row, row);
  }
}

TEST(SoTableau, FullTableauRefusesARowBeforeWritingIt) {
  Tableau t = make(3, 2);  // room for two rows
  double rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 2; ++i) {
    so_set_candidate(t.get(), rows[i], 1);
    so_incorporate_candidate_row(t.get(), 0);
  }
  ReportCapture reports;
  so_set_candidate(t.get(), rows[2], 1);
  // A refusal also returns the number of rows held, so the report and the unchanged level are what
  // tell it from a success.
  EXPECT_EQ(2, so_incorporate_candidate_row(t.get(), 0));
  EXPECT_TRUE(reports.Has("too many rows"));
  EXPECT_EQ(1, t->level);
  std::vector<double> x(3);
  so_min_norm_solution(t.get(), x.data());
  EXPECT_EQ((std::vector<double>{1, 1, 0}), x);
}

TEST(SoTableau, BadGroupCountIsRefused) {
  ReportCapture reports;
  // Group counts from 1 to 1000 are allowed: both neighbours of that range are refused here, and
  // 1000 itself is accepted below.
  EXPECT_EQ(nullptr, so_construct(3, 3, 1, 0));
  EXPECT_EQ(nullptr, so_construct(3, 3, 1, 1001));
  EXPECT_TRUE(reports.Has("unreasonable number of groups"));
  so_tableau *t = so_construct(3, 3, 1, 1000);
  ASSERT_NE(nullptr, t);
  so_free(&t);
  EXPECT_EQ(nullptr, t);
}

TEST(SoTableau, NestedGroupsShareRowsUntilAnExclusion) {
  so_tableau *t = so_construct(3, 3, 1, 2);
  double r0[] = {1, 1, 0}, r1[] = {0, 1, 0};
  so_set_candidate(t, r0, 2);
  so_incorporate_candidate_row(t, 1);  // group 0 only
  so_set_candidate(t, r1, 1);
  so_incorporate_candidate_row(t, 0);  // both groups
  // counts has one entry per group for each level, so the index is level * 2 + group.
  EXPECT_EQ(2, t->counts[t->level * 2 + 0]);
  EXPECT_EQ(1, t->counts[t->level * 2 + 1]);
  // Group 1 holds r1 alone, normalised; group 0 holds r0 and r1 orthonormalised.
  const double *g1 = t->rows + 3 * 3;
  EXPECT_NEAR(1.0, g1[1], 1e-15);
  double v[] = {0, 0, 1};
  so_set_candidate(t, v, 0);
  EXPECT_NEAR(1.0, so_residual_squared(t, 0), 1e-15);
  // Group 0 spans the whole xy plane and absorbs w, while group 1 holds only the y axis and leaves
  // w at full length.
  double w[] = {1, 0, 0};
  so_set_candidate(t, w, 0);
  EXPECT_NEAR(0.0, so_residual_squared(t, 0), 1e-15);
  EXPECT_NEAR(1.0, so_residual_squared(t, 1), 1e-15);
  so_free(&t);
}

TEST(SoTableau, OrthogonalityReportNamesTheWorstPair) {
  const double ortho[] = {1, 0, 0, 0, 1, 0};
  {
    ReportCapture reports;
    check_matrix_orthogonality(2, 3, ortho);
    EXPECT_FALSE(reports.Has("diviation"));
  }
  // The second row has length sqrt(0.25 + 0.75) = 1, so the diagonal is fine. The product of the
  // two rows is -0.5, which is reported by its size.
  const double skew[] = {1, 0, 0, -0.5, std::sqrt(0.75), 0};
  ReportCapture reports;
  check_matrix_orthogonality(2, 3, skew);
  // The spelling inside the quotes is that of the report and has to match it letter for letter.
  EXPECT_TRUE(reports.Has("Max diviation from 0 off the diagonal is 0.500000 at (0,1)"));
  EXPECT_FALSE(reports.Has("on the diagonal"));
}

}  // namespace
