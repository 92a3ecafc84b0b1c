/*
 * Checks how decimal values become text with a whole part and a reduced fraction, optionally
 * grouped as in feet and inches. One formatting detail depends on an integer answer from a host
 * function, which the tests supply by rebinding its name and then making the formatter forget the
 * function it held. The status separates exact text (0) from rounded text (154) and from a plain
 * decimal fallback (26).
 */
#include "numerics/fracstr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "matrix_reports.h"
#include "numerics/fracstr_int.h"
#include "basictk/bind/vyk_bind.h"

namespace {

// Global because the bound function takes no arguments; a test sets it before converting.
int g_host_answer = 0;
int host_answer() { return g_host_answer; }

class FractionText : public testing::Test {
 protected:
  void SetUp() override {
    VykFunc previous = nullptr;
    vyk_rebind("is_cur_dwg_version_attr_629843", reinterpret_cast<VykFunc>(&host_answer), &previous);
    // Must follow the rebinding, so that a function held from an earlier test is not used instead
    // of this one.
    fracstr_forget_host_function();
  }
  void TearDown() override { fracstr_forget_host_function(); }
};

// Passes out_size on separately from the real buffer of 64, so a test can force truncation. It
// must not exceed 64.
std::u16string text(double value, int denominator, int group, const char *sep,
                    const char *suffix, int mode, int *status, int out_size = 64) {
  wchar16 out[64];
  *status = decimal_to_fracstring(value, denominator, group, sep, suffix, mode, out, out_size);
  return std::u16string(out);
}

TEST_F(FractionText, Table) {
  struct Case {
    const char *name;
    double value;
    int denominator, group;
    const char *sep, *suffix;
    int mode, host;
    const char16_t *expected;
    int status;
  };
  // Rounding goes to the nearest step: 1.3 in eighths is 10.4, taken as 10/8 = 1 1/4 with status
  // 154. 30.5 in groups of 12 is 2 groups, 6 left and a half. With 24.5 nothing is left between
  // the groups and the fraction, and there the host answer decides whether the dash stays.
  const Case kCases[] = {
      {"half", 2.5, 16, 0, "", "", 0, 0, u"2 1/2", 0},
      {"eighths reduced", 0.375, 16, 0, "", "", 0, 0, u"3/8", 0},
      {"six sixteenths", 6.0 / 16, 16, 0, "", "", 0, 0, u"3/8", 0},
      {"whole", 3, 16, 0, "", "", 0, 0, u"3", 0},
      {"zero", 0, 16, 0, "", "", 0, 0, u"0", 0},
      {"zero with suffix", 0, 16, 0, "", "\"", 0, 0, u"0\"", 0},
      {"rounded up", 2.999, 16, 0, "", "", 0, 0, u"3", 154},
      {"carries into the whole", 0.9999, 16, 0, "", "", 0, 0, u"1", 154},
      {"inexact", 1.3, 8, 0, "", "", 0, 0, u"1 1/4", 154},
      {"feet and inches", 30.5, 16, 12, "'", "\"", 1, 0, u"2'6-1/2\"", 0},
      {"feet, host answers 1", 30.5, 16, 12, "'", "\"", 1, 1, u"2'6-1/2\"", 0},
      {"whole feet, host answers 1", 24.5, 16, 12, "'", "\"", 1, 1, u"2'1/2\"", 0},
      {"whole feet, host answers 0", 24.5, 16, 12, "'", "\"", 1, 0, u"2'-1/2\"", 0},
      {"whole feet in mode 0", 24.5, 16, 12, "'", "\"", 0, 0, u"2'0 1/2\"", 0},
      {"whole feet only in mode 1", 24, 16, 12, "'", "\"", 1, 0, u"2'", 0},
      {"below one group", 7.25, 4, 12, "'", "\"", 1, 0, u"7-1/4\"", 0},
      {"negative whole", -2.5, 2, 0, "", "", 0, 0, u"-2 1/2", 0},
      {"negative below one", -0.25, 4, 0, "", "", 0, 0, u"-1/4", 0},
      {"zero denominator", 2.5, 0, 0, "", "", 0, 0, u"2.500000", 26},
      {"not finite", INFINITY, 16, 0, "", "", 0, 0, u"inf", 26},
      {"beyond the int range", 1e12 + 0.5, 2, 0, "", "", 0, 0, u"1000000000000 1/2", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    g_host_answer = c.host;
    int status = -1;
    EXPECT_EQ(std::u16string(c.expected),
              text(c.value, c.denominator, c.group, c.sep, c.suffix, c.mode, &status));
    EXPECT_EQ(c.status, status);
  }
}

TEST_F(FractionText, OutputIsCutToTheBuffer) {
  int status = -1;
  // A size of 4 holds three characters and the terminator, so 2'6-1/2" is cut after the 6.
  EXPECT_EQ(u"2'6", text(30.5, 16, 12, "'", "\"", 1, &status, 4));
}

TEST_F(FractionText, SplitAndWholePart) {
  double whole = 0;
  char sign = 0;
  int num = -1, den = -1;
  // The whole part carries the sign as well as the separate sign value, while the numerator stays
  // positive: 6/8 is reduced to 3/4.
  EXPECT_EQ(0, split_fraction(-3.75, 8, &whole, &sign, &num, &den));
  EXPECT_EQ(-3.0, whole);
  EXPECT_EQ(-1, sign);
  EXPECT_EQ(3, num);
  EXPECT_EQ(4, den);
  wchar16 out[16];
  int flag = -1;
  format_whole_part(36, 12, u"ft", &flag, 1, out, 16);
  EXPECT_EQ(u"3ft", std::u16string(out));
  EXPECT_EQ(0, flag);
  // Zero groups produce no text at all, not even the unit.
  format_whole_part(0, 12, u"ft", &flag, 1, out, 16);
  EXPECT_EQ(u"", std::u16string(out));
}

TEST(FractionTextUnbound, MissingHostFunctionIsReportedAndTakenAsOne) {
  VykFunc previous = nullptr;
  vyk_rebind("is_cur_dwg_version_attr_629843", vyk_func_not_bound(), &previous);
  fracstr_forget_host_function();
  // The capture must exist before the conversion, since the missing binding is reported during
  // that call.
  ReportCapture reports;
  wchar16 out[32];
  EXPECT_EQ(0, decimal_to_fracstring(24.5, 16, 12, "'", "", 1, out, 32));
  // This matches the table's text for host answer 1: no dash before the fraction.
  EXPECT_EQ(u"2'1/2", std::u16string(out));
  EXPECT_TRUE(reports.Has("is_cur_dwg_version_attr_629843() not bound"));
  fracstr_forget_host_function();
}

}  // namespace
