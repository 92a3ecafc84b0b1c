#include "basictk/baselib/ziz_text.h"

#include <gtest/gtest.h>

namespace {

// What each rule gives for each kind of text, both ways. The process's code
// set here is the rule of mode 0 (no core installed its conversion).
TEST(ZizText, EachRuleBothWays) {
  struct Case {
    const char* name;
    std::u16string wide;
    std::string utf8;     // wchar16_to_utf8(wide)
    std::string narrow;   // wchar16_to_narrow(wide)
    std::u16string back;  // wchar16_from_narrow(narrow)
  };
  const Case kCases[] = {
      {"ascii", u"Gear.prt", "Gear.prt", "Gear.prt", u"Gear.prt"},
      {"latin-1", u"Zahnr\u00e4der", "Zahnr\xC3\xA4" "der", "Zahnr\xE4" "der", u"Zahnr\u00e4der"},
      {"euro", u"\u20ac5", "\xE2\x82\xAC" "5", "\x80" "5", u"\u20ac5"},
      {"no byte: the low one", u"\u6a21", "\xE6\xA8\xA1", "\x21", u"!"},
      // The low unit's byte is 0: the text ends there, as the core's does.
      {"surrogate pair", u"a\U0001F600", "a\xF0\x9F\x98\x80", "a=", u"a="},
      {"unpaired high", std::u16string(u"x") + char16_t(0xD83D), "x\xEF\xBF\xBD", "x\x3D", u"x="},
      {"unpaired low", std::u16string(1, char16_t(0xDE00)) + u"y", "\xEF\xBF\xBDy", "", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wchar16_to_utf8(c.wide), c.utf8);
    const std::string narrow = wchar16_to_narrow(c.wide);
    EXPECT_EQ(narrow, c.narrow);
    EXPECT_EQ(wchar16_from_narrow(narrow), c.back);
    std::u16string decoded;
    ASSERT_TRUE(wchar16_from_utf8(c.utf8.data(), c.utf8.size(), decoded));
    if (c.utf8.find("\xEF\xBF\xBD") == std::string::npos) {
      EXPECT_EQ(decoded, c.wide);
    }
  }
}

// Every byte string widens and narrows back to itself: a UTF-8 path, even a
// damaged one, reaches the OS as it was given.
TEST(ZizText, NarrowBytesComeBackWhole) {
  std::string every;
  for (int b = 1; b < 256; ++b) every.push_back(static_cast<char>(b));
  const std::string kTexts[] = {every, "/tmp/Zahnr\xC3\xA4" "der/\xE6\xA8\xA1\xE5\x9E\x8B.prt",
                                "bad \xC3 \xFF\xFE utf-8", "\xF0\x9F\x98\x80"};
  for (const std::string& text : kTexts) EXPECT_EQ(wchar16_to_narrow(wchar16_from_narrow(text)), text);
}

TEST(ZizText, InvalidUtf8IsRefusedWhole) {
  const std::string kBad[] = {"\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ok\xFF"};
  for (const std::string& bad : kBad) {
    SCOPED_TRACE(bad);
    std::u16string out = u"kept";
    EXPECT_FALSE(wchar16_from_utf8(bad.data(), bad.size(), out));
    EXPECT_EQ(out, u"kept");
  }
}

TEST(ZizText, NullAndZeroUnits) {
  EXPECT_EQ(wchar16_to_utf8(static_cast<const wchar16*>(nullptr)), "");
  EXPECT_EQ(wchar16_to_narrow(static_cast<const wchar16*>(nullptr)), "");
  EXPECT_EQ(wchar16_from_narrow(static_cast<const char*>(nullptr)), u"");
  EXPECT_EQ(wchar16_to_narrow(std::u16string_view(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(wchar16_from_narrow(std::string_view("ab\0cd", 5)), u"ab");
}

// An installed code set serves both directions until it is taken away.
std::string upperNarrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c));
  return out;
}
std::u16string lowerWide(const std::string& text) {
  std::u16string out;
  for (char c : text) out.push_back(static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  return out;
}

TEST(ZizText, InstalledCodeSetServesUntilRemoved) {
  static const wchar16_codeset kCase = {upperNarrow, lowerWide};
  wchar16_set_codeset(&kCase);
  EXPECT_EQ(wchar16_to_narrow(u"gear"), "GEAR");
  EXPECT_EQ(wchar16_from_narrow("GEAR"), u"gear");
  wchar16_set_codeset(nullptr);
  EXPECT_EQ(wchar16_to_narrow(u"gear"), "gear");
  EXPECT_EQ(wchar16_from_narrow("GEAR"), u"GEAR");
}

}  // namespace
