#include "zaz/cipstd/xstring.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "basictk/baselib/ziz_strbuf.h"
#include "zaz/cipstd/tests/xtest_types.h"
#include "basictk/baselib/ds_stringpair.h"

namespace {

TEST(XString, NullAndEmptyDiffer) {
  xstring null;
  xstring empty("");
  xstring fromOne(reinterpret_cast<const char*>(uintptr_t(1)));
  EXPECT_TRUE(null.isNull());
  EXPECT_TRUE(fromOne.isNull());
  EXPECT_EQ(null.narrowWord(), 1u);
  EXPECT_EQ(null.wideWord(), 1u);
  EXPECT_FALSE(empty.isNull());
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(null.equalsNarrow(""));
  EXPECT_TRUE(null.equalsNarrow(nullptr));
  EXPECT_TRUE(empty.equalsNarrow(""));
  EXPECT_FALSE(empty.equalsNarrow(nullptr));
  // Every empty string shares one buffer that holds both forms.
  xstring otherEmpty(u"");
  EXPECT_EQ(empty.rep(), otherEmpty.rep());
  EXPECT_NE(empty.wideWord(), 0u);
  EXPECT_EQ(null.findText("a"), -1);
  EXPECT_EQ(null.wordCount(" "), 0);
  EXPECT_FALSE(null.matchText("*"));
  int32_t v = 0;
  EXPECT_FALSE(null.scanInt(&v));
  EXPECT_EQ(null.wideLength(), 0);
}

TEST(XString, ConversionsAreCached) {
  xstring w(u"hello");
  EXPECT_EQ(w.narrowWord(), 0u);
  const char* first = w.narrowText();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(w.narrowText(), first);
  EXPECT_TRUE(w.equalsWide(u"hello"));
  EXPECT_STREQ(first, "hello");
  EXPECT_EQ(w.wideLength(), 5);
  xstring n("plain");
  EXPECT_EQ(n.wideWord(), 0u);
  const wchar16* wide = n.wideText();
  EXPECT_EQ(std::u16string(wide), u"plain");
  EXPECT_EQ(n.wideText(), wide);
  // Copies share the buffer and take its texts.
  xstring copy(n);
  EXPECT_EQ(copy.rep(), n.rep());
  EXPECT_EQ(n.rep()->count(), 2);
  EXPECT_EQ(copy.narrowText(), n.narrowText());
}

TEST(XString, AssignAndAppendKeepOthersIntact) {
  xstring a("first");
  xstring b(a);
  b.assignNarrow("second, longer");
  EXPECT_TRUE(a.equalsNarrow("first"));
  EXPECT_TRUE(b.equalsNarrow("second, longer"));
  EXPECT_EQ(a.rep()->count(), 1);

  b.assignWide(nullptr);
  EXPECT_TRUE(b.isNull());
  b.assignWide(u"wide");
  EXPECT_EQ(b.narrowWord(), 0u);
  b.appendNarrow(" tail");
  EXPECT_TRUE(b.equalsNarrow("wide tail"));
  EXPECT_EQ(b.wideWord(), 0u);
  b.appendWide(u"!");
  EXPECT_TRUE(b.equalsWide(u"wide tail!"));
  b.appendChar('?');
  b.appendChar('\0');
  EXPECT_TRUE(b.equalsNarrow("wide tail!?"));
  // Appending a string's own text to itself.
  b.appendNarrow(b.narrowText());
  EXPECT_TRUE(b.equalsNarrow("wide tail!?wide tail!?"));
  b.assignNarrow(b.narrowText() + 5);
  EXPECT_TRUE(b.equalsNarrow("tail!?wide tail!?"));

  xstring n;
  n.appendChar('x');
  EXPECT_TRUE(n.equalsNarrow("x"));
  xstring e("");
  e.appendNarrow("grown");
  EXPECT_TRUE(e.equalsNarrow("grown"));
  EXPECT_TRUE(xstring("").isEmpty());  // the shared empty buffer is untouched

  std::ostringstream os;
  EXPECT_TRUE(xstring(os).isEmpty());
  os << "n=" << 5;
  EXPECT_TRUE(xstring(os).equalsNarrow("n=5"));

  xstring both("ab", "cd");
  EXPECT_TRUE(both.equalsNarrow("abcd"));
  EXPECT_TRUE(xstring(nullptr, nullptr).isNull());
  EXPECT_TRUE(xstring("", "").isEmpty());

  xstring s("keep");
  xstring& same = s;
  s = same;
  EXPECT_TRUE(s.equalsNarrow("keep"));
}

// Writing in place: only into a buffer nobody else holds, large enough,
// with the old converted form gone; otherwise a new buffer.
TEST(XString, AssignInPlaceOnlyWhenAlone) {
  struct Case {
    const char* name;
    const char16_t* before;  // wide text, else `narrow`
    const char* narrow;
    bool shared;
    const char* text;
    bool samebuffer;
  };
  const Case kCases[] = {
      {"alone, shorter", nullptr, "a longer text", false, "short", true},
      {"alone, same length", nullptr, "abcde", false, "vwxyz", true},
      {"alone, longer", nullptr, "ab", false, "a longer text", false},
      {"shared", nullptr, "a longer text", true, "short", false},
      {"wide and converted", u"wide text here", nullptr, false, "narrow", true},
      {"empty", nullptr, "text", false, "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    xstring s = c.before ? xstring(reinterpret_cast<const wchar16*>(c.before)) : xstring(c.narrow);
    ASSERT_NE(s.narrowText(), nullptr);  // both forms made: the converted one must go
    ASSERT_NE(s.wideText(), nullptr);
    xstring other;
    if (c.shared) other = s;
    const std::string old = s.narrowText();
    const zizStrBuf* rep = s.rep();
    s.assignNarrowInPlace(c.text, std::strlen(c.text));
    EXPECT_STREQ(s.narrowText(), c.text);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s.wideText())),
              std::u16string(c.text, c.text + std::strlen(c.text)));
    EXPECT_EQ(s.rep() == rep, c.samebuffer);
    if (*c.text == '\0') {
      EXPECT_TRUE(s.isEmpty());
    }
    if (c.shared) {
      EXPECT_STREQ(other.narrowText(), old.c_str());
      EXPECT_EQ(other.rep()->count(), 1);
    }
  }
  // The shared empty buffer is never written.
  xstring e("");
  e.assignNarrowInPlace("x", 1);
  EXPECT_TRUE(xstring("").isEmpty());
  EXPECT_STREQ(e.narrowText(), "x");
}

TEST(XString, Queries) {
  xstring s("alpha beta  gamma");
  EXPECT_EQ(s.findText("beta"), 6);
  EXPECT_EQ(s.findText("delta"), -1);
  EXPECT_EQ(s.wordCount(" "), 3);
  EXPECT_TRUE(s.word(2, " ").equalsNarrow("gamma"));
  EXPECT_TRUE(s.matchText("al*g?mma"));
  EXPECT_TRUE(s.matchWide(u"*[a-c]eta*"));
  EXPECT_FALSE(s.matchText("beta*"));

  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case kCases[] = {{"42", true, 42},        {"  -17", true, -17}, {"+5", true, 5},
                         {"12x", false, 0},       {"", false, 0},       {"2147483648", false, 0},
                         {"-2147483648", true, INT32_MIN}, {"99999999999999999999", false, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    errno = 1234;
    int32_t v = 0;
    EXPECT_EQ(xstring(c.text).scanInt(&v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    EXPECT_EQ(errno, 1234);
  }
}

TEST(XString, MidAndCase) {
  xstring s("abcdef");
  struct Case {
    int first, last;
    const char* expected;
  };
  const Case kCases[] = {{2, 2, ""}, {0, -1, "abcdef"}, {1, 3, "bc"}, {4, 100, "ef"}, {6, 8, ""}, {9, -1, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.first << "," << c.last);
    EXPECT_TRUE(s.mid(c.first, c.last).equalsNarrow(c.expected));
  }
  EXPECT_TRUE(xstring(u"wide text").mid(5, -1).equalsWide(u"text"));
  EXPECT_TRUE(xstring().mid(0, 1).isNull());
  EXPECT_TRUE(xstring("").mid(0, 1).isEmpty());
  EXPECT_TRUE(s.toUpper().equalsNarrow("ABCDEF"));
  EXPECT_TRUE(xstring(u"MiXeD").toLower().equalsWide(u"mixed"));
  EXPECT_TRUE(xstring().toUpper().isNull());
}

TEST(XString, Substitute) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    int start, max;
    const char* expected;
  };
  const Case kCases[] = {
      {"a.b.c.d", ".", "::", 1, -1, "a::b::c::d"},
      {"a.b.c.d", ".", "", 2, 1, "a.bc.d"},
      {"a.b.c.d", ".", ".", 1, -1, "a.b.c.d"},
      {"a.b.c.d", ".", "-", 1, 0, "a.b.c.d"},
      {"a.b.c.d", "x", "-", 1, -1, "a.b.c.d"},
      {"aaaa", "aa", "b", 1, -1, "bb"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    xstring s(c.text);
    s.substitute(c.from, c.to, c.start, c.max);
    EXPECT_TRUE(s.equalsNarrow(c.expected)) << s.narrowText();
  }
  xstring n;
  n.substitute("a", "b", 1, -1);
  EXPECT_TRUE(n.isNull());
}

TEST(XString, FormatAndConcatenation) {
  xstring s;
  s.format("%d-%s", 7, "x");
  EXPECT_TRUE(s.equalsNarrow("7-x"));
  {
    xtest::FatalCatcher fatal;
    std::string big(3000, 'z');
    s.format("%s", big.c_str());
    ASSERT_EQ(fatal.reports().size(), 1u);
    EXPECT_EQ(fatal.reports()[0].message, "String too long");
    EXPECT_EQ(fatal.reports()[0].file, "zaz\\cipstd\\strlibsrc\\xstring");
    EXPECT_EQ(fatal.reports()[0].line, 995);
    EXPECT_EQ(std::string(s.narrowText()).size(), size_t(xstring::kFormatBufferSize - 1));
  }
  xstring left("left ");
  EXPECT_TRUE((left + "right").equalsNarrow("left right"));
  xstring wideLeft(u"w:");
  xstring r = wideLeft + xstring("n");
  EXPECT_NE(r.wideWord(), 0u);  // appended in wide form
  EXPECT_TRUE(r.equalsNarrow("w:n"));
  EXPECT_TRUE((xstring() + xstring("x")).equalsNarrow("x"));
  EXPECT_TRUE(left.equalsNarrow("left "));
}

TEST(XString, RawStorage) {
  alignas(xstring) unsigned char raw[sizeof(xstring)];
  xstring::fromText(raw, "");
  xstring* s = reinterpret_cast<xstring*>(raw);
  EXPECT_TRUE(s->isEmpty());
  EXPECT_NE(s->rep(), xstring("").rep());  // always a new buffer
  s->~xstring();
  xstring src(u"carried");
  src.narrowText();
  src.copyTo(raw);
  EXPECT_EQ(s->rep(), src.rep());
  EXPECT_EQ(s->narrowWord(), src.narrowWord());
  EXPECT_EQ(s->wideWord(), src.wideWord());
  s->~xstring();
  EXPECT_EQ(src.rep()->count(), 1);
}

TEST(DsStringPairMap, SetKeepsKeyOrderAndReplaces) {
  dsStringPairMap map;
  map.set("charset", "utf-8");
  map.set("boundary", "xyz");
  map.set("name", "a");
  map.set("charset", "latin1");
  ASSERT_EQ(map.count(), 3);
  EXPECT_STREQ(map.entry(0)->key.c_str(), "boundary");
  EXPECT_STREQ(map.entry(1)->key.c_str(), "charset");
  EXPECT_STREQ(map.entry(1)->value.c_str(), "latin1");
  EXPECT_STREQ(map.entry(2)->key.c_str(), "name");
  ASSERT_NE(map.find("name"), nullptr);
  EXPECT_STREQ(map.find("name")->c_str(), "a");
  EXPECT_EQ(map.find("absent"), nullptr);
  zizCSBuf shared("shared value");
  map.set("k", shared);
  EXPECT_EQ(shared.shareCount(), 2);
}

TEST(DsStringPairMap, LookupByteWiseOrder) {
  dsStringPairMap map;
  // Unsigned bytes: 0xE9 sorts after every ASCII key; a prefix sorts first.
  const char* keys[] = {"\xE9t\xE9", "JZVCLD_WRONG_DATA_UP2", "JZVCLD_WRONG_DATA", "JZVCLD_WRONG_DATA_DOWN", "A"};
  for (const char* k : keys) map.set(k, std::string("v:").append(k).c_str());
  EXPECT_STREQ(map.entry(0)->key.c_str(), "A");
  EXPECT_STREQ(map.entry(1)->key.c_str(), "JZVCLD_WRONG_DATA");
  EXPECT_STREQ(map.entry(4)->key.c_str(), "\xE9t\xE9");
  for (const char* k : keys) {
    SCOPED_TRACE(k);
    EXPECT_EQ(std::string(map.lookup(k).c_str()), std::string("v:") + k);
  }
  EXPECT_STREQ(map.lookup("JZVCLD_WRONG").c_str(), "") << "not a key: nothing, not a neighbour";
}

TEST(XString, ConcatTextPutsTheTextFirst) {
  xstring s("tail");
  EXPECT_TRUE(xstring_concat_text("head ", s).equalsNarrow("head tail"));
  EXPECT_TRUE(s.equalsNarrow("tail"));
  EXPECT_TRUE(xstring_concat_text("a", xstring(u"\u00e9")).equalsWide(u"a\u00e9"));
  EXPECT_TRUE(xstring_concat_text(nullptr, s).equalsNarrow("tail"));
  EXPECT_TRUE(xstring_concat_text("only", xstring()).equalsNarrow("only"));
  EXPECT_TRUE(xstring_concat_text(nullptr, xstring()).isNull());
}

}  // namespace
