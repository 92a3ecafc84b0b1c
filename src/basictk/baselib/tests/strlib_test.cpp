// String library, language mode and neutral text.
#include "basictk/baselib/ziz_strlib.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basictk/baselib/ziz_strlib_int.h"

namespace {

// Converts with iconv; empty when the text does not convert.
std::string iconvBytes(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(in.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "";
  out.resize(out.size() - ol);
  return out;
}

std::u16string neutralToWide(int mode, const std::string& neutral) {
  wchar16 buf[256];
  int n = zizNeutralToWideMode(mode, neutral.c_str(), buf);
  EXPECT_EQ(static_cast<size_t>(n), std::u16string(buf).size() + 1);
  return buf;
}

std::string wideToNeutral(int mode, const std::u16string& wide) {
  char buf[1024];
  int n = zizWideToNeutralMode(mode, wide.c_str(), buf);
  EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf) + 1);
  return buf;
}

TEST(StrLib, ParseLong) {
  struct Case { const char* text; bool ok; bool whole; long value; };
  const Case kCases[] = {
      {"12ab", true, false, 12}, {"", false, false, 0}, {"-7", true, true, -7},
      {"  42", true, true, 42},  {"x1", false, false, 0},
      {"99999999999999999999", false, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    errno = 1234;
    long v = 0;
    EXPECT_EQ(zizParseLong(c.text, &v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    EXPECT_EQ(zizParseWholeLong(c.text, &v), c.whole);
    EXPECT_EQ(errno, 1234);  // restored
    std::u16string wide(c.text, c.text + std::strlen(c.text));
    EXPECT_EQ(zizParseWholeLongWide(wide.c_str(), &v), c.whole);
    if (c.whole) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(StrLib, WordsOccurrencesAndSubstitution) {
  EXPECT_EQ(zizWordCount(",,a,,b c,", ", "), 3);
  const char *start, *end;
  zizMBStrFunc::word("one two three", 2, " ", &start, &end);
  EXPECT_EQ(std::string(start, end), "three");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(zizMBStrFunc::word("one", 1, " ", &start, &end), testing::ExitedWithCode(1), "");

  int offset = -1;
  EXPECT_EQ(zizCountOccurrences("aXbXcX", "X", 2, -1, &offset), 2);
  EXPECT_EQ(offset, 3);
  EXPECT_EQ(zizCountOccurrences("aXbXcX", "X", 1, 2, nullptr), 2);
  EXPECT_EQ(zizCountOccurrences("aaaa", "aa", 1, -1, nullptr), 2);  // non-overlapping
  EXPECT_EQ(zizFindText("abcabc", "ca"), 2);
  EXPECT_EQ(zizFindText("", ""), 0);
  EXPECT_EQ(zizFindText("abc", "x"), -1);

  char dest[64];
  EXPECT_EQ(zizMBStrFunc::substitute(dest, "a-b-c-d", "-", "+", 2, 2), 2);
  EXPECT_STREQ(dest, "a-b+c+d");
  std::strcpy(dest, "untouched");
  EXPECT_EQ(zizMBStrFunc::substitute(dest, "a-b", "-", "+", 3, -1), 0);
  EXPECT_STREQ(dest, "untouched");
  char inPlace[] = "x==y==z";
  EXPECT_EQ(zizMBStrFunc::substitute(inPlace, inPlace, "==", "=", 1, -1), 2);
  EXPECT_STREQ(inPlace, "x=y=z");
  EXPECT_EXIT(
      {
        char buf[32] = "a-b";
        zizMBStrFunc::substitute(buf, buf, "-", "--", 1, -1);
      },
      testing::ExitedWithCode(1), "");
}

TEST(StrLib, WideMatchingAndCase) {
  EXPECT_TRUE(zizMatchWide(u"\u00e9t\u00e9", u"[\u00e0-\u00ff]t?"));
  EXPECT_TRUE(zizMatchWide(u"\uff71", u"[a-\uffee]"));  // ranges compare unsigned
  EXPECT_FALSE(zizMatchWide(u"ab", u"a"));
  EXPECT_TRUE(zizMatchWide(u"a*", u"a\\*"));
  EXPECT_TRUE(zizMatchText("file.txt", "*.txt"));
  char t[] = "MiXeD 1";
  EXPECT_STREQ(zizStrUpper(t), "MIXED 1");
  EXPECT_STREQ(zizStrLower(t), "mixed 1");
  wchar16 wt[] = u"MiXeD";
  EXPECT_EQ(std::u16string(zizWcsUpper(wt)), u"MIXED");
  EXPECT_EQ(std::u16string(zizWcsLower(wt)), u"mixed");
  const wchar16* hay = u"abcabd";
  EXPECT_EQ(zizWcsStr(hay, u"abd"), hay + 3);
  EXPECT_EQ(zizWcsStr(hay, u""), hay);
  EXPECT_EQ(zizWcsStr(hay, u"abe"), nullptr);
}

TEST(StrLib, CopiesAndLengths) {
  EXPECT_EQ(zizMultiLength(reinterpret_cast<const char*>(5)), 0);
  EXPECT_EQ(zizWideLength(reinterpret_cast<const wchar16*>(200)), 0);
  EXPECT_EQ(zizMultiLength(""), 0);
  EXPECT_EQ(zizMultiLength("abc"), 3);
  EXPECT_EQ(zizWideLength(u"abcd"), 4);
  EXPECT_EQ(zizStrDup(nullptr), nullptr);
  EXPECT_EQ(zizWideDup(nullptr), nullptr);
  char* c = zizStrDup("copy");
  EXPECT_STREQ(c, "copy");
  delete[] c;
  wchar16* w = zizWideDup("wide");
  EXPECT_EQ(std::u16string(w), u"wide");
  delete[] w;
}

TEST(Language, ModeFollowsLangThenVykLang) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case { const char* lang; const char* vyk; int mode; };
  const Case kCases[] = {{"Japanese", nullptr, 0}, {"Japanese", "japanese", 1},
                         {"japanese", nullptr, 1}, {nullptr, nullptr, 0}, {"C", "Japanese", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.lang ? c.lang : "-") + "/" + (c.vyk ? c.vyk : "-"));
    EXPECT_EXIT(
        {
          if (c.lang) setenv("LANG", c.lang, 1); else unsetenv("LANG");
          if (c.vyk) setenv("VYK_LANG", c.vyk, 1); else unsetenv("VYK_LANG");
          zizInitLanguage();
          std::exit(zizLanguageMode() == c.mode ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST(Neutral, JisShiftJisArithmeticMatchesIconv) {
  int checked = 0;
  for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
      std::string euc = {static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
      std::string sjis = iconvBytes("SHIFT_JIS", "EUC-JP", euc);
      if (sjis.size() != 2) continue;  // unassigned in JIS X 0208
      uint16_t expected = static_cast<uint16_t>((static_cast<unsigned char>(sjis[0]) << 8) |
                                                static_cast<unsigned char>(sjis[1]));
      uint16_t jis = static_cast<uint16_t>((j1 << 8) | j2);
      ASSERT_EQ(zizJisToSjis(jis), expected) << std::hex << jis;
      ASSERT_EQ(zizSjisToJis(expected), jis) << std::hex << expected;
      ++checked;
    }
  }
  EXPECT_GT(checked, 6000);
}

TEST(Neutral, JapaneseModeRoundTrips) {
  // Half-width katakana: single shift 2 and one byte.
  EXPECT_EQ(neutralToWide(1, "\x8e\xb1"), u"\uff71");
  EXPECT_EQ(wideToNeutral(1, u"\uff71"), "\x8e\xb1");
  const std::u16string kTexts[] = {u"\u65e5\u672c\u8a9e", u"part_\u90e8\u54c1-12.prt", u"\uff71\uff72x"};
  for (const std::u16string& text : kTexts) {
    std::string utf16(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    std::string euc = iconvBytes("EUC-JP", "UTF-16LE", utf16);
    ASSERT_FALSE(euc.empty());
    EXPECT_EQ(wideToNeutral(1, text), euc);
    EXPECT_EQ(neutralToWide(1, euc), text);
  }
  // A lead byte at the end ends the text.
  EXPECT_EQ(neutralToWide(1, "ab\xb1"), u"ab");
}

TEST(Neutral, DefaultModeIsWindows1252) {
  EXPECT_EQ(neutralToWide(0, "a\x80\xe9"), u"a\u20ac\u00e9");
  EXPECT_EQ(wideToNeutral(0, u"a\u20ac\u00e9"), "a\x80\xe9");
  EXPECT_EQ(wideToNeutral(0, u"x\u4e00y"), "x y");  // not in the code page: a blank
  EXPECT_EQ(neutralToWide(0, "ab\xff" "cd"), u"ab");  // 255 ends the text
}

TEST(Neutral, NativeConversionsCheckTheRoom) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  char out[8];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(zizNativeToNeutralMode(0, "\xc3\xa9t\xc3\xa9", out, 1), 4);  // needs 4 bytes
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(zizNativeToNeutralMode(0, "\xc3\xa9t\xc3\xa9", out, 4), 0);
  EXPECT_STREQ(out, "\xe9t\xe9");
  EXPECT_EQ(zizNativeToNeutralMode(0, "bad\xff", out, 8), -1);
  EXPECT_EQ(zizNeutralToNativeMode(0, "\xe9t\xe9", out, 3), 6);
  EXPECT_EQ(zizNeutralToNativeMode(0, "\xe9t\xe9", out, 8), 0);
  EXPECT_STREQ(out, "\xc3\xa9t\xc3\xa9");
  std::setlocale(LC_CTYPE, "C");
  EXPECT_EQ(zizNativeToNeutral("plain", out, 8), 0);  // the process's own mode
  EXPECT_STREQ(out, "plain");
}

TEST(Utf16, NarrowConversionsCountAndStop) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  EXPECT_EQ(zizMbsToWcs16(nullptr, "a\xf0\x9f\x98\x80", 0), 3);  // a surrogate pair
  wchar16 w[3];
  EXPECT_EQ(zizMbsToWcs16(w, "a\xf0\x9f\x98\x80", 2), 1);  // the pair does not fit
  EXPECT_EQ(zizWcs16ToMbs(nullptr, u"a\U0001F600", 0), 5);
  char n[4];
  EXPECT_EQ(zizWcs16ToMbs(n, u"\u00e9\u00e9", 3), 2);
  const wchar16 lone[] = {0xDC00, 0};
  EXPECT_EQ(zizWcs16ToMbs(nullptr, lone, 0), -1);
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
