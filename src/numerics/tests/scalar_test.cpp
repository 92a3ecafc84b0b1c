/*
 * Checks a set of one-variable numeric routines: Newton and bracketed root finding, a search for
 * the interval where a condition holds, span subdivision, extrapolation to a zero step, and
 * Romberg quadrature. The routines are driven through small callbacks, and those that need data
 * get the address of a local object as an intptr_t, so that object has to outlive the call. Some
 * callbacks count their calls, which lets the tests check the flow of control as well as the
 * numbers. Expected values are closed forms or, for the table of quadrature cases, GSL results.
 */
#include "numerics/scalar.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "basictk/ctmemmgr/xar.h"

namespace {

// ---- Newton ----

struct NewtonClient {
  int kind;  // 0: x^2 - 2, 1: x^2 + 1 (no root), 2: flat, 3: accepts at once
};

// Returning 0 lets the iteration go on, while 1 accepts the current x at once. Kind 3 is x - 5,
// yet a start at 1 ends at 1 and not at 5, because no step is taken after the acceptance.
int newton_eval(double x, intptr_t user, int, double *f, double *df, double *tol) {
  const NewtonClient &c = *reinterpret_cast<const NewtonClient *>(user);
  *tol = 1e-13;
  switch (c.kind) {
    case 0:
      *f = x * x - 2;
      *df = 2 * x;
      return 0;
    case 1:
      *f = x * x + 1;
      *df = 2 * x;
      return 0;
    case 2:
      *f = 1;
      *df = 0;
      return 0;
    default:
      *f = x - 5;
      *df = 1;
      return 1;
  }
}

TEST(ScalarNewton, Outcomes) {
  struct Case {
    const char *name;
    int kind;
    double x0;
    int status;
    // NAN here means that the x left behind is not compared.
    double x;
  };
  const Case kCases[] = {{"root", 0, 1.0, 0, std::sqrt(2.0)},
                         {"root from the other side", 0, -3.0, 0, -std::sqrt(2.0)},
                         {"no root", 1, 0.5, 33, NAN},
                         {"flat", 2, 1.0, 10, 1.0},
                         {"accepted without a bracket: x stays", 3, 1.0, 0, 1.0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    NewtonClient client{c.kind};
    // No case expects -99, so an x that is left unwritten fails the comparison.
    double x = -99;
    EXPECT_EQ(c.status, solve_scalar_newton(newton_eval, reinterpret_cast<intptr_t>(&client), c.x0,
                                            0, &x));
    if (!std::isnan(c.x)) {
      EXPECT_NEAR(c.x, x, 1e-12);
    }
  }
}

// ---- brackets ----

int sine(double x, double *value, int mode, intptr_t, double step, int) {
  // Mode 1 asks for the function value. The other call asks whether the last step was small
  // enough: 0 stops, 1 goes on.
  if (mode == 1) {
    *value = std::sin(x);
    return 0;
  }
  return std::fabs(step) < 1e-14 ? 0 : 1;
}

TEST(ScalarRoots, SamplingFindsEverySignChange) {
  double *roots = nullptr;  // the scan makes the arrays
  int *kinds = static_cast<int *>(xar_alloc(0, sizeof(int), 4));
  // Between 0.5 and 7 the sine vanishes at pi = 3.14 and 2 pi = 6.28, while 0 and 3 pi = 9.42 lie
  // outside.
  ASSERT_EQ(0, find_roots_by_sampling(sine, 0, 0.5, 7, 1, &roots, &kinds));
  ASSERT_EQ(2, XAR_COUNT(&roots));
  ASSERT_EQ(2, XAR_COUNT(&kinds));
  EXPECT_NEAR(M_PI, roots[0], 1e-12);
  EXPECT_NEAR(2 * M_PI, roots[1], 1e-12);
  // The sine falls through zero at pi, which is kind 0, and rises through it at 2 pi, which is
  // kind 1.
  EXPECT_EQ(0, kinds[0]);
  EXPECT_EQ(1, kinds[1]);
  // A step of zero would not advance, and 1e300 / 1e-300 is beyond the range of a double, so both
  // calls are refused with 26.
  EXPECT_EQ(26, find_roots_by_sampling(sine, 0, 0, 1, 0, &roots, &kinds));
  EXPECT_EQ(26, find_roots_by_sampling(sine, 0, 0, 1e300, 1e-300, &roots, &kinds));
  XAR_FREE(&roots);
  XAR_FREE(&kinds);
}

TEST(ScalarRoots, RefineBracketedRoot) {
  double x = 0;
  // sin(0) is exactly 0, so the end of the bracket is itself the root and can be compared without
  // a tolerance.
  EXPECT_EQ(0, refine_bracketed_root(sine, &x, 0.0, 1.0, 0));
  EXPECT_EQ(0.0, x);
  // The sine is positive at both ends, so nothing is bracketed: the status is 30 and x receives
  // the lower end.
  EXPECT_EQ(30, refine_bracketed_root(sine, &x, 0.5, 1.0, 0));
  EXPECT_EQ(0.5, x);
  EXPECT_EQ(0, refine_bracketed_root(sine, &x, 2.0, 4.5, 0));
  EXPECT_NEAR(M_PI, x, 1e-12);
}

int in_range(double x, intptr_t user) {
  const double *r = reinterpret_cast<const double *>(user);
  return x >= r[0] && x <= r[1];
}

TEST(ScalarRoots, TrueInterval) {
  const double wide[] = {0.3, 0.6}, narrow[] = {0.01, 0.02}, all[] = {-1, 2};
  double lo = -1, hi = -1;
  EXPECT_EQ(0, find_true_interval(0, 1, in_range, reinterpret_cast<intptr_t>(wide), 1e-5, &lo, &hi));
  EXPECT_NEAR(0.3, lo, 1e-5);
  EXPECT_NEAR(0.6, hi, 1e-5);
  // The condition holds on a stretch only 0.01 wide, which the search does not hit, and status 4
  // says so.
  EXPECT_EQ(4, find_true_interval(0, 1, in_range, reinterpret_cast<intptr_t>(narrow), 1e-5, &lo, &hi));
  // The condition holds on all of 0 to 1, so there is no edge to narrow down and the ends of the
  // searched range come back exactly, not -1 and 2.
  EXPECT_EQ(0, find_true_interval(0, 1, in_range, reinterpret_cast<intptr_t>(all), 1e-5, &lo, &hi));
  EXPECT_EQ(0.0, lo);
  EXPECT_EQ(1.0, hi);
}

// ---- subdivision ----

struct Spans {
  double max_len;
  int values = 0, pairs = 0, sweeps = 0;
};

int count_value(intptr_t user, double, double) {
  reinterpret_cast<Spans *>(user)->values++;
  return 0;
}
// Accepts without looking, so that split_pair alone decides when the sweeps end.
int all_ok(intptr_t, intptr_t, const double *, int, const double *, int) { return 0; }
// Splits spans longer than max_len at their middle.
int split_pair(intptr_t, intptr_t user, double u0, double u1, double, double, double **new1,
               double **) {
  Spans &s = *reinterpret_cast<Spans *>(user);
  s.pairs++;
  // A split span hands on its start, middle and end: with max_len 0.6, the span 1 to 3 gives 1, 2,
  // 3. A short span appends nothing, and that is what lets the sweeps come to an end.
  if (u1 - u0 > s.max_len) {
    XAR_APPEND(new1, 1, &u0);
    const double mid = (u0 + u1) / 2;
    XAR_APPEND(new1, 1, &mid);
    XAR_APPEND(new1, 1, &u1);
  }
  return 0;
}
// Passes the collected points on unchanged. It runs once per sweep, even when nothing was split,
// so sweeps are counted here.
int hand_on(intptr_t, intptr_t user, const double *, int, const double *, int, double **new1,
            double **, double **out1, double **) {
  reinterpret_cast<Spans *>(user)->sweeps++;
  const int n = XAR_COUNT(new1);
  for (int i = 0; i < n; ++i) XAR_APPEND(out1, 1, &(*new1)[i]);
  return 0;
}

TEST(SubdivideSpans, SweepsUntilNothingIsLeft) {
  const double list[] = {0, 1, 3};
  struct Case {
    const char *name;
    double max_len;
    int max_sweeps, status, sweeps;
  };
  // With max_len 0.6 the spans of length 1 and 2 become 0.5 and 1, the next sweep halves the 1s,
  // and the third finds nothing to split. A limit of 3 gives status 33 with a fourth sweep
  // counted.
  const Case kCases[] = {{"nothing to split", 5, -1, 0, 1},
                         {"two halvings", 0.6, -1, 0, 3},
                         {"sweep limit", 1e-9, 3, 33, 4}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Spans s{c.max_len};
    EXPECT_EQ(c.status, subdivide_spans(0, reinterpret_cast<intptr_t>(&s), list, 3, nullptr, 0,
                                        count_value, all_ok, split_pair, hand_on, c.max_sweeps));
    EXPECT_EQ(c.sweeps, s.sweeps);
  }
  // Two lists: values and spans of the grid.
  const double w[] = {0, 1};
  Spans s{5};
  EXPECT_EQ(0, subdivide_spans(0, reinterpret_cast<intptr_t>(&s), list, 3, w, 2, count_value,
                               all_ok, split_pair, hand_on, -1));
  // Three values by two make 6 grid points, and two spans by one make 2 pairs, none longer than 5.
  EXPECT_EQ(6, s.values);
  EXPECT_EQ(2, s.pairs);
}

// ---- extrapolation ----

// (e^h - 1)/h tends to 1 as h goes to 0.
int difference_quotient(int mode, double h, intptr_t user, double *values,
                        const double *correction, int) {
  // Mode 0 fills both quotients for step h. expm1 keeps the digits that exp(h) - 1 would lose to
  // cancellation when h is small.
  if (mode == 0) {
    values[0] = std::expm1(h) / h;
    values[1] = std::sin(h) / h;
    return 0;
  }
  int &calls = *reinterpret_cast<int *>(user);
  ++calls;
  // 33 asks for another round until the two corrections together fall below 1e-13.
  return std::fabs(correction[0]) + std::fabs(correction[1]) < 1e-13 ? 0 : 33;
}

TEST(Extrapolation, ReachesTheLimitOfADifferenceQuotient) {
  double result[2];
  int calls = 0;
  EXPECT_EQ(0, extrapolate_over_step(2, difference_quotient, reinterpret_cast<intptr_t>(&calls),
                                     0.5, result));
  EXPECT_NEAR(1.0, result[0], 1e-10);
  EXPECT_NEAR(1.0, result[1], 1e-10);
  // Even halving 0.5 twenty times leaves h near 5e-7 and the plain quotient off by about 2e-7, so
  // 1e-10 within this bound needs real extrapolation.
  EXPECT_LT(calls, 20);
}

// ---- quadrature ----

struct Integrand {
  double (*f)(double, void *);
};

double f_square(double x, void *) { return x * x; }
double f_exp(double x, void *) { return std::exp(x); }
double f_runge(double x, void *) { return 1 / (1 + 25 * x * x); }
double f_log(double x, void *) { return std::log(2 + x); }
double f_osc(double x, void *) { return std::sin(10 * x) * std::cos(x); }

double (*const kFunctions[])(double, void *) = {f_square, f_exp, f_runge, f_log, f_osc};

// One call fills all five components for the same x, so the order of kFunctions decides which
// result is compared with which GSL integral.
void all_components(double x, intptr_t, double *values) {
  for (int i = 0; i < 5; ++i) values[i] = kFunctions[i](x, nullptr);
}

double gsl_integral(double (*f)(double, void *), double a, double b) {
  // GSL's default handler aborts the program on an error. With it off, a poor integral shows in
  // the error estimate checked below.
  gsl_set_error_handler_off();
  gsl_integration_workspace *w = gsl_integration_workspace_alloc(200);
  gsl_function F{f, nullptr};
  double result = 0, error = 0;
  gsl_integration_qags(&F, a, b, 1e-14, 1e-12, 200, w, &result, &error);
  EXPECT_LT(error, 1e-9);
  gsl_integration_workspace_free(w);
  return result;
}

void square_only(double x, intptr_t, double *values) { values[0] = x * x; }

TEST(Romberg, KnownIntegralsAgainstGsl) {
  const double tol2[] = {1e-10};
  double result[100];
  // One Richardson step is exact for x^2: the trapezoid sums 0.5 and 0.375 give (4 * 0.375 - 0.5)
  // / 3 = 1/3, so 1e-14 can be asked for.
  EXPECT_EQ(0, romberg_integrate_single(0, 1, 1, tol2, square_only, 0, result, 2));
  EXPECT_NEAR(1.0 / 3, result[0], 1e-14);
  struct Case {
    const char *name;
    double a, b;
    int mode, intervals;
    double tol;
    // Allowed distance from the GSL result, kept apart from the tolerance given to the integrator:
    // 1e-9 goes with 1e-5 in one case, 1e-4 with 1e-6 in another.
    double accuracy;
  };
  const Case kCases[] = {{"relative", 0, 2, 0, 1, 1e-10, 1e-8},
                         {"relative, scaled by level", -1, 1, 1, 4, 1e-6, 1e-6},
                         {"absolute", 0, 1, 2, 1, 1e-9, 1e-5},
                         {"absolute, scaled by level", 0.5, 3, 3, 8, 1e-4, 1e-6}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const double tol[5] = {c.tol, c.tol, c.tol, c.tol, c.tol};
    const int status = romberg_integrate(c.a, c.b, 5, tol, all_components, 0, result, c.mode,
                                         c.intervals);
    EXPECT_EQ(0, status);
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(gsl_integral(kFunctions[i], c.a, c.b), result[i], c.accuracy) << i;
  }
}

TEST(Romberg, RefusedInputs) {
  const double tol[] = {1e-10};
  double result[1] = {-1};
  // tol and result have one element while 101 components are asked for, so the refusal has to come
  // before either array is used at that size.
  EXPECT_EQ(26, romberg_integrate(0, 1, 101, tol, square_only, 0, result, 2, 1));
  EXPECT_EQ(26, romberg_integrate(0, 1, 1, tol, square_only, 0, result, 2, 0));
  EXPECT_EQ(13, romberg_integrate(0, 1, 1, tol, square_only, 0, result, 7, 1));
  // An empty interval is a success, and its 0 replaces the -1 that result started with.
  EXPECT_EQ(0, romberg_integrate(2, 2, 1, tol, square_only, 0, result, 2, 1));
  EXPECT_EQ(0.0, result[0]);
  const double impossible[5] = {1e-300, 1e-300, 1e-300, 1e-300, 1e-300};
  double five[5];
  // Doubles near 1 lie about 2e-16 apart, so a tolerance of 1e-300 is out of reach and the
  // integrator gives up with 33.
  EXPECT_EQ(33, romberg_integrate(0, 1, 5, impossible, all_components, 0, five, 2, 1));
}

}  // namespace
