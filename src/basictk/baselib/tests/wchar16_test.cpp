#include "basictk/baselib/wchar16.h"

#include <gtest/gtest.h>

namespace {

TEST(Wchar16Utf8, EveryLengthClassAndBrokenSurrogates) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case kCases[] = {
      {u"A", "A"},
      {u"\u00e9", "\xC3\xA9"},
      {u"\u20ac", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD"},        // high alone
      {std::u16string(1, char16_t(0xDE00)) + u"x", "\xEF\xBF\xBDx"},  // low alone
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.out);
    std::string out = "<";
    wchar16_append_utf8(c.in.data(), c.in.size(), out);
    EXPECT_EQ(out, "<" + c.out);
  }
}

TEST(Wchar16Utf8, PairCutByTheLengthIsNotJoined) {
  const char16_t text[] = {0xD83D, 0xDE00};
  std::string out;
  wchar16_append_utf8(text, 1, out);
  EXPECT_EQ(out, "\xEF\xBF\xBD");
}

TEST(Wchar16Utf8, DecodesEveryLengthClassAndRoundTrips) {
  const std::u16string kTexts[] = {
      u"", u"plain", u"\u00e9t\u00e9", u"\u6a21\u578b", u"\U0001F600",
      u"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF",
  };
  for (const std::u16string& text : kTexts) {
    std::string utf8;
    wchar16_append_utf8(text.data(), text.size(), utf8);
    SCOPED_TRACE(utf8);
    std::u16string back = u"<";
    ASSERT_TRUE(wchar16_from_utf8(utf8.data(), utf8.size(), back));
    EXPECT_EQ(back, u"<" + text);
  }
}

TEST(Wchar16Utf8, MalformedInputIsRefusedAndLeavesTheOutputAlone) {
  const char* kBad[] = {
      "\x80",              // stray continuation
      "a\xC3",             // two-byte form cut by the end
      "\xE6\xA8",          // three-byte form cut by the end
      "\xF0\x9F\x98",      // four-byte form cut by the end
      "\xC0\xAF",          // overlong "/"
      "\xC1\xBF",          // overlong two-byte
      "\xE0\x80\xAF",      // overlong three-byte
      "\xF0\x80\x80\xAF",  // overlong four-byte
      "\xED\xA0\x80",      // encoded high surrogate
      "\xED\xBF\xBF",      // encoded low surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",  // lead byte past the range
      "\xC3\x28",          // lead without its continuation
      "\xFF",
  };
  for (const char* bad : kBad) {
    SCOPED_TRACE(testing::PrintToString(std::string(bad)));
    std::u16string out = u"kept";
    EXPECT_FALSE(wchar16_from_utf8(bad, std::char_traits<char>::length(bad), out));
    EXPECT_EQ(out, u"kept");
  }
}

TEST(Wchar16Utf8, AnEmbeddedNulIsDecodedNotTakenAsTheEnd) {
  const char text[] = {'a', 0, 'b'};
  std::u16string out;
  ASSERT_TRUE(wchar16_from_utf8(text, sizeof text, out));
  EXPECT_EQ(out, std::u16string(u"a\0b", 3));
}

}  // namespace
