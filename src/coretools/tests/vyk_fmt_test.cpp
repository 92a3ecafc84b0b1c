// The core formatter and scanner.
#include "coretools/vyk_fmt.h"

#include <gtest/gtest.h>
#include "codeset_mode_scope.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "coretools/lang.h"
#include "basictk/report/dbg_err.h"

namespace {

// A null buffer makes the formatter answer in storage of its own, which the next call may
// overwrite, so the text is copied at once. A failed format shows as "<null>".
std::string fmt(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* r = vyk_vsprintf(nullptr, format, ap);
  va_end(ap);
  return r ? std::string(r) : std::string("<null>");
}

TEST(VykFormat, ConversionTable) {
  const wchar16 abc[] = u"abc";
  struct Case {
    const char* name;
    // Filled in while the table is built, so all conversions have run before the first comparison.
    std::string got;
    const char* expect;
  };
  // A path conversion takes two letters, as in "%pd", and turns both "/" and "|" into backslashes.
  // The exponent form has twelve characters for 1.0, so width 14 adds two blanks. 2.25 with one
  // decimal gives 2.2, because the value is an exact tie and rounds to the even digit.
  const Case kCases[] = {
      {"doubled percent", fmt("100%%"), "100%"},
      {"int", fmt("[%d|%5i|%-4u|%o]", -3, 42, 7u, 8), "[-3|   42|7   |10]"},
      {"hex as written", fmt("%X %x", 255, 255), "FF ff"},
      {"char", fmt("%c%c", 'o', 'k'), "ok"},
      {"long takes 64 bits", fmt("%ld %lx", LONG_MAX, -1L), "9223372036854775807 ffffffffffffffff"},
      {"long upper-case modifier", fmt("%LD", 5L), "5"},
      {"fixed width precision", fmt("%5.2f", 3.14159), " 3.14"},
      {"lf", fmt("%lf", 2.5), "2.500000"},
      {"exponent two digits", fmt("%e", 12345.678), "1.234568e+04"},
      {"exponent three digits kept", fmt("%e", 1e100), "1.000000e+100"},
      {"exponent left width", fmt("%-14e|", 1.0), "1.000000e+00  |"},
      {"exponent right width", fmt("%14e", 1.0), "  1.000000e+00"},
      {"upper exponent", fmt("%E", 0.5), "5.000000E-01"},
      {"general", fmt("%g", 0.25), "0.25"},
      {"tiny real is zero", fmt("%f", 1e-31), "0.000000"},
      {"tiny negative real is zero", fmt("%e", -1e-40), "0.000000e+00"},
      {"narrow string", fmt("<%-4s>", "ab"), "<ab  >"},
      {"upper S is narrow", fmt("%S", "ab"), "ab"},
      {"wide string", fmt("%ws", abc), "abc"},
      {"wide string width", fmt("%5ws|", abc), "  abc|"},
      {"wide string precision", fmt("%.2ws", abc), "ab"},
      {"star width", fmt("%*d", 5, 42), "   42"},
      {"star width and precision", fmt("%*.*f", 6, 1, 2.25), "   2.2"},
      {"path", fmt("%pd", "a/b|c"), "a\\b\\c"},
      {"path f", fmt("[%pf]", "x/y"), "[x\\y]"},
      {"letters after a conversion", fmt("%dabc", 1), "1abc"},
      {"address", fmt("%p", static_cast<void*>(nullptr)) == "<null>" ? "<null>" : "ok", "ok"},
      {"unknown hd", fmt("%hd", 1), "<null>"},
      {"unknown q", fmt("%q"), "<null>"},
      {"percent at end", fmt("abc%"), "<null>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expect);
  }
}

// A caller's buffer receives the text up to its first NUL and nothing past
// it ("%c" of 0 ends the text); literal runs, multibyte characters among
// them, and upper-case conversion letters pass as before.
TEST(VykFormat, CopiesToTheCallersBuffer) {
  char out[16];
  // The filler shows where writing stops: the text takes bytes 0 and 1, so byte 2 must still be an
  // x although "bc" follows in the format.
  std::memset(out, 'x', sizeof out);
  ASSERT_EQ(vyk_sprintf(out, "a%cbc", 0), out);
  EXPECT_STREQ(out, "a");
  EXPECT_EQ(out[2], 'x');
  const wchar16 abc[] = u"abc";
  ASSERT_EQ(vyk_sprintf(out, "<\xb0\xa1" "%WS>", abc), out);
  // The literal is split because a hex escape would otherwise swallow the letters a, b and c as
  // further digits.
  EXPECT_STREQ(out, "<\xb0\xa1" "abc>");
  EXPECT_EQ(fmt("%Ws|%D", abc, 7), "abc|7");
}

// Text conversions of the plain forms are written without snprintf: every
// form, plain or not, must give snprintf's bytes, for narrow, wide and path
// arguments alike.
TEST(VykFormat, TextConversionsMatchSnprintf) {
  // Fixes the character set mode for this test, since the wide arguments are converted according
  // to it.
  ModeScope mode(0);
  // Includes repeated, contradictory and empty flags and precisions, and one width of 1234567 to
  // force a very large result.
  const char* const kSpecs[] = {"%s",     "%-30s",  "%30s",   "%.3s",   "%-10.2s", "%.s",   "%5.0s",
                                "%05s",   "%-05s",  "%+6s",   "% 6s",   "%#4s",    "%--6s", "%12.40s",
                                "%-s",    "%0.2s",  "%1234567s"};
  const char* const kTexts[] = {"", "a", "assembly_part_0042.prt", "a text longer than thirty bytes, surely"};
  for (const char* spec : kSpecs) {
    for (const char* text : kTexts) {
      SCOPED_TRACE(testing::Message() << spec << " of \"" << text << "\"");
      // Larger than the widest spec, so snprintf does not truncate and its return value is the
      // true length.
      std::string expect(2000000, '\0');
      int n = std::snprintf(expect.data(), expect.size(), spec, text);
      expect.resize(n < 0 ? 0 : static_cast<size_t>(n));
      // The bar checks that the formatter finds the end of the conversion and goes on with the
      // literal text behind it.
      const std::string bar = std::string(spec) + "|";
      EXPECT_EQ(fmt(bar.c_str(), text), expect + "|");
      std::u16string wide(text, text + std::strlen(text));
      // Swaps the final s for the wide form: "%-30s" becomes "%-30ws|".
      const std::string wspec = std::string(spec, std::strlen(spec) - 1) + "ws|";
      EXPECT_EQ(fmt(wspec.c_str(), wide.c_str()), expect + "|");
      // The sample texts contain neither "/" nor "|", so the path form must give the same bytes as
      // the plain one.
      const std::string pspec = std::string(spec, std::strlen(spec) - 1) + "pd|";
      EXPECT_EQ(fmt(pspec.c_str(), text), expect + "|");
    }
  }
  // Star widths reach the same forms.
  EXPECT_EQ(fmt("%*s|%*s|", 6, "ab", -6, "cd"), "    ab|cd    |");
}

TEST(VykFormat, AddressesKeepAllBits) {
  int x = 0;
  char expect[32];
  // The platform's own output is the reference; an address cut to 32 bits would differ from it.
  std::snprintf(expect, sizeof expect, "%p", static_cast<void*>(&x));
  EXPECT_EQ(fmt("%p", static_cast<void*>(&x)), expect);
}

TEST(VykFormat, WideStringPrecisionKeepsWholeCharacters) {
  ModeScope mode(LANG_JAPANESE);
  const wchar16 kanji[] = {0x4E9C, 0x4E9C, 0};
  // The precision counts bytes, and each of these characters takes two. Three bytes hold one
  // character, and the half of the second is dropped; four hold both.
  EXPECT_EQ(fmt("%.3ws", kanji), "\xB0\xA1");
  EXPECT_EQ(fmt("%.4ws", kanji), "\xB0\xA1\xB0\xA1");
  EXPECT_EQ(fmt("x\xB0\xA1y"), "x\xB0\xA1y");  // multibyte format text copied whole
}

TEST(VykFormat, TooLongFormatFails) {
  // 500 bytes is the longest format accepted; at 501 the call fails and does not shorten the text.
  std::string format(501, 'a');
  EXPECT_EQ(fmt(format.c_str()), "<null>");
  std::string ok(500, 'a');
  EXPECT_EQ(fmt(ok.c_str()), ok);
}

TEST(VykFormat, OverlongPathFormatsEmpty) {
  std::string path(300, 'p');
  // An overlong path does not fail the whole format: the conversion yields nothing and the
  // brackets around it remain.
  EXPECT_EQ(fmt("[%pd]", path.c_str()), "[]");
}

TEST(VykFormat, ReportsDuringAConversionKeepTheText) {
  // The overlong path is reported, and the report itself is formatted here.
  report_set_log(1);
  report_set_log_file("vyk_fmt_report.log");
  std::string path(300, 'p');
  // The formatter is entered again in the middle of this call. The "aXb" in front shows that the
  // text built so far survives, and the 5 behind shows that the argument list does too.
  std::string got = fmt("a%sb[%pd]%dc", "X", path.c_str(), 5);
  // Logging is switched off and the file name withdrawn before the log is read and removed.
  report_set_log(0);
  report_set_log_file(nullptr);
  EXPECT_EQ(got, "aXb[]5c");
  FILE* log = std::fopen("vyk_fmt_report.log", "r");
  ASSERT_NE(log, nullptr);
  char line[256] = {0};
  std::string all;
  while (std::fgets(line, sizeof line, log)) all += line;
  std::fclose(log);
  std::remove("vyk_fmt_report.log");
  EXPECT_NE(all.find("OVERFLOW."), std::string::npos);
}

TEST(VykFormat, LongResultsGrow) {
  std::string big(5000, 'z');
  // Two pieces of 5000 bytes must both arrive, so the internal storage has to grow during the
  // call.
  EXPECT_EQ(fmt("%s%s", big.c_str(), big.c_str()).size(), 10000u);
}

TEST(VykFormat, Wrappers) {
  char dst[32];
  EXPECT_EQ(vyk_sprintf(dst, "%d-%s", 7, "x"), dst);
  EXPECT_STREQ(dst, "7-x");
  // An unknown conversion gives null here, whereas the wrappers that return a count give 0.
  EXPECT_EQ(vyk_sprintf(dst, "%hd", 1), nullptr);
  wchar16 w[16];
  EXPECT_EQ(vyk_wsprintf(w, "%s%d", "ab", 12), 4);
  EXPECT_EQ(std::u16string(w), u"ab12");
  EXPECT_EQ(vyk_wsprintf(w, "%p%"), 0);
  EXPECT_EQ(vyk_printf("%hd", 1), 0);
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // Returns the number of characters written, three for "5|q".
  EXPECT_EQ(vyk_fprintf(f, "%d|%ws", 5, u"q"), 3);
  std::rewind(f);
  char back[8] = {0};
  ASSERT_NE(std::fgets(back, sizeof back, f), nullptr);
  EXPECT_STREQ(back, "5|q");
  std::fclose(f);
}

TEST(VykFormat, ResultBelongsToTheThread) {
  // Points into storage that belongs to this thread. It is read after the other thread has
  // formatted, without another format call here in between.
  char* mine = vyk_sprintf(nullptr, "main %d", 1);
  std::string other;
  // Copied into a string while the worker still runs, as the result is the worker's own.
  std::thread t([&] { other = vyk_sprintf(nullptr, "worker %d", 2); });
  t.join();
  EXPECT_STREQ(mine, "main 1");
  EXPECT_EQ(other, "worker 2");
}

TEST(VykScan, IntegerAndWideString) {
  int n = 0;
  wchar16 w[16] = {0};
  EXPECT_EQ(vyk_sscanf("12 abc", "%d %ws", &n, w), 2);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(std::u16string(w), u"abc");
}

// Needed because vyk_scanf takes a va_list; this wrapper builds one from ordinary arguments.
int scan_counted(const char* text, int* consumed, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vyk_scanf(text, consumed, format, ap);
  va_end(ap);
  return r;
}

TEST(VykScan, ConsumedCount) {
  int n = 0, used = -1;
  wchar16 w[16] = {0};
  EXPECT_EQ(scan_counted("12 abc rest", &used, "%d %ws", &n, w), 2);
  // "12 abc" is six bytes; the blank behind it and the rest are not counted.
  EXPECT_EQ(used, 6);
  used = -1;
  EXPECT_EQ(scan_counted("xyz", &used, "%d", &n), 0);
  // The count is written on a mismatch too, replacing the -1.
  EXPECT_EQ(used, 0);
}

TEST(VykScan, ConversionTable) {
  float f = 0;
  double d = 0, e = 0;
  long l = 0;
  unsigned x = 0;
  char s[8] = {0};
  int count = 0;
  wchar16 w1[8] = {0}, w2[8] = {0};
  // Seven pointers but a result of 6, because "%n" stores a position and is not counted. That
  // position is 23, the length of the whole text.
  EXPECT_EQ(vyk_sscanf("1.5 2.25 3e2 -9 ff word", "%f %lf %le %ld %x %s%n", &f, &d, &e, &l, &x, s, &count),
            6);
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_DOUBLE_EQ(d, 2.25);
  EXPECT_DOUBLE_EQ(e, 300.0);
  EXPECT_EQ(l, -9);
  EXPECT_EQ(x, 0xFFu);
  EXPECT_STREQ(s, "word");
  EXPECT_EQ(count, 23);
  // "n" does not count as an assigned field: the second wide target is the
  // third conversion.
  EXPECT_EQ(vyk_sscanf("ab cd", "%ws%n %ws", w1, &count, w2), 2);
  EXPECT_EQ(std::u16string(w1), u"ab");
  EXPECT_EQ(std::u16string(w2), u"cd");
  EXPECT_EQ(count, 2);
  // Width bounds a wide field; a set passes through as a string.
  EXPECT_EQ(vyk_sscanf("abcdef", "%3ws", w1), 1);
  EXPECT_EQ(std::u16string(w1), u"abc");
  EXPECT_EQ(vyk_sscanf("a,b", "%[^,]", s), 1);
  EXPECT_STREQ(s, "a");
  // Suppressed fields take no pointer.
  int n = 0;
  EXPECT_EQ(vyk_sscanf("1 2", "%*d %d", &n), 1);
  EXPECT_EQ(n, 2);
}

TEST(VykScan, WideStringInJapaneseMode) {
  ModeScope mode(LANG_JAPANESE);
  wchar16 w[8] = {0};
  EXPECT_EQ(vyk_sscanf("\xB0\xA1\x8E\xB1", "%ws", w), 1);
  // Two bytes make each character in this mode, so four bytes of input give two wide characters.
  EXPECT_EQ(std::u16string(w), u"\u4E9C\uFF71");
  int n = 0;
  const wchar16 text[] = {u'7', u' ', 0x4E9C, 0};
  // The wide input takes the same conversions as the narrow one, and the character comes back
  // unchanged.
  EXPECT_EQ(vyk_wsscanf(text, "%d %ws", &n, w), 2);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(std::u16string(w), u"\u4E9C");
}

TEST(VykScan, LimitsHold) {
  std::string format(513, ' ');
  int n = 0;
  EXPECT_EQ(vyk_sscanf("1", format.c_str(), &n), 0);
  // Conversions past the twentieth are not assigned.
  int v[22] = {0};
  std::string many;
  std::string text;
  // Builds 22 conversions and the matching numbers 1 to 22.
  for (int i = 0; i < 22; ++i) {
    many += "%d ";
    text += std::to_string(i + 1) + " ";
  }
  int r = vyk_sscanf(text.c_str(), many.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                     &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17],
                     &v[18], &v[19], &v[20], &v[21]);
  EXPECT_EQ(r, 20);
  // The twentieth target gets 20 and the next keeps its initial 0, so the surplus pointers are not
  // written.
  EXPECT_EQ(v[19], 20);
  EXPECT_EQ(v[20], 0);
}

TEST(VykScan, LinesFromStreams) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fputs("4 five\n", f);
  std::rewind(f);
  int n = 0;
  char word[8] = {0};
  EXPECT_EQ(vyk_fscanf(f, "%d %s", &n, word), 2);
  EXPECT_EQ(n, 4);
  EXPECT_STREQ(word, "five");
  // The one line has been consumed, so the end of the stream gives -1, which differs from the 0 of
  // a line that does not match.
  EXPECT_EQ(vyk_fscanf(f, "%d", &n), -1);
  std::fclose(f);
}

}  // namespace
