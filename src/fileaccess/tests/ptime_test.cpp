#include "fileaccess/ptime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "basictk/report/dbg_err.h"

namespace {

// One fixed zone with daylight saving for every test of this file (the
// offset caches are per process).
void use_zone() {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
}

std::u16string u(const char* s) { return std::u16string(s, s + std::strlen(s)); }

TEST(DatePattern, FormatsFieldsPiecesAndTimes) {
  struct Case {
    const char* pattern;  // null: no pattern
    int kind, hour, minute, second;
    const char* want;
    int result;
  };
  const Case kCases[] = {
      {"%dd-%Mmm-%yy", 0, 0, 0, 0, "05-Jan-03", 1},
      {"%Month %d, %yyyy", 0, 0, 0, 0, "January 5, 2003", 1},
      {"Date", 0, 0, 0, 0, "", 1},
      {"%dd-%mm-%yy %Month", 0, 0, 0, 0, "05-01-03 ", 1},
      {"%MMM/%MONTH/%m", 0, 0, 0, 0, "JAN/JANUARY/1", 1},
      {"% d.% m.%yy", 0, 0, 0, 0, " 5. 1.03", 1},
      {"%MM-%dd", 0, 0, 0, 0, "05", 1},
      {"dd.%mm", 0, 0, 0, 0, "05.01", 1},
      {"%dd%", 0, 0, 0, 0, "05", 1},
      {"%dd", 12, 12, 30, 15, "05 00:30:15 PM", 1},
      {"%dd", 12, 0, 5, 0, "05 00:05:00 AM", 1},
      {"%dd", 24, 12, 30, 15, "05 12:30:15", 1},
      {nullptr, 24, 7, 8, 9, "07:08:09", 1},
      {nullptr, 0, 0, 0, 0, "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern ? c.pattern : "(null)");
    wchar16 out[128];
    std::u16string pattern = c.pattern ? u(c.pattern) : u"";
    EXPECT_EQ(format_date_pattern(c.pattern ? pattern.c_str() : nullptr, 2003, 1, 5, c.kind,
                                  c.hour, c.minute, c.second, out),
              c.result);
    EXPECT_EQ(std::u16string(out), u(c.want));
  }
  wchar16 out[128];
  EXPECT_EQ(std::u16string(date_pattern()), u"%dd-%Mmm-%yy");
  format_date(date_pattern(), 1999, 12, 31, out);
  EXPECT_EQ(std::u16string(out), u"31-Dec-99");
  date_pattern_set(nullptr, u"%yyyy-%mm-%dd");
  format_date(date_pattern(), 2003, 1, 5, out);
  EXPECT_EQ(std::u16string(out), u"2003-01-05");
  date_pattern_set(nullptr, u"%dd-%Mmm-%yy");
}

TEST(MonthNames, FromNameAndBack) {
  struct Case {
    const char* text;
    int month;
  };
  const Case kCases[] = {{"jan", 1}, {"feb", 2}, {"MAR", 3}, {"apr", 4}, {"may", 5}, {"jun", 6},
                         {"jul", 7}, {"aug", 8}, {"sep", 9}, {"oct", 10}, {"nov", 11}, {"dec", 12},
                         {"xyz", 0}, {"", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    char buf[8];
    std::strcpy(buf, c.text);
    EXPECT_EQ(month_from_name(buf), c.month);
    if (c.month) {
      EXPECT_EQ(std::strncmp(buf, month_abbrev(c.month), 3), 0) << "capitals in place";
      EXPECT_EQ(std::strncmp(month_name(c.month), month_abbrev(c.month), 3), 0);
    }
  }
  EXPECT_STREQ(month_name(0), "???");
  EXPECT_STREQ(month_abbrev(13), "???");
}

TEST(Calendar, DaysFollowTheRuleBeyondAnyTable) {
  struct Case {
    int year;
    int leap;
  };
  const Case kLeap[] = {{1970, 0}, {1972, 1}, {1900, 0}, {2000, 1}, {2009, 0}, {2024, 1}, {2100, 0}};
  for (const Case& c : kLeap) EXPECT_EQ(is_leap_year(c.year), c.leap) << c.year;
  // ptime_seconds agrees with the C library for every year from 1970 on.
  for (int year = 1970; year <= 2200; year += 1) {
    for (int mon : {0, 1, 2, 11}) {
      tm t = {};
      t.tm_year = year - 1900;
      t.tm_mon = mon;
      t.tm_mday = mon == 1 ? 29 - (is_leap_year(year) ? 0 : 1) : 15;
      t.tm_hour = 13;
      t.tm_min = 4;
      t.tm_sec = 5;
      tm copy = t;
      ASSERT_EQ(ptime_seconds(&t), int64_t(timegm(&copy))) << year << "-" << mon;
    }
  }
  tm early = {};
  early.tm_year = 69;
  EXPECT_EQ(ptime_seconds(&early), 0);
  EXPECT_EQ(day_of_year(100, 2, 1), 60) << "2000 is a leap year";
  EXPECT_EQ(day_of_year(101, 2, 1), 59);
}

ptime make(int year, int mon, int day, int hour, int min, int sec, int local) {
  return ptime{sec, min, hour, day, mon, year - 1900, local};
}

TEST(Ptime, CompareAcrossKinds) {
  use_zone();
  struct Case {
    const char* name;
    ptime a, b;
    int sign;
  };
  const Case kCases[] = {
      {"winter same instant", make(2003, 0, 5, 10, 0, 0, 1), make(2003, 0, 5, 9, 0, 0, 0), 0},
      {"summer same instant", make(2003, 6, 5, 10, 0, 0, 1), make(2003, 6, 5, 8, 0, 0, 0), 0},
      {"universal later", make(2003, 0, 5, 10, 0, 0, 1), make(2003, 0, 5, 9, 0, 1, 0), -1},
      {"local later", make(2003, 0, 5, 10, 1, 0, 1), make(2003, 0, 5, 9, 0, 0, 0), 1},
      {"same kind by year", make(2004, 0, 1, 0, 0, 0, 0), make(2003, 11, 31, 23, 59, 59, 0), 1},
      {"universal first", make(2003, 0, 5, 9, 0, 0, 0), make(2003, 0, 5, 10, 0, 0, 1), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int r = ptime_compare(&c.a, &c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  ptime a = make(2003, 0, 5, 9, 0, 0, 0);
  EXPECT_EQ(ptime_compare(nullptr, &a), 0);
}

TEST(Ptime, ConvertTimeAndDiff) {
  use_zone();
  ptime utc = make(2003, 6, 5, 8, 30, 0, 0);
  ptime local;
  ASSERT_EQ(ptime_convert(1, &utc, &local), 1);
  EXPECT_EQ(local.tm_is_local, 1);
  EXPECT_EQ(local.tm_hour, 10);
  ptime back;
  ASSERT_EQ(ptime_to_utc(&local, &back), 1);
  EXPECT_EQ(std::memcmp(&back, &utc, sizeof utc), 0);
  EXPECT_EQ(ptime_time(&utc), 1057393800);
  EXPECT_EQ(ptime_time(&local), 1057393800);
  EXPECT_EQ(ptime_diff(&local, &utc), 0);
  ptime later = make(2003, 6, 5, 9, 30, 5, 0);
  EXPECT_EQ(ptime_diff(&later, &utc), 3605);
  EXPECT_EQ(ptime_diff(nullptr, &utc), 0);
  EXPECT_EQ(ptime_time(nullptr), -1);

  // Before 1970-01-02 only the kind flag changes.
  ptime epoch = make(1970, 0, 1, 0, 0, 0, 1);
  ptime out;
  ASSERT_EQ(ptime_convert(2, &epoch, &out), 1);
  EXPECT_EQ(out.tm_hour, 0);
  EXPECT_EQ(out.tm_is_local, 0);
  EXPECT_EQ(ptime_convert(3, &epoch, &out), 0);
  EXPECT_EQ(ptime_convert(3, &utc, &out), 0);
  EXPECT_EQ(ptime_convert(1, nullptr, &out), 0);

  ptime from;
  ASSERT_NE(ptime_from_time(&from, 1057393800), nullptr);
  EXPECT_EQ(std::memcmp(&from, &utc, sizeof utc), 0);
  EXPECT_NE(ptime_now_utc(nullptr), nullptr);
  ptime now;
  ASSERT_EQ(ptime_now_local(&now), &now);
  EXPECT_EQ(now.tm_is_local, 1);
  ptime_set_shift(-int64_t(time(nullptr)) - 10);
  EXPECT_EQ(ptime_now_utc(&now), nullptr) << "a shifted now before 1970";
  ptime_set_shift(0);
}

TEST(PackedTime, TextParseAndSeconds) {
  use_zone();
  packed_time p = {30, 25, 14, 5, 0, 0, 103, PACKED_ZONE_NONE};
  char text[64];
  EXPECT_EQ(packed_time_text(&p, text), 0);
  EXPECT_STREQ(text, "5-Jan-103 14:25:30");
  p.year = 99;
  packed_time_text(&p, text);
  EXPECT_STREQ(text, "5-Jan-99 14:25:30");

  struct Case {
    const char* text;
    int result, mon, year;
  };
  const Case kCases[] = {{"05-Jan-99 10:20:30", 1, 0, 99},
                         {"05-dec-03 10:20:30", 1, 11, 3},
                         {"05-Xyz-99 10:20:30", 0, -1, 99},
                         {"05-Jan-99 10:20", 0, 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    packed_time q = {};
    EXPECT_EQ(packed_time_parse(c.text, &q), c.result);
    if (c.result) {
      EXPECT_EQ(q.mon, c.mon);
      EXPECT_EQ(q.year, c.year);
      EXPECT_EQ(q.day, 5);
      EXPECT_EQ(q.sec, 30);
    }
  }
  packed_time s = {30, 25, 14, 5, 0, 0, 103, PACKED_ZONE_NONE};
  EXPECT_EQ(packed_time_seconds(&s), 1041776730);
  s.zone = 60;
  EXPECT_EQ(packed_time_seconds_of(&s), 1041776730 + 3600);

  int64_t t = 1057393800;  // 10:30 local summer time
  packed_time l;
  ASSERT_EQ(local_time_parts(&l, &t), 1);
  EXPECT_EQ(l.hour, 10);
  EXPECT_EQ(l.dst, 1);
  EXPECT_EQ(l.zone, 9999);
  tm back;
  ASSERT_EQ(packed_to_tm(&l, &back), 1);
  EXPECT_EQ(back.tm_wday, -1);
  EXPECT_EQ(back.tm_hour, 10);
  packed_time again;
  ASSERT_EQ(tm_to_packed(&back, &again), 1);
  EXPECT_EQ(std::memcmp(&again, &l, sizeof l), 0);
  int64_t zero = 0;
  EXPECT_EQ(local_time_parts(&l, &zero), 1);
  EXPECT_GT(zero, 0) << "now is stored back";
}

TEST(ClockStamps, FixedForms) {
  char c[32];
  current_ctime(c);
  ASSERT_GE(std::strlen(c), 24u);
  EXPECT_NE(c[8], ' ') << "the day's tens digit is written as 0";
  wchar16 w[64];
  std::u16string stamp = current_stamp_string(w);
  ASSERT_EQ(stamp.size(), 13u);
  for (int i = 0; i < 13; ++i) {
    if (i == 6)
      EXPECT_EQ(stamp[i], u'.');
    else
      EXPECT_TRUE(stamp[i] >= u'0' && stamp[i] <= u'9') << i;
  }
  std::u16string date = current_date_string(w);
  ASSERT_EQ(date.size(), 18u);
  EXPECT_EQ(date[2], u'-');
  EXPECT_EQ(date[6], u'-');
  int y, m, d;
  EXPECT_EQ(current_ymd(&y, &m, &d), 0);
  EXPECT_GE(y, 2020);
  EXPECT_TRUE(m >= 1 && m <= 12);
  EXPECT_TRUE(d >= 1 && d <= 31);
}

TEST(Randomness, UsesAllThirtyTwoBits) {
  uint32_t all = 0;
  for (int i = 0; i < 200; ++i) all |= random32();
  EXPECT_EQ(all, 0xFFFFFFFFu);
  EXPECT_GE(random_seed(), 0);
}

TEST(Waiting, SleepsAndDelayRequests) {
  struct Case {
    int64_t s, us;
    int want;
  };
  const Case kCases[] = {{0, 0, 0}, {0, 500, 1}, {-1, 5, 0}, {0, -1, 0}, {0, 2000, 1}};
  for (const Case& c : kCases) EXPECT_EQ(sleep_sec_usec(c.s, c.us), c.want);
  EXPECT_EQ(sleep_microseconds(1500), 1);
  EXPECT_EQ(spg_delay(-1), -1);
  int old = dbg_code_set(9129);
  EXPECT_EQ(spg_delay(50), 0) << "the 9029 family answers at once";
  dbg_code_set(73);
  EXPECT_EQ(spg_delay(2), 0);  // a target of 20 ms
  dbg_code_set(old);
  int64_t st[2] = {-1, -1};
  EXPECT_EQ(process_user_time(st), 0);
  EXPECT_GE(st[0], 0);
  EXPECT_TRUE(st[1] >= 0 && st[1] < 1000000);
  EXPECT_EQ(process_kernel_time(st), 0);
  EXPECT_EQ(time_unsupported() + time_unsupported_2() + time_unsupported_3() + time_noop(), 39);
  EXPECT_EQ(time_zone_setting(), 9999);
}

}  // namespace
