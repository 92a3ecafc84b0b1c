// Trail lines written from window events and replayed into the same
// callbacks, and the window point mapping they carry.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "basictk/bind/vyk_bind.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// Checks that window events written as text lines come back as the same callback calls. A writer
// turns an event into a line naming its callback and window, and the sink keeps the line in
// g_lines. StTrailProcessLine looks up the two names, decodes the values and calls the callback,
// which stores what it got in g_got. Mouse lines can also carry nine integers of the window's
// pixel mapping, from which a replay turns a pixel back into window coordinates. Both globals
// outlive a test, so SetUp clears them.
std::vector<std::u16string> g_lines;
void sink(const wchar16* line) { g_lines.emplace_back(line); }

// What the callbacks received.
struct Received {
  // Counted rather than flagged, so a test can tell one call from two as well as from none.
  int calls = 0;
  TvrCallback* cb = nullptr;
  double x = 0, y = 0;
  // Their meaning depends on the callback: flags and state for the mouse, the two key words, or
  // the three integers around the six reals.
  uint32_t w1 = 0, w2 = 0, w3 = 0;
  uint16_t key = 0;
  double six[6] = {};
  std::u16string text;
  int32_t value = 0;
  double real = 0;
};
// Global because the callbacks are plain functions given no data pointer. A callback writes only
// its own fields, so the others keep their values until a test resets the record.
Received g_got;

int on_mouse(TvrWindow*, const double* p, uint32_t flags, int32_t state, TvrCallback* cb) {
  ++g_got.calls, g_got.cb = cb, g_got.x = p[0], g_got.y = p[1], g_got.w1 = flags;
  g_got.w2 = static_cast<uint32_t>(state);
  return 0;
}
int on_key(TvrWindow*, uint16_t key, uint32_t a, uint32_t b, TvrCallback* cb) {
  ++g_got.calls, g_got.cb = cb, g_got.key = key, g_got.w1 = a, g_got.w2 = b;
  return 0;
}
int on_3d(TvrWindow*, uint32_t first, const double* six, uint32_t second, int32_t third,
          TvrCallback* cb) {
  ++g_got.calls, g_got.cb = cb, g_got.w1 = first, g_got.w2 = second;
  g_got.w3 = static_cast<uint32_t>(third);
  // Copies the six values, since the array belongs to the caller.
  for (int k = 0; k < 6; ++k) g_got.six[k] = six[k];
  return 0;
}
int on_generic(TvrWindow*, const wchar16* text, int32_t value, double real, TvrCallback* cb) {
  ++g_got.calls, g_got.cb = cb, g_got.text = text, g_got.value = value, g_got.real = real;
  return 0;
}

template <typename F>
TvrCallbackFn generic(F fn) {
  // The kinds have different signatures but share one setter type, so the pointer passes through a
  // plain function type. The kind registered must match the function's real signature, because
  // calling it through another type is undefined.
  return reinterpret_cast<TvrCallbackFn>(reinterpret_cast<void (*)()>(fn));
}

// Fixes the screen size, makes the window "main" and routes lines to the sink. The window is 1.0 x
// 0.8 units, which is 100 x 80 pixels on this screen, and the pixel numbers in the tests rest on
// that.
class Trail : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    itvrSetScreenSize(1300, 1000);
    w_ = window(u"main", 1.0, 0.8);
    g_lines.clear();
    g_got = Received{};
    ASSERT_EQ(StTrailSetSink(sink), TVR_OK);
  }
  // The windows go before the callbacks, because their lists still hold the callback pointers. The
  // sink and the screen size are shared by the whole library, so they are put back for other
  // tests.
  void TearDown() override {
    StTrailSetSink(nullptr);
    for (TvrWindow* w : windows_) TvrWindowDelete(w);
    for (TvrCallback* cb : callbacks_) TvrCallbackDelete(cb);
    itvrSetScreenSize(TVR_SCREEN_DEFAULT_WIDTH, TVR_SCREEN_DEFAULT_HEIGHT);
    LibraryTest::TearDown();
  }
  TvrWindow* window(const char16_t* name, double x, double y) {
    TvrWindow* w = nullptr;
    EXPECT_EQ(TvrMemWindowCreate(&w, x, y, 0), TVR_OK);
    EXPECT_EQ(TvrWindowSetName(w, name), TVR_OK);
    windows_.push_back(w);
    return w;
  }
  // A named callback object of a kind in a window's list.
  TvrCallback* callback(TvrWindow* w, int32_t kind, const char16_t* name, TvrCallbackFn fn) {
    TvrCallback* cb = nullptr;
    EXPECT_EQ(TvrCallbackCreate(&cb, kind), TVR_OK);
    // A null name leaves the callback unnamed, which the writers are expected to refuse.
    if (name) {
      EXPECT_EQ(TvrCallbackSetName(cb, name), TVR_OK);
    }
    switch (kind) {
      case TVR_CB_WINDOW_EVENT: TvrCallbackSetEventFunction(cb, fn, nullptr); break;
      case TVR_CB_DEVICE: TvrCallbackSetDeviceFunction(cb, fn, nullptr); break;
      case TVR_CB_KIND2: TvrCallbackSetKind2Function(cb, fn, nullptr); break;
      default: TvrCallbackSetTimerFunction(cb, fn, nullptr); break;
    }
    // The list stores the pointer itself, and new entries go at the end, so callbacks of one kind
    // stay in the order they were made. Lookup by name depends on that order.
    xar_alloc_or_append(&w->callback_lists[itvrWindowCallbackListSlot(kind)], 1, sizeof(void*), 4,
                        &cb);
    callbacks_.push_back(cb);
    return cb;
  }
  TvrWindow* w_ = nullptr;
  std::vector<TvrWindow*> windows_;
  std::vector<TvrCallback*> callbacks_;
};

// The mouse point (0.25, -0.1) becomes pixel 50 + 25 = 75 across and 40 + 10 = 50 down from the
// top. Flags and states are written in hexadecimal, 0x21 as 21 and 0xab as ab, while the key code
// 65 is decimal.
TEST_F(Trail, EveryFormReplaysIntoTheSameCallback) {
  TvrCallback* mouse = callback(w_, TVR_CB_WINDOW_EVENT, u"spin", generic(on_mouse));
  TvrCallback* key = callback(w_, TVR_CB_KIND2, u"keys", generic(on_key));
  TvrCallback* dev = callback(w_, TVR_CB_DEVICE, u"ball", generic(on_3d));
  TvrCallback* tick = callback(w_, TVR_CB_TIME, u"tick", generic(on_generic));

  const double point[2] = {0.25, -0.1};
  ASSERT_EQ(itvrTrailWriteMouse(w_, mouse, point, 0x21, 0x4), TVR_OK);
  ASSERT_EQ(itvrTrailWriteKey(w_, key, 65, 0x1, 0xab), TVR_OK);
  const double six[6] = {0.5, -1.25, 2, 3.5, 0, -0.75};
  ASSERT_EQ(itvrTrailWrite3D(w_, dev, 3, six, 4, 5), TVR_OK);
  // The text holds quotes of its own, so the reader cannot end it at the first quote after the
  // opening one.
  ASSERT_EQ(itvrTrailWriteGeneric(w_, tick, u"say \"hi\" there", 7, 2.5), TVR_OK);
  ASSERT_EQ(g_lines.size(), 4u);
  EXPECT_EQ(g_lines[0], u">M spin main 75 50 21 4 100 0 0 80 1300 0 0 1000 13\n");
  EXPECT_EQ(g_lines[1], u">K keys main 65 1 ab\n");

  for (size_t i = 0; i < g_lines.size(); ++i) {
    SCOPED_TRACE(i);
    g_got = Received{};
    ASSERT_EQ(StTrailProcessLine(g_lines[i].c_str()), TVR_OK);
    EXPECT_EQ(g_got.calls, 1);
  }
  // The last replay was the generic line; check each kind's values.
  EXPECT_EQ(g_got.cb, tick);
  EXPECT_EQ(g_got.text, u"say \"hi\" there");
  EXPECT_EQ(g_got.value, 7);
  EXPECT_DOUBLE_EQ(g_got.real, 2.5);
  // The lines are replayed again out of order without a reset, since only the fields of the kind
  // just called are checked.
  ASSERT_EQ(StTrailProcessLine(g_lines[0].c_str()), TVR_OK);
  EXPECT_EQ(g_got.cb, mouse);
  EXPECT_DOUBLE_EQ(g_got.x, 0.25);
  EXPECT_DOUBLE_EQ(g_got.y, -0.1);
  EXPECT_EQ(g_got.w1, 0x21u);
  ASSERT_EQ(StTrailProcessLine(g_lines[2].c_str()), TVR_OK);
  EXPECT_EQ(g_got.cb, dev);
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(g_got.six[k], six[k]);
  EXPECT_EQ(g_got.w1, 3u);
  EXPECT_EQ(g_got.w3, 5u);
  ASSERT_EQ(StTrailProcessLine(g_lines[1].c_str()), TVR_OK);
  EXPECT_EQ(g_got.key, 65);
  EXPECT_EQ(g_got.w2, 0xabu);
}

// A point given as fractions is multiplied by the window's extent. When a recorded size follows,
// the point is in units instead and is scaled by the smaller of the width and height ratios: for
// "big" these are 3 and 2, so 0.25 becomes 0.5.
TEST_F(Trail, RealPointsFractionsAndRescaling) {
  TvrWindow* wide = window(u"wide", 2.0, 1.0);
  TvrWindow* tall = window(u"tall", 1.0, 2.0);
  TvrWindow* big = window(u"big", 3.0, 2.0);
  for (TvrWindow* w : {wide, tall, big}) callback(w, TVR_CB_WINDOW_EVENT, u"pt", generic(on_mouse));
  struct Case {
    const char16_t* line;
    double x, y;
  };
  const Case kCases[] = {
      {u">M pt wide 0.5 0.5 1 0\n", 1.0, 0.5},  // fractions of the extent
      {u">M pt wide 0.25 0.5 1 0 1 1\n", 0.25, 0.5},  // recorded 1 x 1: height ratio 1
      {u">M pt tall 0.25 0.5 1 0 1 1\n", 0.25, 0.5},  // width ratio 1
      {u">M pt big 0.25 0.5 1 0 1 1\n", 0.5, 1.0},    // height ratio 2
  };
  for (const Case& c : kCases) {
    // The shortest line has 23 characters, so taking 20 stays inside each of them.
    SCOPED_TRACE(std::string(c.line, c.line + 20));
    g_got = Received{};
    ASSERT_EQ(StTrailProcessLine(c.line), TVR_OK);
    EXPECT_DOUBLE_EQ(g_got.x, c.x);
    EXPECT_DOUBLE_EQ(g_got.y, c.y);
  }
}

// A line is checked in full before the callback is called, so even one whose names both match
// reaches nothing if a later field is bad.
TEST_F(Trail, MalformedLinesCallNothing) {
  callback(w_, TVR_CB_WINDOW_EVENT, u"spin", generic(on_mouse));
  callback(w_, TVR_CB_TIME, u"tick", generic(on_generic));
  // The start of this line is well formed; only its length is wrong, and that gives TVR_INVALID
  // instead of TVR_FAILED.
  std::u16string overlong = u">M spin main 0.5 0.5 1 0 " + std::u16string(300, u'7') + u"\n";
  struct Case {
    std::u16string line;
    TvrStatus status;
  };
  // In the zero divisor case the fifth and sixth mapping integers are both 1300, so their
  // difference, the screen width, is 0.
  const Case kCases[] = {
      {u"M spin main 0.5 0.5 1 0\n", TVR_FAILED},
      {u">X spin main 0.5 0.5 1 0\n", TVR_FAILED},
      {u">M spin main\n", TVR_FAILED},
      {u">M spin main 0.5 zz 1 0\n", TVR_FAILED},
      {u">M spin nowhere 0.5 0.5 1 0\n", TVR_FAILED},
      {u">M other main 0.5 0.5 1 0\n", TVR_FAILED},
      {u">M spin main 0.5 0.5 1 0 0 1\n", TVR_FAILED},  // recorded width 0
      {u">M spin main 75 50 21 4 100 0 0 80 1300 1300 0 1000 13\n", TVR_FAILED},  // zero divisor
      {u">G tick main no quotes 1 2\n", TVR_FAILED},
      {u">G tick main \"one quote 1 2\n", TVR_FAILED},
      {u">G tick main \"x\" one 2\n", TVR_FAILED},
      {u">K spin main 65 1 1\n", TVR_FAILED},  // no key callback
      {overlong, TVR_INVALID},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.begin() + std::min<size_t>(c.line.size(), 40)));
    g_got = Received{};
    EXPECT_EQ(StTrailProcessLine(c.line.c_str()), c.status);
    EXPECT_EQ(g_got.calls, 0);
  }
}

TEST_F(Trail, WritersBoundNamesAndChooseTheirTarget) {
  // The name has 45 characters and a line keeps the first 39.
  TvrWindow* named = window(u"w23456789012345678901234567890123456789012345", 1.0, 0.8);
  TvrCallback* first = callback(named, TVR_CB_WINDOW_EVENT, u"same", generic(on_mouse));
  // Shares its name with first, so a line written for this callback cannot say which of the two it
  // came from.
  TvrCallback* second = callback(named, TVR_CB_WINDOW_EVENT, u"same", generic(on_mouse));
  TvrCallback* unnamed = callback(w_, TVR_CB_WINDOW_EVENT, nullptr, generic(on_mouse));
  const double point[2] = {0, 0};
  ASSERT_EQ(itvrTrailWriteMouse(named, second, point, 0, 0), TVR_OK);
  ASSERT_EQ(g_lines.size(), 1u);
  // ">M same " takes 8 characters, the cut name 39 and the space after it 1, which makes 48.
  EXPECT_EQ(g_lines[0].substr(0, 48), u">M same w23456789012345678901234567890123456789 ");
  // Replayed by name: the first of the list is called, but the window's
  // name was cut, so no window matches.
  EXPECT_EQ(StTrailProcessLine(g_lines[0].c_str()), TVR_FAILED);
  ASSERT_EQ(TvrWindowSetName(named, u"short"), TVR_OK);
  ASSERT_EQ(StTrailProcessLine(u">M same short 0.5 0.5 0 0\n"), TVR_OK);
  EXPECT_EQ(g_got.cb, first);

  struct Case {
    const char* name;
    TvrCallback* cb;
    TvrStatus status;
  };
  // The last case passes a window where a callback belongs, and the writer reports the wrong
  // object type instead of using it.
  const Case kCases[] = {
      {"empty name", unnamed, TVR_INVALID},
      {"null callback", nullptr, TVR_FAILED},
      {"not a callback", reinterpret_cast<TvrCallback*>(w_), TVR_WRONG_TYPE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(itvrTrailWriteMouse(w_, c.cb, point, 0, 0), c.status);
  }
  EXPECT_EQ(itvrTrailWriteKey(w_, first, 1, 0, 0), TVR_INVALID) << "wrong kind";
  // Unlike a name, a text too long for a line is refused, not cut, so a replay never receives part
  // of it.
  std::u16string long_text(300, u'a');
  TvrCallback* tick = callback(w_, TVR_CB_TIME, u"tick", generic(on_generic));
  EXPECT_EQ(itvrTrailWriteGeneric(w_, tick, long_text.c_str(), 1, 1.0), TVR_INVALID);
  EXPECT_EQ(g_lines.size(), 1u) << "nothing written by the refusals";

  // The window's own trail function comes first; without it or a sink the
  // line is dropped.
  std::vector<std::u16string> own;
  // The lambda captures nothing, so it converts to a plain function pointer; the vector reaches it
  // through data.
  TvrWindowTrailLineFn fn = [](TvrWindow*, const wchar16* line, void* data) {
    static_cast<std::vector<std::u16string>*>(data)->emplace_back(line);
  };
  ASSERT_EQ(TvrWindowSetTrailCallback(w_, fn, &own), TVR_OK);
  EXPECT_EQ(itvrTrailEmitLine(w_, u">G x"), TVR_OK);
  EXPECT_EQ(own.size(), 1u);
  ASSERT_EQ(TvrWindowSetTrailCallback(w_, nullptr, nullptr), TVR_OK);
  ASSERT_EQ(StTrailSetSink(nullptr), TVR_OK);
  EXPECT_EQ(itvrTrailEmitLine(w_, u">G x"), TVR_FAILED);
  // Still only the first line: while the window had its own function, the sink was passed over.
  EXPECT_EQ(g_lines.size(), 1u);
  EXPECT_TRUE(vyk_is_bound("StTrailProcessLine"));
  // Without an encoder no mouse line is formatted.
  ASSERT_EQ(TvrWindowSetTrailEncodeFunc(w_, nullptr), TVR_OK);
  TvrCallback* spin = callback(w_, TVR_CB_WINDOW_EVENT, u"spin", generic(on_mouse));
  EXPECT_EQ(itvrTrailWriteMouse(w_, spin, point, 0, 0), TVR_FAILED);
}

// The nine integers are four pairs and a number. The pair differences give the window's width and
// height and the screen's width and height in pixels, and the last one is the screen width in
// units, so 100 x 13 / 1300 = 1.0 recovers the extent.
TEST_F(Trail, WindowPointsThroughTheRecordedMapping) {
  int32_t pixel[2], m[9];
  const double centre[2] = {0, 0};
  ASSERT_EQ(itvrTrailEncodeWindowPoint(w_, centre, pixel, m), TVR_OK);
  EXPECT_EQ(pixel[0], 50);
  EXPECT_EQ(pixel[1], 40);
  const int32_t expected[9] = {100, 0, 0, 80, 1300, 0, 0, 1000, 13};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(m[k], expected[k]) << k;
  double back[2], ex = 0, ey = 0;
  ASSERT_EQ(itvrTrailDecodeWindowPoint(w_, back, pixel, m, &ex, &ey), TVR_OK);
  EXPECT_DOUBLE_EQ(back[0], 0.0);
  EXPECT_DOUBLE_EQ(back[1], 0.0);
  EXPECT_DOUBLE_EQ(ex, 1.0);
  EXPECT_DOUBLE_EQ(ey, 0.8);
  // Half a pixel rounds away from zero.
  const double half[2] = {0.005, 0.005};
  ASSERT_EQ(itvrTrailEncodeWindowPoint(w_, half, pixel, m), TVR_OK);
  // Across, 50 + 0.5 = 50.5 rounds to 51.
  EXPECT_EQ(pixel[0], 51);
  EXPECT_EQ(pixel[1], 40);  // 39.5 upwards from the top
  // Extreme integers from a line decode without overflowing.
  const int32_t lo = INT32_MIN, hi = INT32_MAX;
  // Each pair differs by 4294967295, which a 32-bit integer cannot hold, so the decoder has to
  // subtract in a wider type.
  const int32_t extreme[9] = {hi, lo, lo, hi, hi, lo, lo, hi, hi};
  const int32_t far_pixel[2] = {hi, lo};
  ASSERT_EQ(itvrTrailDecodeWindowPoint(w_, back, far_pixel, extreme, &ex, &ey), TVR_OK);
  EXPECT_TRUE(std::isfinite(back[0]) && std::isfinite(back[1]) && std::isfinite(ex));
  // Every divisor read from a line refuses zero.
  for (int k : {0, 2, 4, 6, 8}) {
    SCOPED_TRACE(k);
    int32_t bad[9];
    // Starts again from the good mapping, so exactly one divisor is zero at a time: making a pair
    // equal zeroes its difference, and the last integer is a divisor by itself.
    for (int i = 0; i < 9; ++i) bad[i] = expected[i];
    if (k == 8)
      bad[8] = 0;
    else
      bad[k] = bad[k + 1];
    EXPECT_EQ(itvrTrailDecodeWindowPoint(w_, back, pixel, bad, &ex, &ey), TVR_INVALID);
  }
}

}  // namespace
