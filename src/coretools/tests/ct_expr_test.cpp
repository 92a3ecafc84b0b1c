/*
 * Checks the expression evaluator by running short texts through it and comparing a status code
 * and, on success, a number. Narrow literals are widened by W, and Eval hands them straight to the
 * default evaluator, so the tables do not depend on which evaluator is installed. A separate test
 * goes through the replaceable evaluator slot and has to put the old evaluator back, because the
 * slot outlives the test. The remaining tests cover the tolerance comparison of reals and the
 * scanner that finds the first name in an expression.
 */
#include "coretools/ct_expr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "coretools/ct_status.h"

namespace {

// Widens char by char, which is right for the ASCII texts used here. The terminator is not part of
// the range; c_str() supplies it when the string is passed on.
std::u16string W(const char* s) { return std::u16string(s, s + strlen(s)); }

// The widened string is a local, so its pointer is good just for the duration of the call. The
// return value is the status, and the number comes back through out.
int Eval(const char* text, double* out) {
  std::u16string w = W(text);
  return expr_evaluate_default(reinterpret_cast<const wchar16*>(w.c_str()), out);
}

struct Case {
  const char* text;
  int status;
  double value;  // checked when status is E_NO_ERROR
};

TEST(ExprEvaluate, OperatorsFunctionsAndErrors) {
  // Some rows fix rules that differ from common habits. Powers group from the left, so 2 ^ 3 ^ 2
  // is 8 ^ 2 = 64, and they bind tighter than a leading minus, so -2 ^ 2 is -4. An exclamation
  // mark before a number negates it. Text after a line feed is ignored, which is why the row
  // ending in + 100 gives 3. For itos, -2.6 rounds to "-3", while 0.2 gives no digits and -0.2
  // just the sign.
  const Case kCases[] = {
      // precedence and associativity
      {"1 + 2 * 3", E_NO_ERROR, 7},
      {"2 ^ 3 ^ 2", E_NO_ERROR, 64},
      {"-2 ^ 2", E_NO_ERROR, -4},
      {"2 ^ -2", E_NO_ERROR, 0.25},
      {"2 * -3", E_NO_ERROR, -6},
      {"2 - -3", E_NO_ERROR, 5},
      {"-(1 + 2) * 2", E_NO_ERROR, -6},
      {"+4", E_NO_ERROR, 4},
      {"!3", E_NO_ERROR, -3},
      {"10 - 4 - 3", E_NO_ERROR, 3},
      {"8 / 4 / 2", E_NO_ERROR, 1},
      {"2 * +3", E_CANT_PARSE, 0},
      {"* 3", E_CANT_PARSE, 0},
      {"(1 + 2", E_CANT_PARSE, 0},
      {"1 + (2", E_CANT_PARSE, 0},
      {"1 + 2)", E_CANT_PARSE, 0},
      {"1 = 2", E_CANT_PARSE, 0},
      {"", E_CANT_PARSE, 0},
      {"1 2", E_CANT_PARSE, 0},
      {"1 +", E_CANT_PARSE, 0},
      {"1 \\ + \t 2\n + 100", E_NO_ERROR, 3},
      // numbers
      {"1e32", E_NO_ERROR, 1e32},
      {"1e33", E_CANT_PARSE, 0},
      {"1e-31", E_NO_ERROR, 1e-31},
      {"1e-32", E_CANT_PARSE, 0},
      {".5 + 1.25", E_NO_ERROR, 1.75},
      {"2E+2", E_NO_ERROR, 200},
      {"1e", E_CANT_PARSE, 0},
      // functions (degrees, any case)
      {"sin(30)", E_NO_ERROR, 0.5},
      {"SIN(30)", E_NO_ERROR, 0.5},
      {"cos(60)", E_NO_ERROR, 0.5},
      {"tan(45)", E_NO_ERROR, 1},
      {"tan(90)", E_INVALID_INPUT, 0},
      {"tan(-90)", E_INVALID_INPUT, 0},
      {"tan(270)", E_INVALID_INPUT, 0},
      {"asin(1)", E_NO_ERROR, 90},
      {"asin(1.5)", E_INVALID_INPUT, 0},
      {"acos(-1)", E_NO_ERROR, 180},
      {"atan(1)", E_NO_ERROR, 45},
      {"atan2(1, 1)", E_NO_ERROR, 45},
      {"atan2(0, 0)", E_NO_ERROR, 0},
      {"atan2(1, -1)", E_NO_ERROR, 135},
      {"sqrt(16)", E_NO_ERROR, 4},
      {"sqrt(-1)", E_INVALID_INPUT, 0},
      {"log(1000)", E_NO_ERROR, 3},
      {"ln(0)", E_INVALID_INPUT, 0},
      {"exp(0)", E_NO_ERROR, 1},
      {"abs(-2.5)", E_NO_ERROR, 2.5},
      {"sinh(86)", E_INVALID_INPUT, 0},
      {"tanh(0)", E_NO_ERROR, 0},
      {"pi", E_NO_ERROR, 3.141592653589793},
      {"2 * pi", E_NO_ERROR, 6.283185307179586},
      {"min(1, 1.0000000001)", E_NO_ERROR, 1},
      {"min(1.0000000001, 1)", E_NO_ERROR, 1.0000000001},
      {"min(3, 2)", E_NO_ERROR, 2},
      {"max(3, 2 + 5)", E_NO_ERROR, 7},
      {"foo(1)", E_CANT_PARSE, 0},
      {"sin 30", E_CANT_PARSE, 0},
      {"dsin(30)", E_CANT_PARSE, 0},
      // power rules
      {"1 / 0", E_INVALID_INPUT, 0},
      {"(-8) ^ (1/3)", E_INVALID_INPUT, 0},
      {"(-2) ^ 3", E_NO_ERROR, -8},
      {"(-2) ^ 2", E_NO_ERROR, 4},
      {"0 ^ 0", E_INVALID_INPUT, 0},
      {"0 ^ 2", E_NO_ERROR, 0},
      {"0.5 ^ 200", E_NO_ERROR, 0},
      {"10 ^ 100", E_INVALID_INPUT, 0},
      // comparisons, logic, if, strings
      {"if(1 < 2, 10, 20)", E_NO_ERROR, 10},
      {"if(2 < 1, 10, 20)", E_NO_ERROR, 20},
      {"if(1, 2, 3)", E_INVALID_INPUT, 0},
      {"if(0.1 + 0.2 == 0.3, 1, 2)", E_NO_ERROR, 1},
      {"if(1 <= 1.0000000001 & 2 >= 2, 1, 2)", E_NO_ERROR, 1},
      {"if(1 =< 1, 1, 2)", E_NO_ERROR, 1},
      {"if(2 => 3, 1, 2)", E_NO_ERROR, 2},
      {"if(1 < 1.0000000001, 1, 2)", E_NO_ERROR, 2},
      {"if(1 <> 2 | false, 1, 2)", E_NO_ERROR, 1},
      {"if(1 != 1, 1, 2)", E_NO_ERROR, 2},
      {"if(1 ~= 2, 1, 2)", E_NO_ERROR, 1},
      {"if(~true, 1, 2)", E_NO_ERROR, 2},
      {"if(\"ab\" == \"ab\", 1, 2)", E_NO_ERROR, 1},
      {"if(\"ab\" == \"AB\", 1, 2)", E_NO_ERROR, 2},
      {"if(\"a\" + \"b\" == \"ab\", 1, 2)", E_NO_ERROR, 1},
      {"if(itos(-2.6) == \"-3\", 1, 2)", E_NO_ERROR, 1},
      {"if(itos(0.2) == \"\", 1, 2)", E_NO_ERROR, 1},
      {"if(itos(-0.2) == \"-\", 1, 2)", E_NO_ERROR, 1},
      // 80 digits and a sign do not fit a string value
      {"if(itos(-(10 ^ 36 * 10 ^ 36 * 10 ^ 7 * 2)) + \"x\" == \"x\", 1, 2)", E_INVALID_INPUT, 0},
      {"if(itos(-(10 ^ 36 * 10 ^ 36 * 10 ^ 6 * 2)) == \"x\", 1, 2)", E_NO_ERROR, 2},
      {"if(1 == true, 1, 2)", E_INVALID_INPUT, 0},
      {"if(1 < 2, \"x\", 3)", E_CANT_PARSE, 0},
      {"1 < 2", E_CANT_PARSE, 0},
      {"\"abc\"", E_CANT_PARSE, 0},
      {"\"abc\" + 1", E_INVALID_INPUT, 0},
      {"true & 1", E_INVALID_INPUT, 0},
      {"-true", E_INVALID_INPUT, 0},
      {"\"abc", E_CANT_PARSE, 0},
      {"sin()", E_CANT_PARSE, 0},
      {"atan2(1)", E_CANT_PARSE, 0},
  };
  // Malformed text gives E_CANT_PARSE, and so does a whole expression that yields a truth value or
  // a string, such as 1 < 2. E_INVALID_INPUT is for operands that an operation cannot take, such
  // as 1 / 0 or true & 1.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // No row expects this value, so a success that stored nothing would be noticed.
    double r = -12345;
    // A wrong status ends the test at this row, since the number would mean nothing then; the
    // trace names the text.
    ASSERT_EQ(Eval(c.text, &r), c.status);
    // The allowance grows with the expected value: 8e-9 for 7. The added 1 keeps it at 1e-9 when 0
    // is expected.
    if (c.status == E_NO_ERROR) { EXPECT_NEAR(r, c.value, 1e-9 * (1 + std::fabs(c.value))); }
  }
}

TEST(ExprEvaluate, StringLimits) {
  // Eighty characters is the longest string value accepted.
  std::string s80(80, 'x');
  std::string ok = "if(\"" + s80 + "\" == \"" + s80 + "\", 1, 2)";
  double r = 0;
  EXPECT_EQ(Eval(ok.c_str(), &r), E_NO_ERROR);
  std::string s81(81, 'x');
  // One character too many in a literal is a parse error, whereas the joined string below, 41 + 41
  // = 82 characters, comes from two legal literals and is refused as invalid input.
  EXPECT_EQ(Eval(("if(\"" + s81 + "\" == \"a\", 1, 2)").c_str(), &r), E_CANT_PARSE);
  // A concatenation beyond 80 characters is refused.
  std::string s41(41, 'y');
  EXPECT_EQ(Eval(("if(\"" + s41 + "\" + \"" + s41 + "\" == \"a\", 1, 2)").c_str(), &r),
            E_INVALID_INPUT);
  // A very long number text is refused rather than overflowing.
  std::string digits(600, '1');
  EXPECT_EQ(Eval(digits.c_str(), &r), E_CANT_PARSE);
}

// Ignores its text, so a result of 42 for a malformed expression proves that the call went through
// the slot.
int Always42(const wchar16*, double* out) {
  *out = 42;
  return E_NO_ERROR;
}

TEST(ExprEvaluate, SlotAndValidity) {
  std::u16string good = W("1 + 1"), bad = W("1 +");
  double r = 0;
  // Unlike the default evaluator, which returns a status, this call returns 1 for success.
  EXPECT_EQ(expr_evaluate(reinterpret_cast<const wchar16*>(good.c_str()), &r), 1);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(expr_is_valid(reinterpret_cast<const wchar16*>(bad.c_str())), 0);
  // The setter returns the evaluator it replaces. Keep that value: without putting it back, later
  // calls through the slot in this process would still answer 42.
  ExprEvaluator old = expr_set_evaluator(Always42);
  EXPECT_EQ(expr_evaluate(reinterpret_cast<const wchar16*>(bad.c_str()), &r), 1);
  EXPECT_EQ(r, 42);
  expr_set_evaluator(old);
  // The malformed text is invalid again, which shows that the old evaluator is back in place.
  EXPECT_EQ(expr_is_valid(reinterpret_cast<const wchar16*>(bad.c_str())), 0);
}

// Near 1 the limit lies between 1e-13 and 1e-11. That is tighter than the comparisons inside
// expressions, where 1 < 1.0000000001 is already false. A tiny value such as 1e-31 counts as equal
// to 0.
TEST(RealEqualTol, ZeroAndRelativeCases) {
  EXPECT_EQ(real_equal_tol(1e-31, 0), 1);
  EXPECT_EQ(real_equal_tol(1e-31, 1), 0);
  EXPECT_EQ(real_equal_tol(1, 1 + 1e-13), 1);
  EXPECT_EQ(real_equal_tol(1, 1 + 1e-11), 0);
  EXPECT_EQ(real_equal_tol(-5, -5), 1);
}

TEST(ExprScanName, FindsNamesSkipsNumbersAndQuotes) {
  struct NameCase {
    const char* text;
    int size;
    int status;
    const char* name;
  };
  // The e5 in 1e5 belongs to the number, and quoted or commented text is skipped. A name may hold
  // a colon, an underscore, digits and a leading dollar sign. The size includes the terminator:
  // abcd just fits in 5, while longname is refused rather than cut.
  const NameCase kCases[] = {
      {"1e5 + width", 32, E_NO_ERROR, "width"},
      {"\"len\" + d1:x_2 ", 32, E_NO_ERROR, "d1:x_2"},
      {"$abc*2", 32, E_NO_ERROR, "$abc"},
      {"2.5 + 3", 32, E_NOT_FOUND, ""},
      {"1 /* name */", 32, E_NOT_FOUND, ""},
      {"longname", 5, E_BAD_SYMBOL, ""},
      {"abcd", 5, E_NO_ERROR, "abcd"},
  };
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.text);
    std::u16string w = W(c.text);
    wchar16 name[64] = {};
    const wchar16* end = nullptr;
    // The row's size is passed as the limit, not the buffer's 64 units, so the small sizes can be
    // tried without a small buffer.
    ASSERT_EQ(expr_scan_name3(reinterpret_cast<const wchar16*>(w.c_str()), name, &end, c.size),
              c.status);
    if (c.status == E_NO_ERROR) {
      EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), W(c.name));
    }
  }
}

}  // namespace
