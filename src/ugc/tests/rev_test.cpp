// Revision identifiers: text and display forms, parsing and ordering.
#include <gtest/gtest.h>

#include <string>

#include "ugc/ugc_rev.h"

namespace {

std::string narrow(const wchar16* w) {
  std::string s;
  for (; *w; ++w) s += static_cast<char>(*w);
  return s;
}

// ugc_rev_init runs before the setters because r is declared without a value; the setters then
// change one part each, so the caller gets a revision with no leftover bytes in its fields.
UgcRevision rev(int32_t number, const char16_t* name, int32_t iteration) {
  UgcRevision r;
  ugc_rev_init(&r);
  ugc_rev_set_number(&r, number);
  ugc_rev_set_name(&r, name);
  ugc_rev_set_iteration(&r, iteration);
  return r;
}

TEST(UgcRevision, TextFormsReadBack) {
  struct Case {
    const char* text;
    int ok;
    int32_t number;
    const char* name;
    int32_t iteration;
    const char* display;
    const char* written = nullptr;  // the text form written back, when not the text
  } const kCases[] = {
      {"0.0", 1, 0, "", 0, "0.0"},
      {"7.2", 1, 7, "", 2, "7.2"},
      {"-3.1", 1, -3, "", 1, "-3.1"},
      {"A!7.2", 1, 7, "A", 2, "A.2"},
      {"x!y!4.9", 1, 4, "x!y", 9, "x!y.9"},  // the last "!" separates
      {"B.5", 1, 0, "B", 5, "B.5", "B!0.5"},  // a revision that is no number is a name
      {"A!.2", 0, 0, "A", 2, "A.2"},         // a name without its number
      {"7", 0, 0, "", 0, "0.0"},             // no point: nothing read
      {"7.x", 0, 7, "", 0, "7.0"},
  };
  // The fields are compared even when the parse answers 0, so what a refused text leaves behind is
  // part of the expectation: "7.x" keeps the number 7 it had already read and shows as "7.0",
  // while "7" leaves the initial zeros.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    UgcRevision r;
    ugc_rev_init(&r);
    EXPECT_EQ(ugc_rev_from_text(c.text, &r), c.ok);
    EXPECT_EQ(r.number, c.number);
    EXPECT_EQ(narrow(r.name), c.name);
    EXPECT_EQ(r.iteration, c.iteration);
    wchar16 shown[UGC_REV_TEXT_ROOM];
    ugc_rev_display(&r, shown);
    EXPECT_EQ(narrow(shown), c.display);
    if (c.ok) {
      char text[UGC_REV_TEXT_ROOM];
      ugc_rev_to_text(text, &r);
      EXPECT_STREQ(text, c.written ? c.written : c.text);
    }
  }
}

TEST(UgcRevision, SettersTestsAndOrder) {
  UgcRevision r = rev(5, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", 1);
  // The name passed in has 26 + 10 = 36 letters, so the last five are dropped.
  EXPECT_EQ(narrow(r.name).size(), 31u) << "names are cut to 31 characters";
  ugc_rev_next_iteration(&r);
  EXPECT_EQ(r.iteration, 2);
  ugc_rev_negate(&r);
  EXPECT_EQ(ugc_rev_is_negative(&r), 1);
  // The second negation takes the number from -5 back to 5, so the copy and comparison below work
  // on a positive revision.
  ugc_rev_negate(&r);
  EXPECT_EQ(ugc_rev_is_positive(&r), 1);
  UgcRevision copy;
  ugc_rev_copy(&copy, &r);
  EXPECT_EQ(ugc_rev_compare(&copy, &r), 0);
  UgcRevision empty;
  ugc_rev_init(&empty);
  EXPECT_EQ(ugc_rev_is_empty(&empty), 1);
  EXPECT_EQ(ugc_rev_is_empty(&r), 0);

  struct Case {
    const char* name;
    UgcRevision a, b;
    int expect;
  } const kCases[] = {
      {"numbers decide", rev(3, u"", 9), rev(2, u"", 1), 1},
      {"then iterations", rev(2, u"", 1), rev(2, u"", 4), -1},
      {"equal", rev(2, u"", 4), rev(2, u"", 4), 0},
      {"different names: numbers", rev(1, u"A", 9), rev(2, u"B", 1), -1},
      {"one name empty: numbers", rev(4, u"A", 1), rev(2, u"", 9), 1},
      {"same name: iterations only", rev(1, u"A", 3), rev(9, u"A", 2), 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ugc_rev_compare(&c.a, &c.b), c.expect);
    // Swapping the operands must flip the sign, or a sort using this comparison would depend on
    // argument order. In the last case the numbers 1 and 9 are ignored because both names are "A",
    // and 3 against 2 gives 1, then -1.
    EXPECT_EQ(ugc_rev_compare(&c.b, &c.a), -c.expect);
  }
}

}  // namespace
