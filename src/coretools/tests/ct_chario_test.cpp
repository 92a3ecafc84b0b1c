// Character and line input and output in the active code set.
#include "coretools/ct_chario.h"

#include <gtest/gtest.h>
#include "codeset_mode_scope.h"

#include <cstdio>
#include <string>

#include "coretools/lang.h"

namespace {

// A temporary C stream holding bytes, rewound for reading.
FILE* stream_of(const std::string& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Switching an update stream from writing to reading needs a positioning call in between; this
  // one also makes the first read start at byte 0.
  std::rewind(f);
  return f;
}

// Leaves the stream open and at its end, so the caller still has to close it.
std::string bytes_of(FILE* f) {
  std::rewind(f);
  std::string s;
  // An int, not a char, so that a data byte FF stays distinct from EOF.
  int c;
  while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
  return s;
}

TEST(CtChario, UnicodeUnitsInEucMode) {
  ModeScope mode(LANG_JAPANESE);
  // A row is used in both directions: bytes are decoded into units, then the units are encoded and
  // must give the same bytes. The kanji row turns the two bytes B0 A1 into the single unit 4E9C.
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string units;
  };
  const Case kCases[] = {
      {"kanji", "\xB0\xA1", u"\u4E9C"},
      {"half-width katakana", "\x8E\xB1", u"\uFF71"},
      {"ascii", "Az", u"Az"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FILE* in = stream_of(c.bytes);
    std::u16string got;
    // The end mark is tested before the append, so it does not get into the collected text.
    for (wchar16 u; (u = fget_unicode_wc_stream(in)) != CT_WCHAR_END;) got += u;
    std::fclose(in);
    EXPECT_EQ(got, c.units);
    FILE* out = std::tmpfile();
    for (wchar16 u : c.units) EXPECT_EQ(put_unicode_wc_stream(u, out), u);
    EXPECT_EQ(bytes_of(out), c.bytes);
    std::fclose(out);
  }
}

TEST(CtChario, ByteFFEndsReading) {
  ModeScope mode(LANG_JAPANESE);
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one of
  // them.
  FILE* in = stream_of("a\xFF" "b");
  EXPECT_EQ(fget_unicode_wc_stream(in), u'a');
  // The end mark comes back although the byte b is still unread behind FF.
  EXPECT_EQ(fget_unicode_wc_stream(in), CT_WCHAR_END);
  std::fclose(in);
}

TEST(CtChario, UnmappableUnitWritesOneBlank) {
  ModeScope mode(LANG_JAPANESE);
  FILE* out = std::tmpfile();
  testing::internal::CaptureStdout();
  put_unicode_wc_stream(0x0E01, out);
  std::string report = testing::internal::GetCapturedStdout();
  EXPECT_EQ(bytes_of(out), " ");
  EXPECT_NE(report.find("put_unicode_wc:Error - "), std::string::npos);
  std::fclose(out);
}

// The bytes B0 A1 appear under two modes and give AC00 in mode 8 but 4E9C in mode 1, so a reader
// that ignored the mode would fail one of the rows.
TEST(CtChario, CharactersByMode) {
  struct Case {
    const char* name;
    int mode;
    std::string bytes;
    std::u16string units;
  };
  const Case kCases[] = {
      {"plain bytes", 0, "a\xE9", u"a\u00E9"},
      {"korean", 8, "\xB0\xA1z", u"\uAC00z"},
      {"euc", 1, "\xB0\xA1z", u"\u4E9Cz"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModeScope mode(c.mode);
    FILE* in = stream_of(c.bytes);
    std::u16string got;
    // The result stays an int until the sign test is done; narrowing it first would lose the
    // negative end value.
    for (int u; (u = wchar_fgetc_stream(in)) >= 0;) got += static_cast<wchar16>(u);
    std::fclose(in);
    EXPECT_EQ(got, c.units);
  }
}

TEST(CtChario, LinesThroughTextFiles) {
  ModeScope mode(LANG_JAPANESE);
  const char* path = "ct_chario_lines.txt";
  ct_text_file* f = ct_text_open(path, "w");
  ASSERT_NE(f, nullptr);
  const wchar16 line1[] = {0x4E9C, u' ', u'x', u'\n', 0};
  EXPECT_EQ(wstr_fputs_file(line1, f), 0);
  // This last line gets no line feed, so the read loop below must still return it, and return null
  // only on the call after it.
  wchar_fputc_file(0xFF71, f);
  ct_text_close(f);

  f = ct_text_open(path, "r");
  wchar16 buf[16];
  ASSERT_NE(wstr_fgets(buf, 16, f), nullptr);
  EXPECT_EQ(std::u16string(buf), std::u16string(line1));
  ASSERT_NE(wstr_fgets(buf, 16, f), nullptr);
  EXPECT_EQ(std::u16string(buf), u"\uFF71");
  EXPECT_EQ(wstr_fgets(buf, 16, f), nullptr);
  ct_text_close(f);

  f = ct_text_open(path, "r");
  // Room for two characters and the terminator: the read stops after the blank, and the next read
  // goes on with x, so nothing is dropped.
  wchar16 small[3];
  ASSERT_NE(wstr_fgets(small, 3, f), nullptr);  // at most n - 1 characters
  EXPECT_EQ(std::u16string(small), u"\u4E9C ");
  EXPECT_EQ(fget_unicode_wc_file(f), u'x');
  ct_text_close(f);
  std::remove(path);
  EXPECT_EQ(ct_text_open("no/such/dir/file", "r"), nullptr);
}

TEST(CtChario, StreamLines) {
  ModeScope mode(0);
  FILE* in = stream_of("ab\ncd");
  wchar16 buf[8];
  ASSERT_NE(wstr_fgets_stream(buf, 8, in), nullptr);
  EXPECT_EQ(std::u16string(buf), u"ab\n");
  ASSERT_NE(wstr_fgets_stream(buf, 8, in), nullptr);
  EXPECT_EQ(std::u16string(buf), u"cd");
  std::fclose(in);
  FILE* out = std::tmpfile();
  // In mode 0 the unit 20AC goes out as the single byte 80.
  wstr_fputs_stream(u"\u20ACx", out);
  EXPECT_EQ(bytes_of(out), "\x80x");
  std::fclose(out);
}

TEST(CtChario, LineReaderCountsLines) {
  const char* path = "ct_chario_get_line.txt";
  FILE* w = std::fopen(path, "w");
  std::fputs("one\ntwo-long\nend", w);
  std::fclose(w);
  ct_text_file* f = ct_text_open(path, "r");
  // Eight bytes hold seven characters and the terminator. The nine-byte second line thus arrives
  // as "two-lon" with result 11, then "g" and its line feed with result 1. Result 3 marks text
  // that ended without a line feed.
  char buf[8];
  EXPECT_EQ(ct_text_get_line(f, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "one\n");
  EXPECT_EQ(ct_text_get_line(f, buf, sizeof buf), 11);  // seven bytes, no line feed
  EXPECT_EQ(ct_text_get_line(f, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "g\n");
  EXPECT_EQ(ct_text_get_line(f, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "end");
  ct_text_close(f);
  std::remove(path);
}

}  // namespace
