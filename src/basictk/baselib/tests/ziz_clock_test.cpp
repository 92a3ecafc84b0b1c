// The replaceable monotonic clock.
#include "basictk/baselib/ziz_clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ZizClock, SystemClockMovesForwardAndSleeps) {
  int64_t a = zizClockNowUs();
  zizClockSleepUs(2000);
  int64_t b = zizClockNowUs();
  EXPECT_GE(b - a, 2000);
  zizClockSleepUs(0);
  zizClockSleepUs(-5);  // returns at once
  EXPECT_GE(zizClockNowUs(), b);
}

TEST(ZizClock, ManualClockMovesOnlyWhenAdvancedOrSleptOn) {
  {
    zizManualClock clock(1000);
    EXPECT_EQ(zizClockNowUs(), 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(zizClockNowUs(), 1000);
    clock.advance(250);
    clock.advance(-100);  // ignored: the clock never goes back
    EXPECT_EQ(zizClockNowUs(), 1250);
    zizClockSleepUs(60000);
    EXPECT_EQ(zizClockNowUs(), 61250);
    {
      zizManualClock inner(5);
      EXPECT_EQ(zizClockNowUs(), 5);
    }
    EXPECT_EQ(zizClockNowUs(), 61250);  // the outer clock is back
  }
  // The system clock again: far from the manual readings.
  EXPECT_GT(zizClockNowUs(), 61250);
}

TEST(ZizClock, ManualClockIsReadFromOtherThreads) {
  zizManualClock clock(0);
  std::thread t([&] {
    for (int i = 0; i < 1000; ++i) clock.advance(1);
  });
  int64_t last = 0;
  for (int i = 0; i < 1000; ++i) {
    int64_t now = zizClockNowUs();
    EXPECT_GE(now, last);
    last = now;
  }
  t.join();
  EXPECT_EQ(zizClockNowUs(), 1000);
}

}  // namespace
