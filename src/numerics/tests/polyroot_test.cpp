/*
 * Checks the polynomial solvers, evaluation, shifts and console loops against known roots and, for
 * random coefficients, against GSL. Coefficient order differs between routines: the cubic and
 * quartic solvers and poly_eval take the leading one first, while GSL, poly_root_cmplx, poly_shift
 * and slove_n_test_poly_4_real take the constant first. Random cases are therefore drawn
 * ascending, solved by gsl_roots, reversed by descending where needed, and matched by
 * expect_same_roots, which ignores the order of the roots.
 */
#include "numerics/polyroot.h"

#include <gsl/gsl_poly.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "matrix_reports.h"

namespace {

using Complex = std::complex<double>;

// Roots of the ascending coefficients by GSL, sorted by real then imaginary part.
std::vector<Complex> gsl_roots(const std::vector<double> &asc) {
  const size_t n = asc.size();
  // n coefficients make degree n - 1, and GSL stores each root as a real and an imaginary part
  // side by side. The workspace is sized by the number of coefficients, not the degree.
  std::vector<double> z(2 * (n - 1));
  gsl_poly_complex_workspace *w = gsl_poly_complex_workspace_alloc(n);
  EXPECT_EQ(0, gsl_poly_complex_solve(asc.data(), n, w, z.data()));
  gsl_poly_complex_workspace_free(w);
  std::vector<Complex> out;
  for (size_t k = 0; k + 1 < n; ++k) out.emplace_back(z[2 * k], z[2 * k + 1]);
  return out;
}

// Every expected root is matched by a distinct found root within tol.
void expect_same_roots(std::vector<Complex> expected, std::vector<Complex> found, double tol) {
  // Equal sizes also ensure that found still holds a root for each expected one, so best can be
  // dereferenced.
  ASSERT_EQ(expected.size(), found.size());
  for (const Complex &e : expected) {
    auto best = std::min_element(found.begin(), found.end(), [&](const Complex &a, const Complex &b) {
      return std::abs(a - e) < std::abs(b - e);
    });
    EXPECT_LT(std::abs(*best - e), tol) << e << " nearest " << *best;
    // A matched root is used up, so a double root needs two found roots near it.
    found.erase(best);
  }
}

// Multiplies by one factor (x - r) at a time: x times the old polynomial moves each coefficient up
// one place, and -r times it stays in place. Roots {1, 2} give {1}, {-1, 1}, {2, -3, 1}. Without
// roots the result is the constant lead.
std::vector<double> from_roots(const std::vector<double> &roots, double lead = 1.0) {
  std::vector<double> asc = {lead};  // ascending coefficients of lead * prod (x - r)
  for (double r : roots) {
    std::vector<double> next(asc.size() + 1, 0.0);
    for (size_t k = 0; k < asc.size(); ++k) {
      next[k + 1] += asc[k];
      next[k] -= r * asc[k];
    }
    asc = next;
  }
  return asc;
}

std::vector<double> descending(std::vector<double> asc) {
  std::reverse(asc.begin(), asc.end());
  return asc;
}

// Code 0 means three real roots; code 1 means one real root r[0] and the pair r[1] +- i r[2], as
// in -0.5 +- 0.866i for x^3 - 1. Code 2 refuses a leading coefficient as small as 1e-10 and leaves
// r at its zeros.
TEST(PolyCubic, ClosedFormAndBracketedCases) {
  struct Case {
    const char *name;
    double c[4];
    int code;
    double r[3];
  };
  const Case kCases[] = {
      {"x^3 - 1", {1, 0, 0, -1}, 1, {1, -0.5, 0.8660254037844386}},
      {"(x-1)(x-2)(x-3)", {1, -6, 11, -6}, 0, {1, 2, 3}},
      {"(x-2)^3", {1, -6, 12, -8}, 0, {2, 2, 2}},
      {"not a cubic", {1e-10, 1, 2, 3}, 2, {0, 0, 0}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double r[3] = {0, 0, 0};
    EXPECT_EQ(c.code, solve_poly_3_analytic(c.c, r));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.r[k], r[k], 1e-12) << k;
  }
  // The bracketed solver finds a triple root at once.
  double triple[3] = {0, 0, 0};
  const double c[4] = {1, -6, 12, -8};
  EXPECT_EQ(0, solve_poly_3(c, triple));
  // Compared exactly: this triple root must come without rounding error.
  EXPECT_EQ((std::vector<double>{2, 2, 2}), std::vector<double>(triple, triple + 3));
}

TEST(PolyCubic, BothSolversAgreeWithGsl) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> d(-5, 5);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    // The shift by 6 keeps the leading coefficient at least 1 in size, with either sign, so
    // neither solver refuses it as not a cubic.
    std::vector<double> asc = {d(rng), d(rng), d(rng), d(rng) + (trial % 2 ? 6 : -6)};
    const std::vector<double> desc = descending(asc);
    const std::vector<Complex> ref = gsl_roots(asc);
    for (int solver = 0; solver < 2; ++solver) {
      double r[3];
      const int code = solver ? solve_poly_3(desc.data(), r) : solve_poly_3_analytic(desc.data(), r);
      std::vector<Complex> found;
      if (code == 0)
        found = {r[0], r[1], r[2]};
      else
        found = {r[0], Complex(r[1], r[2]), Complex(r[1], -r[2])};
      expect_same_roots(ref, found, 1e-6);
    }
  }
}

TEST(PolyCubic, UnbracketedCubicDeflatesByABracketEnd) {
  // Non-finite coefficients leave no bracket: the report is given and the
  // deflation uses an end of the search interval, never an unset root.
  ReportCapture reports;
  const double c[4] = {1, NAN, 0, 0};
  // The preset -7 would show through if the root were left unset; the expected size of 1e-4 is
  // that of the interval end.
  double r[3] = {-7, -7, -7};
  solve_poly_3(c, r);
  EXPECT_TRUE(reports.Has("can not find bounds for root"));
  EXPECT_EQ(1e-4, std::fabs(r[0]));
}

TEST(PolyQuartic, RealRootsAgreeWithGsl) {
  double r[4];
  const double biquadratic[5] = {1, 0, -5, 0, 4};
  ASSERT_EQ(4, solve_poly_4_real(biquadratic, r));
  std::vector<double> got(r, r + 4);
  std::sort(got.begin(), got.end());
  for (int k = 0; k < 4; ++k) EXPECT_NEAR((std::vector<double>{-2, -1, 1, 2})[k], got[k], 1e-12);
  // A leading coefficient of 1e-11 is refused with -1, which is distinct from 0, a quartic without
  // real roots.
  const double flat[5] = {1e-11, 1, 0, 0, 0};
  EXPECT_EQ(-1, solve_poly_4_real(flat, r));

  std::mt19937 rng(23);
  std::uniform_real_distribution<double> d(-4, 4);
  int counts[5] = {0, 0, 0, 0, 0};
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<double> asc = {d(rng), d(rng), d(rng), d(rng), trial % 3 ? 1.0 : -2.0};
    const std::vector<double> desc = descending(asc);
    std::vector<Complex> ref = gsl_roots(asc);
    std::vector<Complex> real_ref;
    for (const Complex &z : ref)
      if (std::fabs(z.imag()) < 1e-7) real_ref.push_back(z.real());
    // Complex roots of a real quartic come in pairs, so its real roots are even in number when
    // counted with multiplicity. An odd count reflects the 1e-7 cut and gives no usable reference.
    if (real_ref.size() % 2) continue;  // a double root split by rounding
    const int n = solve_poly_4_real(desc.data(), r);
    ASSERT_GE(n, 0);
    counts[n]++;
    std::vector<Complex> found(r, r + n);
    expect_same_roots(real_ref, found, 1e-6);
  }
  // The random sample must really have covered quartics with no, two and four real roots.
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[2], 0);
  EXPECT_GT(counts[4], 0);
}

// Leading coefficients near zero are dropped until a solvable degree is left. The count covers
// distinct real roots in the quadratic cases: (x - 1)^2 gives 1 and x^2 + 1 gives 0, while -1 says
// that no equation is left.
TEST(PolyQuartic, UpToFourDispatchesOnTheLeadingCoefficients) {
  struct Case {
    const char *name;
    double c[5];
    int count;
    std::vector<double> roots;
  };
  const Case kCases[] = {
      {"quartic", {1, 0, -5, 0, 4}, 4, {-2, -1, 1, 2}},
      {"cubic below the quartic threshold", {1e-11, 1, -6, 11, -6}, 3, {1, 2, 3}},
      {"cubic with a complex pair", {0, 1, 0, 0, -1}, 1, {1}},
      {"two roots", {0, 0, 1, -3, 2}, 2, {1, 2}},
      {"double root", {0, 0, 1, -2, 1}, 1, {1}},
      {"linear", {0, 0, 0, 2, -1}, 1, {0.5}},
      {"complex quadratic", {0, 0, 1, 0, 1}, 0, {}},
      {"nothing", {0, 0, 0, 0, 0}, -1, {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // A copy, because the solver may change its coefficients, as the last check of this test
    // shows.
    double coeff[5], r[4];
    std::copy(c.c, c.c + 5, coeff);
    ASSERT_EQ(c.count, solve_poly_upto_4(coeff, r));
    std::vector<double> got(r, r + std::max(0, c.count));
    std::sort(got.begin(), got.end());
    for (size_t k = 0; k < c.roots.size(); ++k) EXPECT_NEAR(c.roots[k], got[k], 1e-9);
  }
  // Dropping the leading term moves the others one place to the front and fills the end with 0.
  double shifted[5] = {1e-11, 1, -6, 11, -6}, r[4];
  solve_poly_upto_4(shifted, r);
  EXPECT_EQ((std::vector<double>{1, -6, 11, -6, 0}), std::vector<double>(shifted, shifted + 5));
}

TEST(PolyComplex, RootsAgreeWithGslIncludingMultipleAndComplexRoots) {
  struct Case {
    const char *name;
    std::vector<double> asc;
    double tol;
  };
  // Multiple roots get wider tolerances: a relative error e in the coefficients moves a root of
  // multiplicity m by about e^(1/m), so 1e-16 becomes about 5e-6 for a triple root.
  std::vector<Case> cases = {
      {"x^2 + 1", {1, 0, 1}, 1e-9},
      {"(x-1)^2 (x+2)", from_roots({1, 1, -2}), 1e-4},
      {"(x-3)^3 (x^2+4)", {0}, 1e-3},
      {"zero root", {0, -1, 0, 1}, 1e-9},
      {"roots of unity", {-1, 0, 0, 0, 0, 1}, 1e-9},
  };
  {
    // Fills in the third case, whose {0} only holds the place; the index 2 below depends on the
    // order of the table.
    std::vector<double> q = from_roots({3, 3, 3});
    std::vector<double> p(q.size() + 2, 0.0);  // times x^2 + 4
    for (size_t k = 0; k < q.size(); ++k) {
      p[k] += 4 * q[k];
      p[k + 2] += q[k];
    }
    cases[2].asc = p;
  }
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> d(-3, 3);
  for (int deg = 3; deg <= 12; deg += 3) {
    std::vector<double> asc(deg + 1);
    for (double &x : asc) x = d(rng);
    cases.push_back({"random", asc, 1e-7});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int d = static_cast<int>(c.asc.size()) - 1;
    std::vector<double> work(d + 1), re(d), im(d), input = c.asc;
    ASSERT_EQ(0, poly_root_cmplx(input.data(), work.data(), d, re.data(), im.data()));
    EXPECT_EQ(c.asc, input) << "the input is unchanged";
    std::vector<Complex> found;
    for (int k = 0; k < d; ++k) found.emplace_back(re[k], im[k]);
    expect_same_roots(gsl_roots(c.asc), found, c.tol);
    // A root with an imaginary part must be followed directly by its exact conjugate. The extra
    // step skips that partner, which would otherwise be taken for the start of another pair.
    for (int k = 0; k < d; ++k) {
      if (im[k] == 0) continue;
      ASSERT_LT(k + 1, d);
      EXPECT_EQ(re[k], re[k + 1]) << "a pair is stored together";
      EXPECT_EQ(-im[k], im[k + 1]);
      ++k;
    }
  }
}

// A degree below 1 gives 1, one that is too high gives 2, and a zero leading coefficient gives 4.
// The arrays hold 40 entries, so degree 37 is refused for its size and not for lack of room here.
TEST(PolyComplex, RefusesBadDegrees) {
  std::vector<double> c(40, 1.0), work(40), re(40), im(40);
  EXPECT_EQ(1, poly_root_cmplx(c.data(), work.data(), 0, re.data(), im.data()));
  EXPECT_EQ(1, poly_root_cmplx(c.data(), work.data(), -3, re.data(), im.data()));
  EXPECT_EQ(2, poly_root_cmplx(c.data(), work.data(), 37, re.data(), im.data()));
  c[2] = 0;
  EXPECT_EQ(4, poly_root_cmplx(c.data(), work.data(), 2, re.data(), im.data()));
  double value = 5;
  EXPECT_EQ(26, poly_eval(0, c.data(), 1.0, &value));
  // A refused evaluation leaves the output alone.
  EXPECT_EQ(5, value);
  // Leading coefficient first: 2 * 9 - 3 * 3 + 1 = 10. Read the other way it would be 2.
  const double p[] = {2, -3, 1};
  EXPECT_EQ(0, poly_eval(2, p, 3.0, &value));
  EXPECT_EQ(10, value);
}

// The result is P(x + shift): x^2 shifted by 1 is 1 + 2x + x^2. Input and output may be the same
// array.
TEST(PolyShift, ShiftsTheVariable) {
  const double x2[] = {0, 0, 1};
  double out[3];
  poly_shift(x2, 3, 1.0, out);
  EXPECT_EQ((std::vector<double>{1, 2, 1}), std::vector<double>(out, out + 3));
  double in_place[] = {1, -2, 0, 3};
  poly_shift(in_place, 4, -0.5, in_place);
  // 1 - 2x + 3x^3 at x - 0.5, checked at x = 0.7.
  auto p = [](double x) { return 1 - 2 * x + 3 * x * x * x; };
  const double v = in_place[0] + in_place[1] * 0.7 + in_place[2] * 0.49 + in_place[3] * 0.343;
  EXPECT_NEAR(p(0.2), v, 1e-14);

  // P(x, y) = sum src[i][j] x^i y^j with 2 x 3 coefficients.
  const double src[] = {1, 2, -1, 0.5, 3, 4};
  double dst[6];
  // Each variable has its own shift, so dst at (x, y) equals src at (x + 0.25, y - 1.5).
  poly_shift_2d(src, 2, 3, 0.25, -1.5, dst);
  auto eval = [](const double *c, double x, double y) {
    double s = 0;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) s += c[i * 3 + j] * std::pow(x, i) * std::pow(y, j);
    return s;
  };
  for (double x : {-1.0, 0.3, 2.0})
    for (double y : {-0.7, 1.1}) EXPECT_NEAR(eval(src, x + 0.25, y - 1.5), eval(dst, x, y), 1e-12);
}

TEST(PolySelfTest, ComparesBothQuarticSolvers) {
  const double asc[5] = {4, 0, -5, 0, 1};  // x^4 - 5x^2 + 4
  double roots[4];
  EXPECT_EQ(4, slove_n_test_poly_4_real(asc, 1e-6, roots));
  {
    ReportCapture reports;
    dbg_code_set(83784);
    EXPECT_EQ(4, slove_n_test_poly_4_real(asc, 1e-6, roots));
    // One report for each of the four roots.
    EXPECT_EQ(4, reports.Count("root is more accurate"));
  }
  {
    ReportCapture reports;
    dbg_code_set(26254);
    const double two[5] = {-1, 0, 0, 0, 1};  // x^4 - 1: real roots +-1
    EXPECT_EQ(2, slove_n_test_poly_4_real(two, 1e-6, roots));
    std::vector<double> got(roots, roots + 2);
    std::sort(got.begin(), got.end());
    EXPECT_NEAR(-1, got[0], 1e-12);
    EXPECT_NEAR(1, got[1], 1e-12);
  }
}

// Runs a console loop with `input` on stdin (through a pipe) and returns
// what it wrote.
std::string run_console(int (*loop)(), const std::string &input) {
  int fds[2];
  EXPECT_EQ(0, pipe(fds));
  // The whole input is written before anything reads it, so it must fit in the pipe's buffer or
  // write would block.
  EXPECT_EQ(static_cast<ssize_t>(input.size()), write(fds[1], input.data(), input.size()));
  // With the write end closed, the loop meets end of input after the last character instead of
  // waiting.
  close(fds[1]);
  fflush(stdin);
  const int saved = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  // An end-of-file mark left by an earlier run would make the next reads fail at once.
  clearerr(stdin);
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, loop());
  std::string out = testing::internal::GetCapturedStdout();
  // Puts the real stdin back, so that later tests do not read from the used-up pipe.
  dup2(saved, 0);
  close(saved);
  clearerr(stdin);
  return out;
}

TEST(PolyConsole, LoopsReadCoefficientsFromAPipe) {
  // A 1 asks for another equation and a 0 ends the loop. The middle equation has leading
  // coefficient 0: it is reported and the loop goes on.
  const std::string cubic = run_console(cubic_console_test, "1\n1 -6 11 -6\n1\n0 1 2 3\n1\n1 0 0 -1\n0\n");
  EXPECT_EQ(
      "Continue? : Input coefficients (4 numbers) : "
      "x1 =                1\nx2 =                2\nx3 =                3\n\n"
      "Continue? : Input coefficients (4 numbers) : This is not a qubic euation\n\n"
      "Continue? : Input coefficients (4 numbers) : "
      "x1 =                1\nx2 =             -0.5 + i *      0.866025404\n"
      "x3 =             -0.5 + i *     -0.866025404\n\n"
      "Continue? : ",
      cubic);
  const std::string quartic = run_console(quartic_console_test, "1 1 0 -5 0 4 1 0 0 0 0 1 1 1 0 0 0 1 0");
  EXPECT_NE(std::string::npos, quartic.find("Residual for root 3 is: "));
  EXPECT_NE(std::string::npos, quartic.find("This is not a 4th-order euation\n\n"));
  EXPECT_NE(std::string::npos, quartic.find("No real roots\n\n"));
  // End of input or text that is not a number ends the loop.
  EXPECT_EQ("Continue? : ", run_console(cubic_console_test, ""));
  // The x breaks off the third coefficient, and the loop ends without a message but still returns
  // 0.
  EXPECT_EQ("Continue? : Input coefficients (5 numbers) : ",
            run_console(quartic_console_test, "1\n1 2 x"));
}

}  // namespace
