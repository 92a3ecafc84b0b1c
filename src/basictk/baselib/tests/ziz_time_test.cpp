/*
 * Checks zizTime against fixed second counts: reading and writing HTTP dates, building a time from
 * calendar fields, formatting, comparing and adding. The fixture tests run in a zone five hours
 * behind UTC in winter, so code that mixed up local and universal time would give a different
 * number. kRfcExample is the common reference point from which several expected values are
 * derived.
 */
#include "basictk/baselib/ziz_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// 1994-11-06 08:49:37 UTC.
constexpr int64_t kRfcExample = 784111777;

// Runs the body with TZ set, so that local time differs from universal time.
class ZizTimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TZ");
    m_hadTz = old != nullptr;
    // Copied because the setenv below may invalidate the pointer that getenv returned; m_hadTz
    // keeps an unset TZ apart from an empty one.
    if (old) m_oldTz = old;
    setenv("TZ", "EST5EDT", 1);
    tzset();
  }
  void TearDown() override {
    if (m_hadTz)
      setenv("TZ", m_oldTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool m_hadTz = false;
  std::string m_oldTz;
};

TEST_F(ZizTimeZone, ParseReadsHttpDatesAsGmt) {
  struct Case {
    const char* text;
    bool ok;
    int64_t seconds;
  };
  // Some expected values go back to midnight and then forward: 784111777 - 8*3600 - 49*60 - 37 is
  // 784080000, and 8:05PM adds 20*3600 + 5*60 to give 784152300. 12:00AM is that midnight itself,
  // and 12:30:10PM adds twelve hours to it.
  const Case kCases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", true, kRfcExample},
      {"Sun,   06  Nov 1994 08:49:37", true, kRfcExample},
      {"Sun, 06 Nov 94 08:49:37 GMT", true, kRfcExample},
      {"Sun, 06 Nov 1994 8:49:37AM GMT", true, kRfcExample},
      {"Sun, 06 Nov 1994 8:05PM", true, kRfcExample - 8 * 3600 - 49 * 60 - 37 + 20 * 3600 + 5 * 60},
      {"Sun, 06 Nov 1994 12:00AM", true, kRfcExample - 8 * 3600 - 49 * 60 - 37},
      {"Sun, 06 Nov 1994 12:30:10PM", true, kRfcExample - 8 * 3600 - 49 * 60 - 37 + 12 * 3600 + 30 * 60 + 10},
      {"Sat, 01 Jan 05 00:00:00 GMT", true, 1104537600},
      {"Sun, 06 Nov 1994 0849 GMT", false, 0},
      {"Sun Nov 06 08:49:37 1994", false, 0},
      {"Sun, 06 nov 1994 08:49:37 GMT", false, 0},
      {"Sun, 06 Nov", false, 0},
      {"", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // 42 is a marker: a rejected text must leave the time as it was.
    zizTime t(42);
    EXPECT_EQ(zizTime::parse(c.text, t), c.ok);
    EXPECT_EQ(t.seconds(), c.ok ? c.seconds : 42);
  }
}

TEST_F(ZizTimeZone, HttpDateRoundTrips) {
  // 1719792000 is 2024-07-01, when the fixture's zone is on daylight time.
  const int64_t kTimes[] = {0, kRfcExample, 951782400 /* 2000-02-29 */, 4102444800 /* 2100-01-01 */, 1719792000};
  for (int64_t s : kTimes) {
    SCOPED_TRACE(s);
    zizCSBuf text = zizTime::httpDate(zizTime(s));
    zizTime back;
    ASSERT_TRUE(zizTime::parse(text.c_str(), back)) << text.c_str();
    EXPECT_EQ(back.seconds(), s);
  }
  // A round trip alone would also pass if writing and reading shared one error, so the text itself
  // is pinned.
  EXPECT_STREQ(zizTime::httpDate(zizTime(kRfcExample)).c_str(), "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST_F(ZizTimeZone, FromFieldsModesAndYears) {
  zizTime t;
  ASSERT_TRUE(t.fromFields(1994, 11, 6, 8, 49, 37, zizTime::kUniversal));
  EXPECT_EQ(t.seconds(), kRfcExample);
  ASSERT_TRUE(t.fromFields(1994, 11, 6, 3, 49, 37, 0));  // EST is UTC-5
  EXPECT_EQ(t.seconds(), kRfcExample);
  // Two-digit years fall in two centuries: 99 is 1999, 69 is 2069.
  ASSERT_TRUE(t.fromFields(99, 1, 1, 0, 0, 0, zizTime::kUniversal));
  EXPECT_EQ(t.seconds(), 915148800);
  ASSERT_TRUE(t.fromFields(69, 1, 1, 0, 0, 0, zizTime::kUniversal));
  EXPECT_EQ(t.seconds(), 3124224000);  // 2069: beyond 32-bit seconds
  ASSERT_TRUE(t.fromFields(2024, 2, 30, 0, 0, 0, zizTime::kUniversal));  // normalised to Mar 1
  EXPECT_EQ(t.seconds(), 1709251200);
}

TEST_F(ZizTimeZone, FormatDefaultUniversalAndOverlong) {
  zizTime t(kRfcExample);
  EXPECT_STREQ(zizTime::format(t, nullptr, true).c_str(), "Sun Nov 06 08:49:37 94");
  EXPECT_STREQ(zizTime::format(t, nullptr, false).c_str(), "Sun Nov 06 03:49:37 94");
  EXPECT_STREQ(zizTime::format(t, "%Y-%m-%d", true).c_str(), "1994-11-06");
  EXPECT_TRUE(zizTime::format(t, "", true).isEmptyBuf());
  std::string longFormat(1100, 'x');
  EXPECT_TRUE(zizTime::format(t, longFormat.c_str(), true).isEmptyBuf());
  std::string justFits(1023, 'x');
  EXPECT_EQ(zizTime::format(t, justFits.c_str(), true).bytes(), 1023);
  EXPECT_STREQ(zizTime::defaultFormat().c_str(), "%a %b %d %H:%M:%S %y");
}

TEST(ZizTime, CompareAndArithmetic) {
  zizTime a(100), b(200), out;
  EXPECT_TRUE(zizTime::less(a, b));
  EXPECT_TRUE(zizTime::greater(b, a));
  EXPECT_FALSE(zizTime::greater(a, a));
  EXPECT_EQ(zizTime::plusSeconds(out, a, 50).seconds(), 150);
  zizTime::zizTimeCopy(out, b);
  EXPECT_EQ(out.seconds(), 200);
  zizTime now;
  zizTime::now(now);
  EXPECT_GT(now.seconds(), kRfcExample);
}

}  // namespace
