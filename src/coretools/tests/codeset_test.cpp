// Code-set conversions: the fixed byte rules of each mode, the JIS
// arithmetic, and round trips of whole character sets against iconv.
#include "coretools/codeset.h"

#include <gtest/gtest.h>
#include "codeset_mode_scope.h"
#include <iconv.h>

#include <cstring>
#include <string>
#include <thread>

#include "coretools/codeset_int.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"

namespace {

// The oracle: iconv from a named code set to UTF-16. ok is false when iconv
// refuses the bytes.
std::u16string iconv_decode(const char* from, const std::string& bytes, bool* ok) {
  iconv_t h = iconv_open("UTF-16LE", from);
  std::u16string out(bytes.size() + 4, u'\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* o = reinterpret_cast<char*>(out.data());
  size_t o_left = out.size() * 2;
  *ok = iconv(h, &in, &in_left, &o, &o_left) != static_cast<size_t>(-1) && in_left == 0;
  iconv_close(h);
  out.resize((out.size() * 2 - o_left) / 2);
  return out;
}

std::string iconv_convert(const char* from, const char* to, const std::string& bytes, bool* ok) {
  iconv_t h = iconv_open(to, from);
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* o = out.data();
  size_t o_left = out.size();
  *ok = iconv(h, &in, &in_left, &o, &o_left) != static_cast<size_t>(-1) && in_left == 0;
  iconv_close(h);
  out.resize(out.size() - o_left);
  return out;
}

std::u16string to_wide(const std::string& narrow) {
  std::u16string w(narrow.size() + 1, u'\0');
  strtows(w.data(), narrow.c_str());
  w.resize(std::char_traits<char16_t>::length(w.c_str()));
  return w;
}

std::string to_narrow(const std::u16string& wide) {
  std::string n(wide.size() * 4 + 1, '\0');
  wstostr(n.data(), wide.c_str());
  n.resize(std::strlen(n.c_str()));
  return n;
}

TEST(Codeset, FixedRulesOfEachMode) {
  struct Case {
    const char* name;
    int mode;
    std::string bytes;
    std::u16string units;
  };
  const Case kCases[] = {
      {"plain euro", 0, "\x80", u"\u20AC"},
      {"plain latin", 0, "\xE9", u"\u00E9"},
      {"hebrew alef", 12, "\xE0", u"\u05D0"},
      {"hebrew tav", 12, "\xFA", u"\u05EA"},
      {"hebrew non-letter", 12, "\xDF", u"\u00DF"},
      {"euc kanji", 1, "\xB0\xA1", u"\u4E9C"},
      {"euc half-width katakana", 1, "\x8E\xB1", u"\uFF71"},
      {"euc mixed", 1, "a\xB0\xA1z", u"a\u4E9Cz"},
      {"korean hangul", 8, "\xB0\xA1", u"\uAC00"},
      {"simplified chinese", 10, "\xB0\xA1", u"\u554A"},
      {"traditional chinese", 9, "\xA4\x40", u"\u4E00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModeScope mode(c.mode);
    EXPECT_EQ(to_wide(c.bytes), c.units);
    EXPECT_EQ(to_narrow(c.units), c.bytes);
  }
}

TEST(Codeset, OneWayRules) {
  {
    ModeScope mode(0);
    EXPECT_EQ(to_narrow(u"\u0141"), "\x41");  // only the low byte survives
  }
  {
    ModeScope mode(12);
    EXPECT_EQ(to_narrow(u"\u05EA"), "\xFA");
  }
  {
    ModeScope mode(1);
    // No code-page-932 form: one blank in its place.
    EXPECT_EQ(to_narrow(u"a\u0E01b"), "a b");
    // A text ending inside a two-byte character ends there.
    EXPECT_EQ(to_wide("x\xB0"), u"x");
  }
}

TEST(Codeset, NullArgumentsLeaveTheDestination) {
  wchar16 w[4] = {u'q', 0};
  char n[4] = "q";
  EXPECT_EQ(strtows(w, nullptr), w);
  EXPECT_EQ(w[0], u'q');
  EXPECT_EQ(wstostr(n, nullptr), n);
  EXPECT_EQ(n[0], 'q');
}

TEST(Codeset, JisArithmetic) {
  unsigned char c1 = 0x30, c2 = 0x21;
  jis_to_sjis_pair(&c1, &c2);
  EXPECT_EQ(c1, 0x88);
  EXPECT_EQ(c2, 0x9F);
  sjis_to_jis_pair(&c1, &c2);
  EXPECT_EQ(c1, 0x30);
  EXPECT_EQ(c2, 0x21);
  unsigned char z1 = 0, z2 = 0x55;
  jis_to_sjis_pair(&z1, &z2);
  EXPECT_EQ(z2, 0x55);
  // Every JIS X 0208 cell survives the round trip.
  for (unsigned a = 0x21; a <= 0x7E; ++a)
    for (unsigned b = 0x21; b <= 0x7E; ++b) {
      unsigned char x = static_cast<unsigned char>(a), y = static_cast<unsigned char>(b);
      jis_to_sjis_pair(&x, &y);
      sjis_to_jis_pair(&x, &y);
      ASSERT_EQ(x, a);
      ASSERT_EQ(y, b);
    }
  EXPECT_EQ(jis_to_euc_code(0x3021), 0xB0A1);
  EXPECT_EQ(jis_to_euc_code2(0x3021), 0xB021);
  EXPECT_EQ(euc_to_jis_code(0xB0A1), 0x3021);
  EXPECT_EQ(euc_to_jis_code(0x00B1), 0x00B1);
}

TEST(Codeset, PackedCodes) {
  struct Case {
    wchar16 code;
    std::string bytes;
  };
  const Case kCases[] = {
      {0xB0A1, "\xB0\xA1"}, {0x8221, "\x8F\x82\xA1"}, {0x00B1, "\x8E\xB1"}, {0x0041, "\x41"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    char out[4] = {0};
    int n = euc_put_char(out, c.code);
    EXPECT_EQ(std::string(out, n), c.bytes);
    wchar16 back = 0;
    EXPECT_EQ(euc_to_wchar(&back, c.bytes.c_str(), 3), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(back, c.code);
  }
  wchar16 w = 0;
  EXPECT_EQ(euc_to_wchar(&w, "\xB0\xA1", 1), 0);  // n below the character's length
  for (int mode : {0, 1, 8, 12}) {
    ModeScope m(mode);
    EXPECT_EQ(vyk_mbtowc(nullptr, "\x8F\xA1\xA1", 3), 3) << mode;
    EXPECT_EQ(vyk_mbtowc(&w, nullptr, 3), -1);
  }
}

TEST(Codeset, SingleCharactersInJapaneseMode) {
  ModeScope mode(1);
  EXPECT_EQ(unicode_to_wchar(0x4E9C), 0xB0A1);
  EXPECT_EQ(unicode_to_wchar(0xFF71), 0x00B1);
  EXPECT_EQ(unicode_to_wchar(u'A'), u'A');
  wchar16 code = 0xB0A1;
  EXPECT_EQ(wc16towc32(&code), 1);
  EXPECT_EQ(code, 0x4E9C);
  char b[4];
  EXPECT_EQ(vyk_wctomb(b, 0xB0A1), 2);
  EXPECT_TRUE(wchar_is_byte(u'A', 'A'));
  EXPECT_EQ(wchar_mb_length(0x8221), 3);
  wchar16 mb = 0;
  EXPECT_EQ(vyk_mbtowc(&mb, "\xB0\xA1", 2), 2);
  EXPECT_EQ(mb, 0xB0A1);
}

TEST(Codeset, SingleCharactersInKoreanMode) {
  ModeScope mode(8);
  wchar16 packed = 0;
  EXPECT_EQ(unicode_to_mb_code(&packed, 0xAC00), 1);
  EXPECT_EQ(packed, 0xB0A1);
  EXPECT_EQ(unicode_to_wchar(0xAC00), 0xB0A1);
  wchar16 w = 0;
  EXPECT_EQ(vyk_mbtowc(&w, "\xB0\xA1", 2), 2);
  EXPECT_EQ(w, 0xAC00);
  EXPECT_TRUE(wchar_is_korean_space(0xA1A1, 8));
  EXPECT_FALSE(wchar_is_korean_space(0xA1A1, 1));
}

TEST(Codeset, HexadecimalJisCodes) {
  {
    ModeScope mode(1);
    char text[8];
    const wchar16 ch[] = {0x4E9C, 0};
    EXPECT_EQ(wchar_to_hex(text, ch), 1);
    EXPECT_STREQ(text, "3021");
    wchar16 back = 0;
    EXPECT_EQ(hex_to_wchar(&back, "3021"), 1);
    EXPECT_EQ(back, 0x4E9C);
    EXPECT_EQ(hex_to_wchar(&back, "zz"), 0);
    EXPECT_EQ(back, 0);
  }
  ModeScope mode(0);
  char text[8];
  const wchar16 ch[] = {0x4E9C, 0};
  EXPECT_EQ(wchar_to_hex(text, ch), 0);
  EXPECT_STREQ(text, "0000");
  wchar16 back = 1;
  EXPECT_EQ(hex_to_wchar(&back, "3021"), 0);
}

TEST(Codeset, ShiftJisToEuc) {
  char out[16];
  int count = -1;
  EXPECT_EQ(sjis_str_to_euc("\x88\x9F" "a\xB1", sizeof out, out, &count), 0);
  EXPECT_STREQ(out, "\xB0\xA1" "a\x8E\xB1");
  EXPECT_EQ(count, 3);
  // Room for the first character and the terminator only.
  EXPECT_EQ(sjis_str_to_euc("\x88\x9F\x88\x9F", 3, out, &count), 1);
  EXPECT_STREQ(out, "\xB0\xA1");
  EXPECT_EQ(count, 1);
  // The text ends inside a character: the lead byte is kept.
  EXPECT_EQ(sjis_str_to_euc("a\x88", sizeof out, out, &count), 0);
  EXPECT_STREQ(out, "a\x88");
  char* fresh = sjis_str_to_new_euc("\x88\x9F");
  EXPECT_STREQ(fresh, "\xB0\xA1");
  rlsmem(fresh);
  EXPECT_EQ(sjis_str_to_new_euc(nullptr), nullptr);
  {
    ModeScope mode(1);
    const char* text = nullptr;
    int chars = 0, bytes = 0;
    EXPECT_EQ(sjis_to_euc_static("\x88\x9Fx", &text, &chars, &bytes), 0);
    EXPECT_STREQ(text, "\xB0\xA1x");
    EXPECT_EQ(chars, 2);
    EXPECT_EQ(bytes, 3);
  }
  ModeScope mode(0);
  const char* src = "\x88\x9F";
  const char* text = nullptr;
  int chars = 0, bytes = 0;
  EXPECT_EQ(sjis_to_euc_static(src, &text, &chars, &bytes), 0);
  EXPECT_EQ(text, src);
  EXPECT_EQ(chars, 2);
}

TEST(Codeset, ShiftJisAgreesWithIconv) {
  int checked = 0;
  auto check = [&](const std::string& sjis) {
    bool ok = false;
    std::string expect = iconv_convert("SHIFT_JIS", "EUC-JP", sjis, &ok);
    if (!ok) return;
    char out[8];
    sjis_str_to_euc(sjis.c_str(), sizeof out, out, nullptr);
    ASSERT_EQ(std::string(out), expect) << std::hex << (unsigned char)sjis[0] << " " << (unsigned char)sjis[1];
    ++checked;
  };
  for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) check(std::string{static_cast<char>(lead), static_cast<char>(trail)});
  }
  for (unsigned k = 0xA1; k <= 0xDF; ++k) check(std::string(1, static_cast<char>(k)));
  EXPECT_GT(checked, 6000);
}

// Every character of a two-byte range: our conversion agrees with iconv's
// reading of the named code set, and converts back to the same bytes.
struct RangeCase {
  const char* name;
  int mode;
  const char* iconv_name;
  unsigned lead_lo, lead_hi, trail_lo, trail_hi;
  int min_checked;
};

void check_range(const RangeCase& c) {
  ModeScope mode(c.mode);
  int checked = 0;
  for (unsigned lead = c.lead_lo; lead <= c.lead_hi; ++lead)
    for (unsigned trail = c.trail_lo; trail <= c.trail_hi; ++trail) {
      std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      bool ok = false;
      std::u16string expect = iconv_decode(c.iconv_name, bytes, &ok);
      if (!ok || expect.size() != 1) continue;
      ASSERT_EQ(to_wide(bytes), expect) << std::hex << lead << " " << trail;
      ASSERT_EQ(to_narrow(expect), bytes) << std::hex << lead << " " << trail;
      ++checked;
    }
  EXPECT_GE(checked, c.min_checked);
}

TEST(Codeset, RoundTripsAgainstIconv) {
  const RangeCase kCases[] = {
      // Kanji levels 1 and 2, kana and alphanumerics of JIS X 0208 in EUC.
      {"EUC-JP kanji", 1, "EUC-JP", 0xB0, 0xF4, 0xA1, 0xFE, 6000},
      {"EUC-JP kana", 1, "EUC-JP", 0xA4, 0xA5, 0xA1, 0xFE, 160},
      {"EUC-JP alphanumerics", 1, "EUC-JP", 0xA3, 0xA3, 0xB0, 0xFA, 60},
      {"EUC-JP half-width katakana", 1, "EUC-JP", 0x8E, 0x8E, 0xA1, 0xDF, 63},
      {"GB2312 hanzi", 10, "GB2312", 0xB0, 0xF7, 0xA1, 0xFE, 6700},
      {"Big5 hanzi", 9, "BIG5", 0xA4, 0xC6, 0x40, 0x7E, 2000},
      {"Big5 hanzi high", 9, "BIG5", 0xA4, 0xC6, 0xA1, 0xFE, 3000},
      {"EUC-KR hangul", 8, "EUC-KR", 0xB0, 0xC8, 0xA1, 0xFE, 2300},
  };
  for (const RangeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    check_range(c);
  }
}

// In the default mode every byte widens and narrows back to itself, also
// when it was widened byte by byte (a UTF-8 path taken as Latin-1): no
// failure, and nothing on standard output, which is the programs' own.
TEST(Codeset, EveryByteOfTheDefaultModeComesBackWhateverItsWidening) {
  ModeScope mode(0);
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  std::u16string byte_wise;
  for (unsigned char b : bytes) byte_wise.push_back(b);
  testing::internal::CaptureStdout();
  EXPECT_EQ(to_narrow(to_wide(bytes)), bytes);
  EXPECT_EQ(to_narrow(byte_wise), bytes);
  EXPECT_EQ(to_narrow(u"D/\u00c3\u009cn\u00c3\u00afc\u00c3\u00b8" u"d\u00c3\u00a9/sample.prt"),
            "D/\xc3\x9cn\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9/sample.prt");
  char b[4];
  for (wchar16 c = 0x80; c <= 0x9F; ++c) {
    EXPECT_EQ(vyk_wctomb(b, c), 1) << static_cast<int>(c);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), c);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // A character the code page has no byte for fails, and says so on
  // standard error.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(vyk_wctomb(b, 0x4E9C), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vyk_wctomb:Error - 84\n");
}

TEST(Codeset, HebrewAgreesWithIso8859_8) {
  ModeScope mode(12);
  for (unsigned b = 0xE0; b <= 0xFA; ++b) {
    std::string bytes(1, static_cast<char>(b));
    bool ok = false;
    std::u16string expect = iconv_decode("ISO-8859-8", bytes, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(to_wide(bytes), expect);
    EXPECT_EQ(to_narrow(expect), bytes);
  }
}

TEST(Codeset, WholeStringsMixScripts) {
  ModeScope mode(1);
  std::string euc = "File \xB0\xA1\x8E\xB1 1.txt";
  std::u16string w = to_wide(euc);
  EXPECT_EQ(w, u"File \u4E9C\uFF71 1.txt");
  EXPECT_EQ(to_narrow(w), euc);
  char multibyte[32];
  unicode_str_to_multibyte_str(multibyte, u"\u4E9C");
  EXPECT_STREQ(multibyte, "\x88\x9F");  // the code page's own bytes, no EUC rules
}

TEST(Codeset, IntToWideStaticIsPerThread) {
  const wchar16* mine = int_to_wstr_static(-42);
  std::u16string other;
  std::thread t([&] { other = int_to_wstr_static(7); });
  t.join();
  EXPECT_EQ(std::u16string(mine), u"-42");
  EXPECT_EQ(other, u"7");
}

}  // namespace

// A text that ends in the first byte of a double-byte character keeps its
// terminator; the cut character becomes the substitution character.
TEST(Codeset, WholeStringModesTerminateACutDoubleByteCharacter) {
  for (int mode : {8, 9, 10}) {
    SCOPED_TRACE(mode);
    ModeScope m(mode);
    wchar16 out[8];
    for (auto& c : out) c = u'#';
    strtows(out, "ab\x81");
    EXPECT_EQ(std::u16string(out), u"ab?");
    for (auto& c : out) c = u'#';
    strtows(out, "\xA4");
    EXPECT_EQ(std::u16string(out), u"?");
  }
}
