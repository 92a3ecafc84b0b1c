// Window backgrounds and the window accessors and settings, on memory
// windows (the software device draws them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// A plain global, because the counter is reached through a bare function pointer. It runs on from
// test to test, so a test that reads it sets it to 0 first.
int g_background_calls = 0;
TvrStatus count_background(TvrPad*, int16_t, int16_t) {
  ++g_background_calls;
  return TVR_OK;
}

// A started library, a screen of 1300 x 1000 pixels: 100 pixels a unit.
class WindowSettings : public LibraryTest {
 protected:
  // The library starts before the screen size is set, and both come before the first window, so
  // 0.01 units in the tests below is one pixel.
  void SetUp() override {
    LibraryTest::SetUp();
    itvrSetScreenSize(1300, 1000);
  }
  // Windows go first, while the library still runs. The screen size is then put back to its
  // default so that later tests do not inherit the 1300 x 1000 screen.
  void TearDown() override {
    for (TvrWindow* w : windows_) TvrWindowDelete(w);
    itvrSetScreenSize(TVR_SCREEN_DEFAULT_WIDTH, TVR_SCREEN_DEFAULT_HEIGHT);
    LibraryTest::TearDown();
  }
  // Makes a memory window that the fixture owns: tests use the pointer but must not delete it. A
  // failed creation is recorded as a test failure and returns null.
  TvrWindow* window(double w, double h) {
    TvrWindow* out = nullptr;
    EXPECT_EQ(TvrMemWindowCreate(&out, w, h, 0), TVR_OK);
    if (out) {
      windows_.push_back(out);
      // Installed after the creation, so background calls made while the window was being built
      // are not counted.
      out->stack[0]->ops.set_clear_color = count_background;
    }
    return out;
  }
  std::vector<TvrWindow*> windows_;
};

TEST_F(WindowSettings, GradientRowsAndColours) {
  TvrWindow* w = window(0.01, 0.02);  // one pixel wide, two high
  ASSERT_EQ(w->matrices.width, 1);
  ASSERT_EQ(w->matrices.height, 2);
  EXPECT_NE(static_cast<TvrImage*>(w->background_image)->image, nullptr)
      << "the first push builds the gradient";
  const double white[3] = {1, 1, 1}, black[3] = {0, 0, 0};
  ASSERT_EQ(TvrWindowSetBackgroundGradient(w, white, black), TVR_OK);
  auto* image = static_cast<TvrImage*>(w->background_image);
  ASSERT_NE(image->image, nullptr);
  // With two rows the blend moves by half a step: row 0 is pure black, and row 1 is halfway, 0.5 *
  // 255 = 127.5, cut down to 127 = 0x7F. White itself is not reached.
  EXPECT_EQ(image->image[0], 0x000000u) << "row 0 is the bottom, the second colour";
  EXPECT_EQ(image->image[1], 0x7F7F7Fu);

  const double red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
  ASSERT_EQ(TvrWindowSetBackgroundGradient(w, red, blue), TVR_OK);
  // Each channel is the middle of the two gradient ends, cut down: red (255 + 0) / 2 gives 0x7F,
  // green 0, blue 0x7F.
  EXPECT_EQ(itvrWindowGetXorColor(w), 0x7F007Fu);
  const double pixel[2] = {0, 1};
  // Row 1 of 2 is again the halfway blend, but here 127.5 comes out as 0x80, not as the 0x7F of
  // the built image. The word also carries 0x7F in its top byte, so it must not be compared with
  // plain 0RGB colours.
  EXPECT_EQ(itvrWindowGetGradientRowColor(w, pixel), 0x7F800080u);

  // A colour set while the gradient shows is stored, not painted.
  g_background_calls = 0;
  // The stored channels are rounded: 0.5 * 255 = 127.5 becomes 128 = 0x80.
  ASSERT_EQ(TvrWindowSetBackgroundColor(w, 1.0, 0.5, 0.0), TVR_OK);
  EXPECT_EQ(w->background_color, 0xFF8000u);
  EXPECT_EQ(g_background_calls, 0);
  ASSERT_EQ(TvrWindowSetBackgroundType(w, TVR_BACKGROUND_SOLID), TVR_OK);
  // Switching to the solid kind is what hands the stored colour to the activity, in a single call.
  EXPECT_EQ(g_background_calls, 1);
  EXPECT_EQ(itvrWindowGetGradientRowColor(w, pixel), TVR_BACKGROUND_NOT_GRADIENT);
  EXPECT_EQ(itvrWindowGetXorColor(w), 0xFF8000u);
  EXPECT_EQ(TvrWindowSetBackgroundColor(w, -1.0, 2.0, NAN), TVR_OK);
  EXPECT_EQ(w->background_color, 0x00FF00u) << "channels clamped, no number as 0";
  double r = 0, g = 0, b = 0;
  // One missing output is enough to refuse the whole call.
  EXPECT_EQ(TvrWindowGetBackgroundColor(w, &r, &g, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrWindowGetBackgroundColor(w, &r, &g, &b), TVR_OK);
  // The value read back is the clamped one: green was set as 2.0 and returns as 1.0.
  EXPECT_EQ(g, 1.0);
}

TEST_F(WindowSettings, ImageBackgrounds) {
  TvrWindow* w = window(0.04, 0.02);  // 4 x 2 pixels
  // The two refusals differ: a known kind that lacks its image gives TVR_FAILED, an unknown kind
  // gives TVR_INVALID. The first leaves the old kind in place.
  EXPECT_EQ(TvrWindowSetBackgroundType(w, TVR_BACKGROUND_STRETCHED), TVR_FAILED);
  EXPECT_EQ(w->background_kind, TVR_BACKGROUND_GRADIENT) << "no image yet";
  EXPECT_EQ(TvrWindowSetBackgroundType(w, 7), TVR_INVALID);
  TvrImage* picture = nullptr;
  ASSERT_EQ(TvrImageCreate(&picture), TVR_OK);
  // One red and one blue pixel side by side, to be stretched over 4 x 2 pixels.
  const uint32_t pixels[2] = {0xFF0000u, 0x0000FFu};
  ASSERT_EQ(TvrImageSetData(picture, TVR_PIXEL_0RGB, 2, 1, pixels), TVR_OK);
  ASSERT_EQ(TvrWindowSetBackgroundImage(w, picture), TVR_OK);
  ASSERT_EQ(TvrWindowSetBackgroundType(w, TVR_BACKGROUND_STRETCHED), TVR_OK);
  auto* built = static_cast<TvrImage*>(w->background_image);
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    // Rows lie one after another, 4 pixels each. The outer columns must show the pure colours of
    // the picture; the two between them are not checked.
    EXPECT_EQ(built->image[r * 4 + 0], 0xFF0000u);
    EXPECT_EQ(built->image[r * 4 + 3], 0x0000FFu);
  }
  EXPECT_EQ(TvrWindowSetBackgroundImage(w, nullptr), TVR_FAILED) << "the image kind needs it";
  EXPECT_NE(w->background_texture, nullptr);
  TvrImage* copy = nullptr;
  ASSERT_EQ(TvrImageCreate(&copy), TVR_OK);
  // The getter fills an image that the caller has created. Its width is 2, so it receives the
  // picture as it was set and not the 4 pixel wide stretched result.
  EXPECT_EQ(TvrWindowGetBackgroundImage(w, copy), TVR_OK);
  EXPECT_EQ(copy->width, 2);
  TvrImageDelete(copy);
  TvrImageDelete(picture);

  // 7 is neither on nor off, so reading 0 afterwards proves that the call wrote the output.
  int16_t enabled = 7;
  double gr = 0, gg = 0, gb = 0;
  EXPECT_EQ(TvrWindowGetGamma(w, &gr, &gg, &gb, &enabled), TVR_OK);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(TvrWindowGetGamma(nullptr, &gr, &gg, &gb, nullptr), TVR_NULL_OUTPUT);
}

TEST_F(WindowSettings, SpaceCullingLevels) {
  TvrWindow* w = window(1.0, 0.8);
  // In these rows each byte is the matching one of the first three levels plus a part that depends
  // on the fourth. Levels {1, 2, 0, 3} add 8 to each: 8 + 1, 8 + 2, 8 + 0. Levels {3, 3, 3, 1} add
  // 12, 4 and 4. The two entry numbers are the inclusive range of table entries that the space
  // kind writes.
  struct Case {
    int32_t space;
    int32_t levels[4];
    uint8_t bytes[3];
    int first_entry, last_entry;
  } const kCases[] = {
      {TVR_SPACE_WINDOW, {3, 3, 3, 1}, {15, 7, 7}, 1, 6},
      {TVR_SPACE_WINDOW, {0, 0, 0, 0}, {0, 0, 0}, 1, 6},
      {TVR_SPACE_SCENE, {1, 2, 0, 3}, {11, 10, 8}, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.space);
    // The filler matches none of the expected bytes, so an entry that the setter leaves alone is
    // told apart from one it writes, even when zeros are expected.
    for (auto& e : w->space_culling) std::memset(e, 0x55, 3);
    ASSERT_EQ(TvrWindowSetSpaceCulling(w, c.space, 1, 0, c.levels[0], c.levels[1], c.levels[2],
                                       c.levels[3]),
              TVR_OK);
    for (int k = 0; k < TVR_SPACE_KINDS; ++k) {
      bool set = k >= c.first_entry && k <= c.last_entry;
      // Compares in both directions: entries inside the range must hold the bytes, entries outside
      // must not.
      EXPECT_EQ(std::memcmp(w->space_culling[k], c.bytes, 3) == 0, set) << k;
    }
    // Both flags start at the opposite of the expected answer, so a getter that writes nothing
    // fails the test.
    int16_t first = 0, second = 1;
    int32_t l[4] = {};
    ASSERT_EQ(TvrWindowGetSpaceCulling(w, c.space, &first, &second, &l[0], &l[1], &l[2], &l[3]),
              TVR_OK);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(std::vector<int32_t>(l, l + 4), std::vector<int32_t>(c.levels, c.levels + 4));
  }
  EXPECT_EQ(TvrWindowSetSpaceCulling(w, 70, 0, 0, 4, 0, 0, 0), TVR_INVALID);
}

TEST_F(WindowSettings, SettingsAnswerTheirStatuses) {
  TvrWindow* w = window(1.0, 0.8);
  const int32_t revision = w->hdr.change_count;
  // The rows run in order on one window, so a row may rely on what came before: no document has
  // been set and no batch begun when those rows run. At 100 pixels a unit, 1.004 is 100.4 pixels
  // and stays at 100, while 0.004 is 0.4 of a pixel and is refused.
  struct Case {
    const char* name;
    TvrStatus (*call)(TvrWindow*);
    TvrStatus status;
  } const kCases[] = {
      {"extent kept", [](TvrWindow* x) { return TvrWindowSetExtent(x, kTvrKeepExtent, kTvrKeepExtent); }, TVR_OK},
      {"within half a pixel", [](TvrWindow* x) { return TvrWindowSetExtent(x, 1.004, 0.8); }, TVR_OK},
      {"below a pixel", [](TvrWindow* x) { return TvrWindowSetExtent(x, 0.004, 0.8); }, TVR_INVALID},
      {"resize kept", [](TvrWindow* x) { return TvrWindowResize(x, kTvrKeepExtent, kTvrKeepExtent); }, TVR_OK},
      {"fps 31", [](TvrWindow* x) { return TvrWindowSetRealTimeFps(x, 31, 0); }, TVR_INVALID},
      {"fps -1", [](TvrWindow* x) { return TvrWindowSetRealTimeFps(x, -1, 0); }, TVR_INVALID},
      {"select mode 4", [](TvrWindow* x) { return TvrWindowSetSelectMode(x, 4); }, TVR_INVALID},
      {"select mode 3", [](TvrWindow* x) { return TvrWindowSetSelectMode(x, 3); }, TVR_OK},
      {"select mode out null", [](TvrWindow* x) { return TvrWindowGetSelectMode(x, nullptr); }, TVR_INVALID},
      {"null name", [](TvrWindow* x) { return TvrWindowSetName(x, nullptr); }, TVR_INVALID},
      {"device info 22",
       [](TvrWindow* x) {
         int32_t v;
         return TvrWindowGetDeviceInfo(x, 22, &v);
       },
       TVR_INVALID},
      {"end batch without one", [](TvrWindow* x) { return TvrWindowEndDrawBatch(x); }, TVR_FAILED},
      {"document not a document",
       [](TvrWindow* x) { return TvrWindowSetDocument(x, reinterpret_cast<TvrDocument*>(x)); },
       TVR_INVALID},
      {"no document",
       [](TvrWindow* x) {
         TvrDocument* d;
         return TvrWindowGetDocument(x, &d);
       },
       TVR_NOT_FOUND},
      {"invalid viewport",
       [](TvrWindow* x) {
         // Every member is zero, the scale included, so the mapping could not be inverted.
         TvrViewMap m{0.0, 0, 0, 0};
         return TvrWindowSetViewport(x, &m);
       },
       TVR_INVALID},
      {"not a window", [](TvrWindow*) { return TvrWindowSetLineSmooth(nullptr, 1); }, TVR_FAILED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(w), c.status);
  }
  EXPECT_GT(w->hdr.change_count, revision) << "setters count even their refusals";
  EXPECT_EQ(w->matrices.width, 100) << "nothing resized";
  // 79 characters is the longest name taken; 80 is refused.
  std::u16string long_name(80, u'a');
  EXPECT_EQ(TvrWindowSetName(w, reinterpret_cast<const wchar16*>(long_name.c_str())), TVR_INVALID);
  long_name.resize(79);
  EXPECT_EQ(TvrWindowSetName(w, reinterpret_cast<const wchar16*>(long_name.c_str())), TVR_OK);
  TvrWindow* found = nullptr;
  EXPECT_EQ(TvrWindowFind(reinterpret_cast<const wchar16*>(long_name.c_str()), &found), TVR_OK);
  EXPECT_EQ(found, w);
  EXPECT_EQ(TvrWindowFind(u"other", &found), TVR_NOT_FOUND);

  // Real time: 0 fps and a changed mode reset the adaptive state.
  w->lod_scale = w->reject_scale = 2.0;
  // The scales were moved to 2.0 above, so the values below show a real reset: one returns to its
  // setting, the other to 5.0.
  ASSERT_EQ(TvrWindowSetRealTimeFps(w, 0, 1), TVR_OK);
  EXPECT_EQ(w->lod_scale, w->lod_scale_setting);
  EXPECT_EQ(w->reject_scale, 5.0);
  ASSERT_EQ(TvrWindowSetRealTimeMode(w, 1), TVR_OK);
  // Moved away again by hand; a second reset by the repeated mode would show here.
  w->lod_scale = 2.0;
  ASSERT_EQ(TvrWindowSetRealTimeMode(w, 1), TVR_OK);
  EXPECT_EQ(w->lod_scale, 2.0) << "the same mode changes nothing";
  ASSERT_EQ(TvrWindowSetLodScale(w, 3.0), TVR_OK);
  EXPECT_EQ(w->lod_scale, 2.0) << "real time keeps the current scale";

  TvrDocument* doc = nullptr;
  int32_t count = 0;
  ASSERT_EQ(TvrDocumentCreate(u"page", &doc), TVR_OK);
  ASSERT_EQ(TvrWindowSetDocument(w, doc), TVR_OK);
  // Read after the first set, when the window already has the document; setting the same one again
  // must not add a use.
  const int32_t uses = doc->hdr.ref_count;
  ASSERT_EQ(TvrWindowSetDocument(w, doc), TVR_OK);
  EXPECT_EQ(doc->hdr.ref_count, uses);

  // View references under a rectangle: the far one is left out.
  TvrView* view = nullptr;
  ASSERT_EQ(TvrViewCreate(u"front", &view), TVR_OK);
  TvrViewref* near_ref = nullptr;
  TvrViewref* far_ref = nullptr;
  // One view placed twice gives two references with their own viewports, so moving one leaves the
  // other under the probe.
  ASSERT_EQ(TvrDocumentAddView(doc, view, &near_ref), TVR_OK);
  ASSERT_EQ(TvrDocumentAddView(doc, view, &far_ref), TVR_OK);
  far_ref->viewport.x_offset = 1000.0;
  // The window reaches from -0.5 to 0.5 across and from -0.4 to 0.4 up, so the first rectangle
  // lies around its centre and the second wholly outside.
  const double probe[4] = {-0.1, -0.1, 0.1, 0.1}, away[4] = {5, 5, 6, 6};
  TvrArray refs = nullptr;
  ASSERT_EQ(TvrWindowGetViewrefsInRect(w, probe, &count, &refs), TVR_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(refs[0], near_ref);
  EXPECT_EQ(TvrWindowGetViewrefsInRect(w, away, &count, &refs), TVR_FAILED) << "outside the window";
  EXPECT_EQ(TvrWindowGetViewrefsInRect(w, nullptr, &count, &refs), TVR_NULL_OUTPUT);
  TvrArrayFree(&refs);

  EXPECT_EQ(TvrWindowBeginDrawBatch(w), TVR_OK);
  // Batches do not nest. The refused call leaves the open batch as it was, so a single end closes
  // it.
  EXPECT_EQ(TvrWindowBeginDrawBatch(w), TVR_FAILED);
  EXPECT_EQ(TvrWindowEndDrawBatch(w), TVR_OK);
  EXPECT_EQ(w->current->current_block, nullptr);

  double m[16];
  ASSERT_EQ(TvrWindowGetPixelMatrix(w, m), TVR_OK);
  // Depth passes through unchanged while x is scaled by 100 pixels a unit.
  EXPECT_EQ(m[10], 1.0);
  EXPECT_EQ(m[14], 0.0);
  EXPECT_DOUBLE_EQ(m[0], 100.0);
  int16_t enabled = 0;
  EXPECT_EQ(TvrWindowGetOutputEnabled(w, &enabled), TVR_OK);
  EXPECT_EQ(enabled, 1);
  TvrArray stack = nullptr;
  ASSERT_EQ(TvrWindowGetActivityStack(w, &count, &stack), TVR_OK);
  EXPECT_EQ(count, 1);
  // The array is the caller's to free, but its elements are the window's own activities.
  EXPECT_EQ(stack[0], w->stack[0]);
  TvrArrayFree(&stack);
}

}  // namespace
