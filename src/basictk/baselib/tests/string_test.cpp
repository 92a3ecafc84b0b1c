// Copy-on-write strings.
#include "basictk/baselib/ziz_string.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"

namespace {

std::string s(const zizCSBuf& b) { return b.c_str(); }
std::u16string w(const zizWSBuf& b) { return b.c_str(); }

// Switches the C library locale to UTF-8 for one test.
struct Utf8Locale {
  Utf8Locale() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  ~Utf8Locale() { std::setlocale(LC_CTYPE, "C"); }
};

TEST(CSBuf, SharingAndDetaching) {
  zizCSBuf a("hello");
  zizCSBuf b(a);
  EXPECT_EQ(a.rawText(), b.rawText());
  EXPECT_EQ(a.shareCount(), 2);
  b.appendText("!");
  EXPECT_NE(a.rawText(), b.rawText());
  EXPECT_EQ(s(a), "hello");
  EXPECT_EQ(s(b), "hello!");
  EXPECT_EQ(a.shareCount(), 1);

  zizCSBuf c;
  c = a;
  c.replaceRange(1, 3, "ipp");  // a change through either holder copies first
  EXPECT_EQ(s(c), "hippo");
  EXPECT_EQ(s(a), "hello");
  c = a;
  c = a;  // reassigning the same text changes no count
  EXPECT_EQ(a.shareCount(), 2);
}

TEST(CSBuf, EmptyTextsShareOneUncountedBuffer) {
  zizCSBuf a("x");
  zizCSBuf b(a);
  b = "";
  EXPECT_EQ(b.rawText(), zizCSBuf::emptyStringBuf().rawText());
  EXPECT_EQ(a.shareCount(), 1);
  EXPECT_EQ(s(a), "x");

  const char* empty = zizCSBuf::emptyStringBuf().rawText();
  {
    std::vector<zizCSBuf> copies(10, zizCSBuf::empty());
    zizCSBuf e(copies[3]);
    EXPECT_EQ(e.rawText(), empty);
  }
  EXPECT_EQ(zizCSBuf::emptyStringBuf().shareCount(), 1);
  zizCSBuf mid;
  zizCSBuf("abc").mid(mid, 3, -1);
  EXPECT_EQ(mid.rawText(), empty);  // empty results use the shared buffer

  zizCSBuf n;
  EXPECT_TRUE(n.isNull());
  n = static_cast<const char*>(nullptr);
  EXPECT_TRUE(n.isNull());
  n = "";
  EXPECT_FALSE(n.isNull());
  EXPECT_TRUE(n.isEmptyBuf());
}

TEST(CSBuf, AssignFromItsOwnText) {
  zizCSBuf a("abcdef");
  a.assignText(a.rawText() + 3);
  EXPECT_EQ(s(a), "def");
  zizCSBuf b("abcdef");
  zizCSBuf shared(b);
  b.assignText(b.rawText() + 2);
  EXPECT_EQ(s(b), "cdef");
  EXPECT_EQ(s(shared), "abcdef");
  b.assignText(b.rawText() + 4);  // its terminator: the empty text
  EXPECT_EQ(b.rawText(), zizCSBuf::emptyStringBuf().rawText());
  zizCSBuf c("xy");
  c.appendText(c.rawText());
  EXPECT_EQ(s(c), "xyxy");
  c.append(c);
  EXPECT_EQ(s(c), "xyxyxyxy");
}

// Appends written in place: only into an unshared text of its own, never
// into a text another holder shares or into the shared empty buffer.
TEST(CSBuf, AppendsInPlaceTouchOnlyAnUnsharedTextOfTheirOwn) {
  zizCSBuf a("ab");
  for (int i = 0; i < 30; ++i) a.appendChar('c');
  std::string want = "ab" + std::string(30, 'c');
  EXPECT_EQ(s(a), want);
  const char* block = a.rawText();
  a.appendText("de");
  EXPECT_EQ(a.rawText(), block) << "room was left";
  want += "de";
  zizCSBuf shared(a);
  a.appendChar('f');
  a.appendText("gh");
  EXPECT_EQ(s(shared), want);
  EXPECT_EQ(s(a), want + "fgh");
  // From inside its own text, with room: the piece read lies before the end.
  zizCSBuf b("0123456789");
  for (int i = 0; i < 20; ++i) b.appendChar('.');
  b.appendText(b.rawText() + 6);
  EXPECT_EQ(s(b), "0123456789" + std::string(20, '.') + "6789" + std::string(20, '.'));
  zizCSBuf e = zizCSBuf::empty();
  e.appendChar('x');
  e.appendText("y");
  EXPECT_EQ(s(e), "xy");
  EXPECT_EQ(s(zizCSBuf::emptyStringBuf()), "");
  zizCSBuf none;
  none.appendText("z");
  EXPECT_EQ(s(none), "z");
  none.appendText("");
  none.appendChar(0);
  EXPECT_EQ(s(none), "z");
}

TEST(CSBuf, ShrinkingAnUnsharedTextKeepsTheBlock) {
  zizCSBuf a("abcdefgh");
  const char* before = a.rawText();
  void* h = const_cast<char*>(a.rawText());
  zizStrRepOps::resizeRep(&h, 4);
  EXPECT_EQ(h, before);
  EXPECT_EQ(zizStrRepOps::repOf(h)->size, 4);
  zizStrRepOps::resizeRep(&h, 9);  // growing copies
  EXPECT_NE(h, before);
  zizStrRepOps::releaseRep(&h);
  EXPECT_EQ(h, nullptr);
  // The handle's block was released above; let it forget it.
  *reinterpret_cast<const char**>(&a) = nullptr;
}

TEST(CSBuf, MidWordsAndWordCount) {
  struct MidCase { int first, last; const char* expected; };
  const MidCase kMid[] = {{2, -1, "cdef"}, {3, 1, ""}, {0, 0, "a"}, {4, 10, "ef"}, {6, -1, ""}};
  zizCSBuf text("abcdef");
  for (const MidCase& c : kMid) {
    SCOPED_TRACE(c.first * 100 + c.last);
    EXPECT_EQ(s(text.midCopy(c.first, c.last)), c.expected);
  }
  zizCSBuf line("  alpha, beta gamma");
  const char* delims = " ,";
  EXPECT_EQ(line.wordCount(delims), 3);
  EXPECT_EQ(s(line.wordCopy(1, delims)), "beta");
  EXPECT_EQ(s(line.wordCopy(0, delims)), "alpha");
  EXPECT_EQ(s(line.wordCopy(3, delims)), "");
  zizCSBuf out;
  line.words(out, 0, 2, delims);
  EXPECT_EQ(s(out), "alpha, beta");
  line.words(out, 1, 5, delims);  // stops at the last word
  EXPECT_EQ(s(out), "beta gamma");
  EXPECT_EQ(zizCSBuf("").wordCount(delims), 0);
}

TEST(CSBuf, Substitute) {
  struct Case { const char* text; const char* from; const char* to; int first, limit, count; const char* result; };
  const Case kCases[] = {
      {"aaa", "a", "b", 2, -1, 2, "abb"},
      {"aaa", "a", "a", 1, -1, 0, "aaa"},
      {"aaa", "a", "b", 1, 0, 0, "aaa"},
      {"xaxa", "a", "bcd", 1, 1, 1, "xbcdxa"},
      {"xaxa", "a", "b", 5, -1, 0, "xaxa"},
      {"hello world world", "world", "X", 1, -1, 2, "hello X X"},
      {"abab", "ab", "", 1, -1, 2, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text + std::string(" ") + c.from + "->" + c.to);
    zizCSBuf b(c.text);
    EXPECT_EQ(b.substitute(c.from, c.to, c.first, c.limit), c.count);
    EXPECT_EQ(s(b), c.result);
  }
}

TEST(CSBuf, Wildcards) {
  struct Case { const char* text; const char* pattern; bool match; };
  const Case kCases[] = {
      {"abc", "a?c", true},   {"ac", "a?c", false},   {"a", "a*", true},
      {"abc", "a*", true},    {"bx", "[a-c]x", true}, {"dx", "[a-c]x", false},
      {"a*", "a\\*", true},   {"ab", "a\\*", false},  {"", "*", true},
      {"a*b", "a*", false},   {"ab", "a[b", false},   {"y", "[xyz]", true},
      {"", "?", false},       {"abcabd", "*abd", true}, {"[", "[", true},
      {"a", "", false},       {"", "", true},         {"ab", "*b*", true},
      {"a", "a\\", false},    {"b", "[a-", false},    {"", "*x", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
    EXPECT_EQ(zizMatchWildcard(c.text, c.pattern), c.match);
    EXPECT_EQ(zizCSBuf(c.text).matches(c.pattern), c.match);
  }
}

TEST(CSBuf, ComparisonsAndEnds) {
  zizCSBuf a("prefix.body");
  EXPECT_TRUE(a.startsWith("pre"));
  EXPECT_TRUE(a.startsWith(nullptr));
  EXPECT_FALSE(a.startsWith("body"));
  EXPECT_TRUE(a.endsWith(".body"));
  EXPECT_FALSE(a.endsWith("a much longer text than this"));
  EXPECT_TRUE(a.endsWith(nullptr));
  EXPECT_TRUE(a.equalsText("prefix.body"));
  EXPECT_TRUE(a.differsText("prefix"));
  zizCSBuf b("prefix.bodz");
  EXPECT_LT(zizCSBufKeyCompare(&a, &b), 0);
  EXPECT_GT(zizCSBufKeyCompare(&b, &a), 0);
  EXPECT_EQ(zizCSBufKeyCompare(&a, &a), 0);
  EXPECT_EQ(a.find("body"), 7);
  EXPECT_EQ(a.find("none"), -1);
  EXPECT_EQ(zizCSBuf("").find(""), 0);
  long v = 0;
  EXPECT_TRUE(zizCSBuf("42abc").toLong(&v));
  EXPECT_EQ(v, 42);
  zizCSBuf u;
  zizCSBuf("MiXeD").toUpper(u);
  EXPECT_EQ(s(u), "MIXED");
  EXPECT_EQ(s(zizCSBuf("MiXeD").lowerCopy()), "mixed");
}

TEST(CSBuf, FormattingNumbersAndJoins) {
  zizCSBuf f;
  f.format("%d-%s", 7, "x");
  EXPECT_EQ(s(f), "7-x");
  std::string longText(3000, 'q');
  f.format("%s", longText.c_str());
  EXPECT_EQ(f.bytes(), 1023);  // cut at the buffer, never past it
  f.assignNumber(-12345);
  EXPECT_EQ(s(f), "-12345");
  zizCSBuf out;
  zizCSBuf::concat(out, zizCSBuf("ab"), zizCSBuf("cd"));
  EXPECT_EQ(s(out), "abcd");
  zizCSBuf::concatTextFirst(out, ">", out);
  EXPECT_EQ(s(out), ">abcd");
  out.appendChar('!');
  EXPECT_EQ(s(out.concatTextNew("?")), ">abcd!?");
  zizCSBuf::concat(out, zizCSBuf(""), zizCSBuf(""));
  EXPECT_EQ(out.rawText(), zizCSBuf::emptyStringBuf().rawText());
}

TEST(CSBuf, MultibyteCharactersAndWideConversion) {
  Utf8Locale utf8;
  zizCSBuf t("h\xc3\xa9llo");  // héllo
  EXPECT_EQ(t.length(), 5);
  EXPECT_EQ(t.find("llo"), 2);
  EXPECT_EQ(s(t.midCopy(1, 1)), "\xc3\xa9");
  zizWSBuf wide;
  wide.assignFromCSBuf(t);
  EXPECT_EQ(w(wide), u"h\u00e9llo");
  zizCSBuf back;
  back.assignWideBuf(wide);
  EXPECT_EQ(s(back), s(t));
  back.assignWide(u"\U0001F600");  // a surrogate pair
  EXPECT_EQ(s(back), "\xf0\x9f\x98\x80");
  // Invalid texts from outside convert to the empty text.
  wide.assignNarrow("bad \xff byte");
  EXPECT_TRUE(wide.isEmptyBuf());
  const wchar16 lone[] = {0xD800, 'a', 0};
  back.assignWide(lone);
  EXPECT_TRUE(back.isEmptyBuf());
  EXPECT_EQ(zizCSBuf("\xff").length(), -1);
}

TEST(WSBuf, SharingAssignAndSubstitute) {
  zizWSBuf a(u"abcdef");
  zizWSBuf b(a);
  EXPECT_EQ(a.shareCount(), 2);
  b.assignText(b.rawText() + 2);
  EXPECT_EQ(w(b), u"cdef");
  EXPECT_EQ(w(a), u"abcdef");
  EXPECT_EQ(a.shareCount(), 1);
  b = u"";
  EXPECT_EQ(b.rawText(), zizWSBuf::emptyStringBuf().rawText());

  zizWSBuf t(u"aaa");
  EXPECT_EQ(t.substitute(u"a", u"b", 2, -1), 2);
  EXPECT_EQ(w(t), u"abb");
  EXPECT_EQ(t.substitute(u"b", u"b", 1, -1), 0);
  zizWSBuf u2(u"x.y.z");
  EXPECT_EQ(u2.substitute(u".", u"::", 1, 1), 1);
  EXPECT_EQ(w(u2), u"x::y.z");
  zizWSBuf f;
  f.format(u"%d/%s", 12, "ab");
  EXPECT_EQ(w(f), u"12/ab");
  EXPECT_EQ(f.length(), 5);
  EXPECT_TRUE(zizWSBuf().isNull());
}

TEST(CSBuf, CountsStayRightAcrossThreads) {
  thrEnableThreading();
  thrAddActiveThreads(2);  // make the string lock real
  zizCSBuf shared("shared text");
  zizWSBuf wshared(u"wide text");
  auto work = [&] {
    for (int i = 0; i < 5000; ++i) {
      zizCSBuf c(shared);
      zizCSBuf d;
      d = c;
      zizWSBuf e(wshared);
      if (i % 100 == 0) d.appendText("x");
    }
  };
  std::thread t1(work), t2(work), t3(work);
  t1.join();
  t2.join();
  t3.join();
  thrRemoveActiveThreads(2);
  EXPECT_EQ(shared.shareCount(), 1);
  EXPECT_EQ(wshared.shareCount(), 1);
  EXPECT_EQ(s(shared), "shared text");
}

}  // namespace
