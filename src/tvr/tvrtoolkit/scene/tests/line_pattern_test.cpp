// Device line patterns: dashes to sixteen-bit patterns and their fit, and
// what counts as a solid line style.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tvr/tvrtoolkit/scene/tvr_linepattern.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"

namespace {

// Bits read from the low end, one for each factor units of length, and a set bit is drawn. Dashes
// {4, 4} give drawn 4, blank 4, so 0x5555 with factor 4; starting 4 units in, the blank comes
// first and the word becomes 0xAAAA. The single length {2} serves as dash and gap in turn, hence
// 0x3333. An offset of 8e6 + 4 is a million periods of 8 plus 4, so it must match the plain offset
// of 4.
TEST(LinePatterns, DashesToSixteenBits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int32_t slot;
    std::vector<double> dashes;
    double offset;
    TvrStatus status;
    uint32_t pattern;
    int32_t factor;
  } const kCases[] = {
      {"two equal dashes", 0, {4, 4}, 0.0, TVR_OK, 0x5555, 4},
      {"odd count runs on", 1, {2}, 0.0, TVR_OK, 0x3333, 1},
      {"half a period rotates one bit", 2, {4, 4}, 4.0, TVR_OK, 0xAAAA, 4},
      {"three dashes cannot fill four bits", 3, {1, 1, 1}, 0.0, TVR_OK, 0x0555, 1},
      {"a whole period offset rotates back", -1, {4, 4}, 8.0, TVR_OK, 0x5555, 4},
      {"far beyond one period", -1, {4, 4}, 8e6 + 4.0, TVR_OK, 0xAAAA, 4},
      {"seventeen dashes", 4, std::vector<double>(17, 1.0), 0.0, TVR_LINE_PATTERN_NONE, 7, 7},
      {"negative offset", 4, {4, 4}, -1.0, TVR_LINE_PATTERN_NONE, 7, 7},
      {"a dash of length 0", 4, {4, 0}, 0.0, TVR_LINE_PATTERN_NONE, 7, 7},
      {"no number", 4, {4, nan}, 0.0, TVR_LINE_PATTERN_NONE, 7, 7},
      {"infinite offset", 4, {4, 4}, HUGE_VAL, TVR_LINE_PATTERN_NONE, 7, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both outputs start at 7, so the rows that expect 7 show that a refused pattern leaves the
    // caller's values untouched.
    uint32_t pattern = 7;
    int32_t factor = 7;
    testing::internal::CaptureStderr();
    TvrStatus rc = tvri_dashes_to_pattern(c.slot, static_cast<int32_t>(c.dashes.size()),
                                          c.dashes.data(), c.offset, &pattern, &factor);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, c.status);
    EXPECT_EQ(pattern, c.pattern);
    EXPECT_EQ(factor, c.factor);
    // Only the {1, 1, 1} row has three dashes. Its message appears on a miss, so slot 3 must not
    // have been fitted with these lengths before.
    if (c.dashes.size() == 3) {
      EXPECT_EQ(err, "tvri_convert_to_ptn_list: unable to convert dash list.\n");
    }
  }
  // A cached slot answers the same for the same lengths.
  const double d[2] = {4, 4};
  uint32_t p = 0;
  int32_t f = 0;
  EXPECT_EQ(tvri_dashes_to_pattern(0, 2, d, 0.0, &p, &f), TVR_OK);
  EXPECT_EQ(p, 0x5555u);
}

// The cache is the process's: a fit made on one drawing thread is a hit on
// another (a miss of three unit dashes reports that they cannot fill four
// bits; a hit fits nothing and says nothing).
TEST(LinePatterns, AFitMadeOnOneThreadIsAHitOnAnother) {
  const double d[3] = {1, 1, 1};
  // Capture has to start before the thread and end after the join, or the message could be lost.
  // Joining here also means the second call runs after the first fit is complete.
  auto fit = [&](uint32_t* p, int32_t* f) {
    testing::internal::CaptureStderr();
    std::thread t([&] { EXPECT_EQ(tvri_dashes_to_pattern(6, 3, d, 0.0, p, f), TVR_OK); });
    t.join();
    return testing::internal::GetCapturedStderr();
  };
  uint32_t p1 = 0, p2 = 0;
  int32_t f1 = 0, f2 = 0;
  EXPECT_EQ(fit(&p1, &f1), "tvri_convert_to_ptn_list: unable to convert dash list.\n");
  EXPECT_EQ(fit(&p2, &f2), "");
  EXPECT_EQ(p1, 0x0555u);
  EXPECT_EQ(p2, p1);
  EXPECT_EQ(f2, f1);
}

TEST(LinePatterns, SolidIsWhatHasNoPatternLength) {
  struct Case {
    const char* name;
    // Each length is held against the tolerance by itself: 1e-9 and 1e-9 is still solid although
    // the sum is 2e-9, while a fixed length of 2e-9 alone is not.
    double fixed, adaptive;
    int16_t solid;
  } const kCases[] = {
      {"no dashes", 0.0, 0.0, 1},
      {"fixed dashes", 4.0, 0.0, 0},
      {"adaptive dashes", 0.0, 2.0, 0},
      {"lengths at the tolerance", 1e-9, 1e-9, 1},
      {"just above it", 2e-9, 0.0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrLinestyleSegInfo si{};
    si.pattern_fixed = c.fixed;
    si.pattern_adaptive = c.adaptive;
    TvrLinestyle style{};
    style.seg_info = &si;
    EXPECT_EQ(itvrLinestyleIsSolid(&style), c.solid);
  }
  EXPECT_EQ(itvrLinestyleIsSolid(nullptr), 1);
}

}  // namespace
