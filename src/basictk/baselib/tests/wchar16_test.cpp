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

}  // namespace
