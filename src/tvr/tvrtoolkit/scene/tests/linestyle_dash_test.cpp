/*
 * Checks line styles from their creation to the dashes they draw on a polyline. The first fixture
 * builds named styles, and the tests on it look at lookup, argument checks and the segment
 * information derived from dashes, mask and offsets. The second fixture extends it and expands
 * polylines along the x axis, comparing the drawn x ranges with expected ones. It keeps one set of
 * line attributes across expansions within a test, so the order of runs matters: where one
 * polyline stops in the pattern decides where the next one starts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_dash.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"

namespace {

class Linestyles : public LibraryTest {
 protected:
  // The name must be new to the library, since creating a known one returns TVR_EXISTS and fails
  // the first expectation. Offsets are set last, when the pattern they are measured against is in
  // place: for {4, 2} a head of 6 equals the pattern length and is stored as 0.
  TvrLinestyle* make(const char16_t* name, std::vector<double> dashes, double head = 0,
                     double tail = 0, int32_t mask = 0) {
    TvrLinestyle* ls = nullptr;
    EXPECT_EQ(TvrLinestyleCreate(name, &ls), TVR_OK);
    EXPECT_EQ(TvrLinestyleSetDashes(ls, static_cast<int32_t>(dashes.size()), dashes.data()), TVR_OK);
    EXPECT_EQ(TvrLinestyleSetAdaptiveMask(ls, mask), TVR_OK);
    EXPECT_EQ(TvrLinestyleSetOffsets(ls, head, tail), TVR_OK);
    return ls;
  }
};

TEST_F(Linestyles, PredefinedAfterStartUp) {
  TvrLinestyle* dot = nullptr;
  ASSERT_EQ(TvrLinestyleFind(kTvrDotLinestyleName, &dot), TVR_OK);
  EXPECT_EQ(dot->hdr.id, 12);
  double px, u;
  ASSERT_EQ(TvrWindowGetPixelSize(nullptr, &px, &u), TVR_OK);
  int32_t n = 0;
  const double* d = nullptr;
  ASSERT_EQ(TvrLinestyleGetDashes(dot, &n, &d), TVR_OK);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(d[0], u);
  EXPECT_EQ(d[1], 3 * u);
  TvrLinestyle* solid = itvrLinestyleSolid();
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->hdr.id, 11);
  EXPECT_EQ(solid->seg_info->pattern_length, 0);
  EXPECT_EQ(solid->seg_info->shortest_dash, 999999999.9999999);
  EXPECT_EQ(solid->linestyle_by_software, 0);
  // Deletion is refused while something else still holds the style.
  EXPECT_EQ(TvrLinestyleDelete(solid), TVR_FAILED);  // primitive data keeps it
  for (const wchar16* name : {kTvrCtrlLinestyleName, kTvrPhantomLinestyleName, kTvrDashLinestyleName})
    EXPECT_EQ(TvrLinestyleFind(name, &dot), TVR_OK);
  // The four styles looked up by name plus the solid one make five.
  EXPECT_EQ(itvrLinestyleCount(), 5);
  // The getter's buffer is overwritten by the next call.
  TvrLinestyle* dash = nullptr;
  ASSERT_EQ(TvrLinestyleFind(kTvrDashLinestyleName, &dash), TVR_OK);
  const double* first = nullptr;
  ASSERT_EQ(TvrLinestyleGetDashes(dot, &n, &first), TVR_OK);
  ASSERT_EQ(TvrLinestyleGetDashes(dash, &n, &d), TVR_OK);
  EXPECT_EQ(first[0], 11.4 * u);
}

TEST_F(Linestyles, CallsCheckTheirArguments) {
  TvrLinestyle* a = nullptr;
  ASSERT_EQ(TvrLinestyleCreate(u"Mine", &a), TVR_OK);
  TvrLinestyle* again = nullptr;
  // Names compare without regard to case. Creating a known name also hands back the existing
  // style, so the caller gets a usable pointer along with TVR_EXISTS.
  EXPECT_EQ(TvrLinestyleCreate(u"mine", &again), TVR_EXISTS);
  EXPECT_EQ(again, a);
  EXPECT_EQ(TvrLinestyleCreate(std::u16string(80, u'x').c_str(), nullptr), TVR_INVALID);
  const double d17[17] = {};
  EXPECT_EQ(TvrLinestyleSetDashes(a, 17, d17), TVR_INVALID);
  EXPECT_EQ(TvrLinestyleSetOffsets(a, -1, 0), TVR_INVALID);
  EXPECT_EQ(TvrLinestyleSetOffsets(a, std::nan(""), 0), TVR_INVALID);
  // Deletion goes by the object's own type and not by the pointer's, so a colour passed as a line
  // style is turned away.
  EXPECT_EQ(TvrLinestyleDelete(reinterpret_cast<TvrLinestyle*>(itvrColorrefBlackDefault())),
            TVR_WRONG_TYPE);
  EXPECT_EQ(TvrLinestyleDelete(nullptr), TVR_FAILED);
  TvrLinestyle* found = nullptr;
  EXPECT_EQ(TvrLinestyleFind(u"MINE", &found), TVR_OK);
  EXPECT_EQ(TvrLinestyleFind(u"none", &found), TVR_NOT_FOUND);
  // The name is unknown here too, yet the missing output is what gets reported.
  EXPECT_EQ(TvrLinestyleFind(u"none", nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrLinestyleDelete(a), TVR_OK);
  EXPECT_EQ(TvrLinestyleFind(u"mine", &found), TVR_NOT_FOUND);
}

TEST_F(Linestyles, SegmentInformation) {
  // The pattern {4, 2} is 6 long. A head of 5 passes entry 0 and lands in entry 1 with 1 of its 2
  // units left, giving index 1, count 1 and a fixed part of 1. A tail of 3 falls 3 units into
  // entry 0.
  const struct Case {
    const char16_t* name;
    double head, tail;
    int32_t mask;
    double head_fixed, tail_fixed;
    int32_t head_count, tail_count, head_index, tail_index;
    double stored_head;
  } kCases[] = {
      {u"head5", 5, 0, 0, 1, 0, 1, 0, 1, 0, 5},
      {u"head6", 6, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // the pattern length: reset
      {u"tail3", 0, 3, 0, 0, 3, 0, 1, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    // Narrows exactly five characters, so a case name must have at least five.
    SCOPED_TRACE(std::string(c.name, c.name + 5));
    TvrLinestyle* ls = make(c.name, {4, 2}, c.head, c.tail, c.mask);
    const TvrLinestyleSegInfo& si = *ls->seg_info;
    EXPECT_EQ(si.pattern_length, 6);
    EXPECT_EQ(si.head_fixed, c.head_fixed);
    EXPECT_EQ(si.tail_fixed, c.tail_fixed);
    EXPECT_EQ(si.head_count, c.head_count);
    EXPECT_EQ(si.tail_count, c.tail_count);
    EXPECT_EQ(si.head_index, c.head_index);
    EXPECT_EQ(si.tail_index, c.tail_index);
    EXPECT_EQ(ls->dash_offset, c.stored_head);
  }
  // A mask of -1 has every bit set, so both dashes are adaptive and no fixed part remains outside
  // the head and tail. Such a style is marked for software, yet does not count as dashed.
  TvrLinestyle* all = make(u"alladaptive", {4, 2}, 1, 5, -1);
  EXPECT_EQ(all->seg_info->before_head_fixed + all->seg_info->before_head_adaptive, 0);
  EXPECT_EQ(all->seg_info->after_tail_fixed + all->seg_info->after_tail_adaptive, 0);
  EXPECT_EQ(all->seg_info->span_length, 4);
  EXPECT_EQ(all->linestyle_by_software, 1);
  EXPECT_EQ(itvrLinestyleIsDashed(all), 0);
}

// ---- Dash expansion ----

struct Dash {
  float x0, x1;
};

// Owns the arrays that the expansion fills: they are freed before each run and again before the
// library is taken down. The attributes are not reset between runs, which is what lets a test
// observe continuation.
class Dashes : public Linestyles {
 protected:
  void SetUp() override {
    Linestyles::SetUp();
    itvrLineAttributesSetLinestyle(&attrs_, nullptr);
  }
  void TearDown() override {
    XAR_FREE(&starts_);
    XAR_FREE(&ends_);
    Linestyles::TearDown();
  }
  // Expands the x axis from a to b; the dashes' x ranges.
  std::vector<Dash> run(const TvrLinestyle* ls, float a, float b, double scale = 1, int* rc = nullptr) {
    XAR_FREE(&starts_);
    XAR_FREE(&ends_);
    const float pts[6] = {a, 0, 0, b, 0, 0};
    // With -1 the loop below does nothing if a declined expansion never writes the count.
    int32_t n = -1;
    int r = itvrLinestyleExpandPolyline(pts, 2, nullptr, &attrs_, ls, scale, 0.0001, &starts_, &ends_, &n);
    if (rc) *rc = r;
    std::vector<Dash> out;
    // Points are packed as x, y, z, so the x of dash i is at 3 * i.
    for (int i = 0; i < n; ++i) out.push_back({starts_[3 * i], ends_[3 * i]});
    return out;
  }
  void expect(const std::vector<Dash>& got, const std::vector<Dash>& want) {
    // A fatal failure leaves this helper only; the test itself goes on. It also keeps the loop
    // from indexing past the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x0, want[i].x0, 1e-5) << i;
      EXPECT_NEAR(got[i].x1, want[i].x1, 1e-5) << i;
    }
  }
  TvrLineAttributes attrs_{};
  float* starts_ = nullptr;
  float* ends_ = nullptr;
};

TEST_F(Dashes, ExamplesWithContinuationAndRestart) {
  // Three periods of 3 end at 9, so the last dash gets only 1 of its 2 units before the line ends
  // at 10. The other unit is what the next polyline draws first.
  TvrLinestyle* ls = make(u"twoone", {2, 1});
  expect(run(ls, 0, 10), {{0, 2}, {3, 5}, {6, 8}, {9, 10}});
  EXPECT_EQ(attrs_.continuation, 1);
  // The next polyline goes on with the remaining half of dash 0.
  expect(run(ls, 10, 20), {{10, 11}, {12, 14}, {15, 17}, {18, 20}});
  // After the pipeline cleared the flag the pattern restarts.
  run(ls, 0, 10);
  attrs_.continuation = 0;
  std::vector<Dash> again = run(ls, 10, 20);
  ASSERT_FALSE(again.empty());
  // A restarted dash 0 has its full 2 units and ends at 12; a continued one would have ended at
  // 11.
  EXPECT_NEAR(again[0].x1, 12, 1e-5);
}

TEST_F(Dashes, AdaptiveStretchAndPenPerDash) {
  // Mask 1 makes dash 0 adaptive and leaves the blank fixed at 1. A line of 5.5 holds two whole
  // periods, so each becomes 2.75 and the dash takes 1.75 of it.
  TvrLinestyle* ls = make(u"adaptive", {1, 1}, 0, 0, 1);
  expect(run(ls, 0, 5.5), {{0, 1.75}, {2.75, 4.5}});
  TvrLinestyle* three = make(u"three", {1, 1, 1});
  // drawn, blank, drawn, then blank, drawn, blank.
  expect(run(three, 0, 6), {{0, 1}, {2, 3}, {4, 5}});
  // A scaled pattern: lengths and cut points both scaled.
  expect(run(ls, 0, 11, 2), {{0, 3.5}, {5.5, 9}});
}

TEST_F(Dashes, Declines) {
  int rc = -1;
  TvrLinestyle* ls = make(u"twoone", {2, 1});
  // The shortest dash is 1, scaled to 0.00001, against a threshold of 0.0001. A return of 0 means
  // declined, where a successful expansion returns 1.
  EXPECT_TRUE(run(ls, 0, 10, 0.00001, &rc).empty());
  EXPECT_EQ(rc, 0);  // the scaled shortest dash is below the threshold
  EXPECT_TRUE(run(ls, 0, 0.000001, 1, &rc).empty());
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(run(itvrLinestyleSolid(), 0, 10, 1, &rc).empty());
  EXPECT_EQ(rc, 0);
  // Setting the dashes accepts a negative length; it is the expansion that declines it. The
  // infinite length below is handled alike.
  TvrLinestyle* bad = make(u"bad", {2, -1});
  EXPECT_TRUE(run(bad, 0, 10, 1, &rc).empty());
  EXPECT_EQ(rc, 0);
  TvrLinestyle* nan = make(u"nan", {2, std::numeric_limits<double>::infinity()});
  run(nan, 0, 10, 1, &rc);
  EXPECT_EQ(rc, 0);
  // An adaptive span that does not fit.
  TvrLinestyle* wide = make(u"wide", {4, 4}, 0, 0, 1);
  // One period needs 4 + 4 = 8 units and the line has 5.
  run(wide, 0, 5, 1, &rc);
  EXPECT_EQ(rc, 0);
}

TEST_F(Dashes, ZeroLengthSegmentsKeepThePattern) {
  TvrLinestyle* ls = make(u"twoone", {2, 1});
  // The middle segment runs from 4 to 4. The dash from 3 to 5 is split at that vertex into two
  // pieces, but the empty segment uses up no pattern and adds no dash of its own.
  const float pts[12] = {0, 0, 0, 4, 0, 0, 4, 0, 0, 10, 0, 0};
  int32_t n = 0;
  ASSERT_EQ(itvrLinestyleExpandPolyline(pts, 4, nullptr, &attrs_, ls, 1, 0.0001, &starts_, &ends_, &n), 1);
  std::vector<Dash> got;
  for (int i = 0; i < n; ++i) got.push_back({starts_[3 * i], ends_[3 * i]});
  expect(got, {{0, 2}, {3, 4}, {4, 5}, {6, 8}, {9, 10}});
}

}  // namespace
