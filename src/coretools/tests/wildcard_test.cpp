// Wildcard dialects, renaming and name checks.
#include "coretools/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using u16 = std::u16string;

// Copies one byte into one 16-bit unit without decoding anything, so it suits the ASCII patterns
// and texts used here. The length is taken with strlen rules, so s must not be null and the text
// ends at its first zero.
u16 widen(const char* s) { return u16(s, s + std::char_traits<char>::length(s)); }

TEST(Wildcard, FullPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    int leading_dot;
    int narrow;  // expected for vyk_glob_match
    int wide;    // expected for vyk_glob_match_w
  };
  // With leading_dot set, a dot at the start of the text has to be met by a literal dot: "*.c" and
  // "?x" fail on ".x.c" and ".x", while ".*" still matches ".x". Unclosed groups match nothing,
  // even where the part before the missing bracket would fit, as "{x,y" on "x" and "[ab" on "a"
  // show. For "a{bc,b}x" on "abx" the first alternative fails at "x", so the matcher has to come
  // back and try the second.
  const Case kCases[] = {
      {"*.c", ".x.c", 1, 0, 0},
      {"*.c", ".x.c", 0, 1, 1},
      {"?x", ".x", 1, 0, 0},
      {".*", ".x", 1, 1, 1},
      {"a{b,c}d", "acd", 0, 1, 1},
      {"a{b,c}d", "aed", 0, 0, 0},
      {"a{b,c}d", "abd", 0, 1, 1},
      {"a{bc,b}x", "abx", 0, 1, 1},
      {"{x,y", "x", 0, 0, 0},
      {"[!a-c]x", "dx", 0, 1, 1},
      {"[!a-c]x", "bx", 0, 0, 0},
      {"[a-c]", "b", 0, 1, 1},
      {"[ab", "a", 0, 0, 0},
      {"[\\]]", "]", 0, 1, 1},
      {"\\*", "*", 0, 1, 1},
      {"\\*", "a", 0, 0, 0},
      {"*", "", 0, 1, 1},
      {"*?", "", 0, 0, 0},
      {"a*b*c", "aXbYc", 0, 1, 1},
      {"a*b*c", "aXbY", 0, 0, 0},
      {"*[0-9]", "file7", 0, 1, 1},
      // After a star the narrow matcher tries alternatives everywhere; the
      // 16-bit one only where the text holds "{".
      {"*{a,b}", "xa", 0, 1, 0},
      {"*.{c,h}", "x.h", 0, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    EXPECT_EQ(vyk_glob_match(c.pattern, c.text, c.leading_dot), c.narrow);
    EXPECT_EQ(vyk_glob_match_w(widen(c.pattern).c_str(), widen(c.text).c_str(), c.leading_dot), c.wide);
  }
}

// Every split of the text among the stars, tried one by one: the answers
// the matchers must give.
int reference_match(const char* p, const char* t) {
  // An exhausted pattern matches just an exhausted text, which anchors the match at the end: "a"
  // does not match "ab".
  if (!*p) return *t == 0;
  if (*p == '*') {
    // The rest of the pattern is tried before the end test, so a star can stand for nothing and a
    // final star matches at the terminator. For "*b" on "ab" the rest "b" fails at "ab", then
    // succeeds one unit later. The return on the terminator keeps t inside the text.
    for (;; ++t) {
      if (reference_match(p + 1, t)) return 1;
      if (!*t) return 0;
    }
  }
  // Testing *t first stops "?" from consuming the terminator, and so t + 1 cannot pass the end of
  // the text.
  return *t && (*p == '?' || *p == *t) && reference_match(p + 1, t + 1);
}

TEST(Wildcard, StarsAnswerAsEverySplitWithoutBacktracking) {
  // All patterns over "a*?" and texts over "ab" up to five units.
  auto all = [](const char* alphabet, int max_len) {
    // The vector is both result and work list: strings shorter than max_len are extended by each
    // letter and appended, and the loop reaches them later. It runs by index and rereads size()
    // because push_back can move the elements. With length 5 this gives 364 patterns and 63 texts,
    // 22932 pairs in all.
    std::vector<std::string> out{""};
    for (size_t i = 0; i < out.size(); ++i)
      if (static_cast<int>(out[i].size()) < max_len)
        for (const char* c = alphabet; *c; ++c) out.push_back(out[i] + *c);
    return out;
  };
  for (const std::string& p : all("a*?", 5))
    for (const std::string& t : all("ab", 5)) {
      int want = reference_match(p.c_str(), t.c_str());
      // The argument order differs between the families: str_glob_match_simple takes the text
      // first, the vyk_glob_match functions take the pattern first. Swapped arguments would still
      // compile, since both have the same type.
      ASSERT_EQ(str_glob_match_simple(t.c_str(), p.c_str()), want) << p << " ~ " << t;
      ASSERT_EQ(vyk_glob_match(p.c_str(), t.c_str(), 0), want) << p << " ~ " << t;
      ASSERT_EQ(vyk_glob_match_w(widen(p.c_str()).c_str(), widen(t.c_str()).c_str(), 0), want)
          << p << " ~ " << t;
    }
  // Many stars against a long text that fails at its end.
  std::string stars, text(60, 'a');
  // The pattern becomes twenty times "a*" and then "b", while the text is sixty times "a". No
  // split can succeed, and trying them all as reference_match does would take an astronomical
  // number of steps, so a matcher that backtracks into earlier stars would appear to hang here.
  for (int i = 0; i < 20; ++i) stars += "a*";
  stars += "b";
  EXPECT_EQ(str_glob_match_simple(text.c_str(), stars.c_str()), 0);
  EXPECT_EQ(str_glob_match_star(text.c_str(), stars.c_str()), 0);
  EXPECT_EQ(wstr_match_star(widen(stars.c_str()).c_str(), widen(text.c_str()).c_str(), 0), 0);
  EXPECT_EQ(vyk_glob_match(stars.c_str(), text.c_str(), 0), 0);
  EXPECT_EQ(vyk_glob_match_w(widen(stars.c_str()).c_str(), widen(text.c_str()).c_str(), 0), 0);
  // The same load with a match at the end: "b" now meets the last unit of the text and the added
  // star takes the empty remainder.
  EXPECT_EQ(vyk_glob_match((stars + "*").c_str(), (text + "b").c_str(), 0), 1);
}

TEST(Wildcard, SimpleDialects) {
  struct Case {
    const char* pattern;
    const char* text;
    int simple;
    int star_only;  // wstr_match_star: "?" is an ordinary character
  };
  // The two result columns part where "?" occurs: "a?c" matches "abc" in the simple dialect, but
  // wstr_match_star wants a real question mark there and answers 0.
  const Case kCases[] = {
      {"a*c", "abbbc", 1, 1}, {"a?c", "abc", 1, 0}, {"a?c", "ac", 0, 0}, {"*", "", 1, 1},
      {"**b", "ab", 1, 1},    {"a", "ab", 0, 0},    {"", "", 1, 1},      {"a*", "b", 0, 0},
      {"?", "", 0, 0},        {"*?", "x", 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    EXPECT_EQ(str_glob_match_simple(c.text, c.pattern), c.simple);
    EXPECT_EQ(wstr_glob_match_simple(widen(c.text).c_str(), widen(c.pattern).c_str()), c.simple);
    // Despite its name, str_glob_match_star is held to the simple column, so it treats "?" as a
    // wildcard. The last call in this loop is the one that does not, and it also takes the pattern
    // first.
    EXPECT_EQ(str_glob_match_star(c.text, c.pattern), c.simple);
    EXPECT_EQ(wstr_match_star(widen(c.pattern).c_str(), widen(c.text).c_str(), 0), c.star_only);
  }
  // A null pattern and a null text both count as a match, unlike an empty pattern, which matches
  // just the empty text.
  EXPECT_EQ(str_glob_match_simple("abc", nullptr), 1);
  EXPECT_EQ(wstr_glob_match_simple(nullptr, u"x"), 1);
  EXPECT_EQ(wstr_match_star(u"A*C", u"abc", 0), 0);
  EXPECT_EQ(wstr_match_star(u"A*C", u"abc", WILDCARD_IGNORE_CASE), 1);
}

TEST(Wildcard, Tests) {
  EXPECT_EQ(str_has_wildcards(nullptr), 0);
  EXPECT_EQ(str_has_wildcards("a?"), 1);
  EXPECT_EQ(str_has_wildcard_chars("abc"), 0);
  // An escaped star is an ordinary character and does not count. The lone backslash at the end of
  // "ab\" further down checks that the scan copes with an escape that has nothing after it.
  EXPECT_EQ(glob_has_wildcards(u"a\\*b"), 0);
  EXPECT_EQ(glob_has_wildcards(u"a{b"), 1);
  EXPECT_EQ(glob_has_wildcards(u"a[b"), 1);
  EXPECT_EQ(glob_has_wildcards(u"ab\\"), 0);
  const char* s = "a?b*c";
  // A star wins over an earlier question mark: in "a?b*c" the result is index 3, not 1. The "?" is
  // reported when the text has no star, as in the next check.
  EXPECT_EQ(str_first_wildcard(s), s + 3);
  const char* q = "a?";
  EXPECT_EQ(str_first_wildcard(q), q + 1);
  EXPECT_EQ(str_first_wildcard("abc"), nullptr);
  const wchar16* w = u"x?y";
  EXPECT_EQ(wstr_first_wildcard(w), w + 1);
  // The second argument is the answer for an empty text; a null text with 0 there gives 0.
  EXPECT_EQ(str_is_all_stars("***", 0), 1);
  EXPECT_EQ(str_is_all_stars("", 1), 1);
  EXPECT_EQ(str_is_all_stars("*a", 0), 0);
  EXPECT_EQ(str_is_all_stars(nullptr, 0), 0);
  // Two different negative results: -1 for an empty search text and -2 for one that does not
  // occur. Callers have to test for a result of at least 0, not compare with -1.
  EXPECT_EQ(wstr_find(u"abc", u""), -1);
  EXPECT_EQ(wstr_find(u"abc", u"x"), -2);
  EXPECT_EQ(wstr_find(u"abc", u"c"), 2);
}

TEST(Wildcard, Rename) {
  struct Case {
    const char* source;
    const char* target;
    const char* name;
    int result;
    const char* out;
  };
  // The text taken by each star of the source fills the star at the same place in the target:
  // "*_*.c" on "lib_core.c" yields "lib" and "core", and "*-*.o" becomes "lib-core.o". A target
  // with more stars than the source, "*.*" for "*.txt", is refused.
  const Case kCases[] = {
      {"*.txt", "*.bak", "report.txt", 1, "report.bak"},
      {"a*b", "x*y", "aQQb", 1, "xQQy"},
      {"a*b", "x*y", "zQQb", 0, ""},
      {"*.txt", "*.bak", "report.doc", 0, ""},
      {"*_*.c", "*-*.o", "lib_core.c", 1, "lib-core.o"},
      {"*.txt", "*.*", "a.txt", 0, ""},
      {"plain", "other", "plain", 1, "other"},
      {"*", "pre_*", "x", 1, "pre_x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.target + " on " + c.name);
    wchar16 out[64] = {0};
    EXPECT_EQ(wstr_wildcard_rename(widen(c.source).c_str(), widen(c.target).c_str(), widen(c.name).c_str(), out),
              c.result);
    if (c.result) { EXPECT_EQ(u16(out), widen(c.out)); }
  }
  u16 too_long = u"*" + u16(WILDCARD_MAX_PATTERN, u'a');
  wchar16 out[512];
  EXPECT_EQ(wstr_wildcard_rename(too_long.c_str(), u"*", u"aaa", out), 0);
}

// The special character set outlives a single test, so it is reset after each one, also when an
// assertion has ended the test early.
class NameChecks : public ::testing::Test {
 protected:
  void TearDown() override { glob_reset_special_chars(); }
};

TEST_F(NameChecks, ValidPrefixAndPatternMode) {
  struct Case {
    const char* name;
    int pattern_mode;
    int prefix;
    int invalid;
  };
  // A hyphen may not come first, so "-lead" has a valid prefix of 0. In pattern mode an angle
  // bracket part has to follow some name text and close at the end: "a<b>" is valid for all 4
  // units, "a<b>c" stops after 4, and "<a>" fails at once.
  const Case kCases[] = {
      {"part_1-a", 0, 8, 0}, {"has blank", 0, 3, 1}, {"a*b", 0, 1, 1},  {"a*b", 1, 3, 0},
      {"-lead", 0, 0, 1},    {"", 0, 0, 0},          {"a<b>", 1, 4, 0}, {"a<b", 1, 2, 1},
      {"a<b>c", 1, 4, 1},    {"<a>", 1, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (c.pattern_mode ? " (patterns)" : ""));
    if (c.pattern_mode)
      glob_set_special_chars();
    else
      glob_reset_special_chars();
    EXPECT_EQ(name_valid_prefix_len(widen(c.name).c_str()), c.prefix);
    EXPECT_EQ(name_has_invalid_char(widen(c.name).c_str()), c.invalid);
  }
}

TEST_F(NameChecks, SpecialCharacterSet) {
  EXPECT_EQ(name_special_char(u'*'), 0);
  EXPECT_EQ(glob_set_special_chars(), 0);
  EXPECT_EQ(name_special_char(u'$'), 1);
  wchar16 old[64];
  // The return value tells whether a set was active before: 0 at the first call above, 1 here. The
  // previous set is written to old, and the new one replaces it instead of adding to it, so "*" is
  // no longer special afterwards.
  EXPECT_EQ(glob_set_special_chars_to(u"#", old), 1);
  EXPECT_EQ(u16(old), u"*?$");
  EXPECT_EQ(name_special_char(u'#'), 1);
  EXPECT_EQ(name_special_char(u'*'), 0);
  EXPECT_EQ(name_has_invalid_char(u"a#b"), 0);
  glob_reset_special_chars();
  EXPECT_EQ(name_special_char(u'#'), 0);
}

TEST_F(NameChecks, BadCharacters) {
  struct Case {
    const char16_t* name;
    int bad;
    int bad_ext;
  };
  // The extended check lets dots and double quotes pass but still refuses a blank and a leading
  // hyphen; accented letters pass both checks.
  const Case kCases[] = {
      {u"", 0, 0},       {u"ok_name-1", 0, 0}, {u"-x", 1, 1},     {u"a.b", 1, 0},
      {u"a\"b", 1, 0},   {u"a b", 1, 1},       {u"\u00E9t\u00E9", 0, 0}, {u".lead", 1, 0},
  };
  for (const Case& c : kCases) {
    // The trace label narrows each 16-bit unit to one char, which is enough to recognise the
    // failing case; the checks themselves use the original text.
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    EXPECT_EQ(wname_has_bad_char(c.name), c.bad);
    EXPECT_EQ(wname_has_bad_char_ext(c.name), c.bad_ext);
  }
  EXPECT_EQ(wname_has_bad_char(nullptr), 0);
  EXPECT_TRUE(char_is_name_char('_'));
  EXPECT_FALSE(char_is_name_char('.'));
}

}  // namespace
