// The software device's windows, buffers, clears and state entries.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "tvr/tvrtoolkit/device/tests/soft_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"

namespace {

// Checks the software device's window creation and release, its target binding with a shared depth
// buffer, both clears, state application, points, and its handling of a memory window made by the
// library. Most results are read straight from the colour and depth arrays that SoftDevice binds
// before each test. The bound target and depth buffer belong to the device as a whole rather than
// to one window, so each step in a test starts from what the step before left there.
// SoftExportClear adds matrices and viewports, because its clear works out the rectangle from
// them.
std::string status_message() {
  char buffer[TVR_STATUS_MESSAGE_SIZE];
  tvrGetStatusMessage(buffer, sizeof buffer);
  return buffer;
}

// An allocator that always fails, used to drive window creation into its out-of-memory path.
void* no_device_data(tvri_window*) { return nullptr; }

// Uses a window record of its own, so the fixture's driver_ keeps its light table for TearDown.
TEST_F(SoftDevice, GraphFnsMakeAndReleaseTheLightTable) {
  TvriGraphFns fns{};
  EXPECT_EQ(tvri_softshade_graph_fns(&fns), 1);
  tvri_window w{};
  w.graph_fns = fns;
  ASSERT_EQ(fns.create_window(&w, 3001, nullptr, 16), 0);
  auto* data = static_cast<tvri_soft_window_data*>(w.device_data);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->lights, nullptr);
  for (int i = 0; i < TVRI_SOFT_LIGHTS; ++i) {
    EXPECT_EQ(data->lights[i].kind, TVRI_LIGHT_AMBIENT);  // zero-filled: ambient, off, black
    EXPECT_EQ(data->lights[i].on, 0);
  }
  EXPECT_EQ(fns.destroy_window(&w), 0);
  EXPECT_EQ(w.device_data, nullptr);
  // The first release set device_data to null, so a second one finds nothing to free and returns
  // -1.
  EXPECT_EQ(fns.destroy_window(&w), -1);

  // Extents: the upper ends of the window object's pixel bounds.
  window_->matrices.bounds[1] = 639;
  window_->matrices.bounds[3] = 479;
  // The extents are read through the owner, so it must be set before either call.
  w.owner = window_.get();
  TvriExtent e{};
  fns.get_x_extent(&w, &e);
  EXPECT_EQ(e.a, 639.0);
  fns.get_y_extent(&w, &e);
  EXPECT_EQ(e.b, 479.0);

  // Only w's copy of the function table is changed; fns and the fixture's window keep the working
  // allocator.
  w.graph_fns.alloc_device_data = no_device_data;
  EXPECT_EQ(tvri_softshade_create_window(&w, 3001, nullptr, 16), TVR_FAILED);
  EXPECT_EQ(tvrGetStatus(), TVR_FAILED_WITH_MESSAGE);
  EXPECT_EQ(status_message(),
            "Failed to allocate memory for new window in tvri_softshade_create_window.");
  // The status outlasts the call that set it, so the expected failure is cleared before the test
  // ends.
  tvrSetStatus(TVR_OK, nullptr);
}

// One depth array serves every bound target and is enlarged only when a target needs more: 32 x 24
// = 768 entries grow to 400 x 300 = 120000, and the 200 x 100 image then fits without a change.
TEST_F(SoftDevice, DepthBufferGrowsAndIsShared) {
  TvrImage* big = nullptr;
  TvrImage* small = nullptr;
  ASSERT_EQ(TvrImageCreate(&big), TVR_OK);
  ASSERT_EQ(TvrImageCreate(&small), TVR_OK);
  ASSERT_EQ(TvrImageSetData(big, 0, 400, 300, nullptr), TVR_OK);
  ASSERT_EQ(TvrImageSetData(small, 0, 200, 100, nullptr), TVR_OK);
  depth(3, 2) = 77;
  pad_->fb.buffer = big;
  ASSERT_EQ(tvri_soft_bind_device_window(pad()), TVR_OK);
  EXPECT_EQ(tvri_soft_target().depth_capacity, 120000);
  // Contents are kept by array index, not by pixel. Entry 2 x 32 + 3 = 67 was pixel (3, 2) of the
  // old target and is pixel (67, 0) in rows of 400.
  EXPECT_EQ(tvri_soft_target().depth[2 * kW + 3], 77u);  // contents kept
  pad_->fb.buffer = small;
  ASSERT_EQ(tvri_soft_bind_device_window(pad()), TVR_OK);
  EXPECT_EQ(tvri_soft_target().depth_capacity, 120000);
  EXPECT_EQ(tvri_soft_target().row_width, 200);
  EXPECT_EQ(tvri_soft_target().color, small->image);
  // A failed bind also drops the old colour pointer, so the target no longer refers to small when
  // it is deleted below.
  pad_->fb.buffer = nullptr;
  EXPECT_EQ(tvri_soft_bind_device_window(pad()), TVR_FAILED);
  EXPECT_EQ(tvri_soft_target().color, nullptr);
  // Nothing bound: the rasterisers and points draw nothing.
  const TvrRasterPoint v[3] = {rp(0, 0), rp(4, 0), rp(0, 4)};
  EXPECT_EQ(pad()->ops.raster_triangle(pad(), v, 0), TVR_OK);
  TvrImageDelete(big);
  TvrImageDelete(small);
}

// Bit 1 of the mask clears colour and bit 2 clears depth. The depth value is limited to 0..1 and
// scaled to the full 32-bit range: 0.5 x 4294967295 = 2147483647.5, cut to 2147483647.
TEST_F(SoftDevice, ClearsWriteDepthAndBackground) {
  const uint32_t kFar = 0xFFFFFFFFu;
  struct Case {
    const char* name;
    bool whole;
    uint32_t mask;
    double d;
    uint32_t in, out;  // depth inside the rectangle and outside it
  };
  const Case kCases[] = {
      {"whole to 0", true, 2, 0.0, 0, 0},
      {"whole to 1", true, 2, 1.0, kFar, kFar},
      {"whole to 0.5", true, 2, 0.5, 2147483647u, 2147483647u},
      {"whole below 0", true, 2, -3.0, 0, 0},
      {"part to 1", false, 2, 1.0, kFar, 5},
      {"part below 0", false, 2, -1.0, 0, 5},
      {"part above 1", false, 2, 9.0, kFar, 5},
      {"colour only", false, 1, 0.0, 5, 5},
  };
  window_->background_color = 0x00ABCDEF;
  const int32_t rect[4] = {2, 3, 10, 7};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fill(0, 5);
    window_->needs_clear = 1;
    EXPECT_EQ(tvri_softshade_clear_pixels(pad(), c.whole ? nullptr : rect, c.mask, c.d), TVR_OK);
    EXPECT_EQ(depth(5, 5), c.in);
    EXPECT_EQ(depth(20, 20), c.out);
    // Only a clear that includes depth takes back the window's request; the colour-only case
    // leaves it at 1.
    EXPECT_EQ(window_->needs_clear, (c.mask & 2) ? 0 : 1);
    EXPECT_EQ(color(5, 5), (c.mask & 1) ? 0x00ABCDEFu : 0u);
    EXPECT_EQ(color(20, 20), 0u);
  }
  struct Rect {
    const char* name;
    int32_t r[4];
    size_t cleared;
  };
  // Rectangles are left, bottom, right, top with both ends included. The first keeps columns 0 to
  // 3 over all 24 rows, so 96 pixels change.
  const Rect kRects[] = {
      {"reaching outside is clipped", {-5, -5, 3, 1000}, 4u * kH},
      {"nothing left", {40, 0, 50, 5}, 0},
      {"inverted", {5, 5, 2, 2}, 0},
  };
  for (const Rect& r : kRects) {
    SCOPED_TRACE(r.name);
    fill(0, 5);
    EXPECT_EQ(tvri_softshade_clear_pixels(pad(), r.r, 1, 0.0), TVR_OK);
    EXPECT_EQ(changed(0).size(), r.cleared);
  }
  SCOPED_TRACE("invisible window space");
  // An invisible window space makes the clear succeed without writing, so depth keeps the 5 from
  // fill although both mask bits are set.
  rs().window_space.visible = 0;
  fill(0, 5);
  EXPECT_EQ(pad()->ops.clear(pad(), nullptr, 3, 0.0), TVR_OK);
  EXPECT_EQ(depth(0, 0), 5u);
  EXPECT_EQ(color(0, 0), 0u);
}

// Transparency is a percentage mapped to levels 0 to 16. The step from level 0 to 1 lies between 5
// and 6, and values outside 0..100 take the nearest end.
TEST_F(SoftDevice, ApplyStateSetsTheStippleLevel) {
  struct Case {
    int32_t transparency, level;
  };
  const Case kCases[] = {{0, 0}, {5, 0}, {6, 1}, {50, 8}, {94, 15}, {100, 16}, {250, 16}, {-3, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.transparency);
    // Each case starts from -1, so a level left by the case before cannot pass for a new one.
    pad()->ops.reset_state(pad());
    EXPECT_EQ(tvri_soft_target().stipple_level, -1);
    rs().transparency = c.transparency;
    // Two groups are pending. Only 0x8000 is handled and cleared; 0x400 stays pending even after
    // the call that asks for it.
    rs().device_change_bits = 0x8000 | 0x400;
    pad()->ops.apply_state(pad(), 0x400);  // other groups are not applied
    EXPECT_EQ(tvri_soft_target().stipple_level, -1);
    pad()->ops.apply_state(pad(), 0x8000);
    EXPECT_EQ(tvri_soft_target().stipple_level, c.level);
    EXPECT_EQ(rs().device_change_bits, 0x400u);
  }
}

TEST_F(SoftDevice, PointsTruncateAndStayInside) {
  tvri_softshade_set_depth_test(pad(), 1);
  rs().device_color = 0x00FF8000;
  struct Case {
    float p[3];
    PixelSet want;
    uint32_t depth;
  };
  const Case kCases[] = {
      {{3.9f, 2.9f, 10.4f}, {{3, 2}}, 10},
      {{-0.5f, 1.0f, 0.0f}, {{0, 1}}, 0},  // truncation toward zero
      {{-1.5f, 1.0f, 0.0f}, {}, 0},
      {{100.0f, 1.0f, 0.0f}, {}, 0},
      {{1.0f, 1.0f, -50.0f}, {{1, 1}}, 0},  // depth clamped to 0
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.p[0]);
    // The far depth is restored for each case, so a depth written earlier cannot hide the next
    // point.
    fill(0, 0xFFFFFFFFu);
    EXPECT_EQ(pad()->ops.draw_points(pad(), 1, c.p), TVR_OK);
    EXPECT_EQ(changed(0), c.want);
    for (const auto& p : c.want) {
      EXPECT_EQ(color(p.first, p.second), 0xFF8000u);
      EXPECT_EQ(depth(p.first, p.second), c.depth);
    }
  }
  // A count of zero returns before the null array is read.
  EXPECT_EQ(pad()->ops.draw_points(pad(), 0, nullptr), TVR_OK);
  const float glyph_at[3] = {0, 0, 0};
  EXPECT_EQ(pad()->ops.draw_bitmaps(pad(), 1, nullptr, nullptr), TVR_OK);  // nothing to draw
  // SetUp cleared these bits so that drawing goes ahead; with this one set, the same kind of call
  // is refused.
  rs().stale_bits = 0x4;
  EXPECT_EQ(pad()->ops.draw_points(pad(), 1, glyph_at), TVR_NOT_SUPPORTED);
}

// The export clear maps the whole window through the activity's matrices:
// 100 pixels a unit, the origin at the centre.
class SoftExportClear : public SoftDevice {
 public:
  // The extent is 0.32 x 0.24 units, so at 100 pixels a unit the window covers exactly the 32 x 24
  // target. Viewports are ordered low x, high x, low y, high y, and both copies must agree.
  void SetUp() override {
    SoftDevice::SetUp();
    window_->matrices.extent[0] = kW / 100.0;
    window_->matrices.extent[1] = kH / 100.0;
    pad_->viewport.view_map = TvrViewMap{1.0, 0, 0.0, 0.0};
    scale(100.0);
    const double vp[4] = {0, double(kW), 0, double(kH)};
    memcpy(pad_->fb.viewport, vp, sizeof vp);
    memcpy(rs().window_space.viewport, vp, sizeof vp);
  }
  // Sets both matrices as inverses of each other, with the translation in row 3. At s = 100 a
  // model x of -0.16 maps to -16 + 16 = 0, and device 0 maps back to 0 - 0.16. Changing one matrix
  // alone would break the round trip.
  void scale(double s) {
    tvrM4x4Identity(&pad_->matrices.to_device);
    pad_->matrices.to_device.matrix[0][0] = pad_->matrices.to_device.matrix[1][1] = s;
    pad_->matrices.to_device.matrix[3][0] = kW / 2.0;
    pad_->matrices.to_device.matrix[3][1] = kH / 2.0;
    tvrM4x4ComputeData(&pad_->matrices.to_device);
    tvrM4x4Identity(&pad_->matrices.from_device);
    pad_->matrices.from_device.matrix[0][0] = pad_->matrices.from_device.matrix[1][1] = 1.0 / s;
    pad_->matrices.from_device.matrix[3][0] = -kW / 2.0 / s;
    pad_->matrices.from_device.matrix[3][1] = -kH / 2.0 / s;
    tvrM4x4ComputeData(&pad_->matrices.from_device);
  }
};

// The gradient moves by row / kH, so the last row stops short of the top colour: at 23 / 24 red is
// 255 x 23 / 24 = 244 (0xF4) and blue is 255 / 24 = 10 (0x0A), both cut down.
TEST_F(SoftExportClear, BackgroundKindsAndDepth) {
  window_->background_color = 0x00ABCDEF;
  window_->gradient_colors[0] = 0xFF0000;  // top
  window_->gradient_colors[1] = 0x0000FF;  // bottom
  struct Case {
    const char* name;
    int32_t kind;
    uint32_t bottom, top;  // rows 0 and kH - 1
  };
  const Case kCases[] = {
      {"solid: the colour word as stored", 0, 0x00ABCDEF, 0x00ABCDEF},
      {"gradient: bottom to top, 0x02 in the top byte", 1, 0x020000FF, 0x02F4000A},
      {"picture kind without a texture: solid", 2, 0x00ABCDEF, 0x00ABCDEF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    window_->background_kind = c.kind;
    fill(0, 5);
    EXPECT_EQ(itvrSoftDevwindowClearBuffers(pad(), nullptr, 3, 0.5), TVR_OK);
    EXPECT_EQ(color(0, 0), c.bottom);
    EXPECT_EQ(color(kW - 1, 0), c.bottom);
    EXPECT_EQ(color(7, kH - 1), c.top);
    EXPECT_EQ(depth(0, 0), 2147483647u);
    EXPECT_EQ(depth(kW - 1, kH - 1), 2147483647u);
  }
  EXPECT_EQ(itvrSoftDevwindowClearBuffers(pad(), nullptr, 1, 0.0), TVR_OK);
  EXPECT_EQ(depth(3, 3), 2147483647u);  // colour only; needs-clear untouched
  const double rect[4] = {0, 0, 1, 1};
  // This clear takes the whole window only; a rectangle is refused instead of being widened.
  EXPECT_EQ(itvrSoftDevwindowClearBuffers(pad(), rect, 3, 0.0), TVR_NOT_SUPPORTED);
  rs().window_space.visible = 0;
  fill(0, 5);
  EXPECT_EQ(itvrSoftDevwindowClearBuffers(pad(), nullptr, 3, 0.0), TVR_OK);
  EXPECT_EQ(changed(0), PixelSet{});
}

TEST_F(SoftExportClear, AWiderRectangleIsReportedAndClippedToTheRow) {
  scale(200.0);  // the window now spans 64 pixels of a 32-pixel row
  // The viewport is widened with the scale, so the limit that remains is the 32-pixel row of the
  // target.
  pad_->fb.viewport[1] = 2.0 * kW;
  window_->background_color = 0x00FFFFFF;
  window_->redraw_set = 1;  // depth follows the colour rectangle
  fill(0, 5);
  EXPECT_EQ(itvrSoftDevwindowClearBuffers(pad(), nullptr, 3, 1.0), TVR_OK);
  // Device x from -16 to 48 and y from -12 to 36: every pixel of the target.
  EXPECT_EQ(changed(0).size(), static_cast<size_t>(kW * kH));
  EXPECT_EQ(depth(kW - 1, kH - 1), 0xFFFFFFFFu);
}

// A memory window of the library as the software device sees it.
TEST_F(SoftDevice, LimitsBuffersAndColourBufferOfARealWindow) {
  // At this screen size a unit is 100 pixels, so the 0.64 x 0.48 window below needs a 64 x 48
  // image.
  itvrSetScreenSize(1300, 1000);
  TvrWindow* w = nullptr;
  ASSERT_EQ(TvrMemWindowCreate(&w, 0.64, 0.48, 0), TVR_OK);
  ASSERT_NE(w->driver_window, nullptr);
  TvrPad pad{};
  pad.window = w;
  ASSERT_EQ(itvrSoftshadeInitActivityFunctions(&pad), TVR_OK);
  ASSERT_EQ(pad.ops.init_limits(&pad), TVR_OK);
  EXPECT_EQ(pad.caps.depth_mask, 0xFFFFFFFFu);
  EXPECT_EQ(pad.caps.words[1], 2);   // clip-plane level
  EXPECT_EQ(pad.caps.words[5], 1);   // linear fog only
  EXPECT_EQ(pad.caps.words[11], 8);  // lights
  EXPECT_EQ(pad.caps.applied_groups, 0x8000u);
  EXPECT_EQ(pad.caps.depth_words[0], 4294u);

  ASSERT_EQ(tvri_soft_ensure_window_image(w), TVR_OK);
  auto* image = static_cast<TvrImage*>(w->driver_window->image);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 64);
  EXPECT_EQ(image->height, 48);
  EXPECT_EQ(w->driver_window->block[1], 63);
  EXPECT_EQ(w->driver_window->block[3], 47);
  // The depth array never shrinks and may already be larger, so only a lower limit of 3072 can be
  // checked.
  EXPECT_GE(tvri_soft_target().depth_capacity, 64 * 48);
  // Keeping the raw pixel pointer shows that the second call does not allocate again.
  uint32_t* pixels = image->image;
  ASSERT_EQ(tvri_soft_ensure_window_image(w), TVR_OK);  // the right size: kept
  EXPECT_EQ(image->image, pixels);

  ASSERT_EQ(pad.ops.init_buffers(&pad), TVR_OK);
  EXPECT_EQ(pad.fb.buffer, image);
  EXPECT_EQ(pad.fb.buffer_level, 2);
  EXPECT_EQ(pad.fb.double_buffer_level, 2);
  EXPECT_EQ(pad.fb.stereo_level, 0);
  // An empty range, lowest above highest: the first change recorded by minimum and maximum
  // replaces both ends.
  EXPECT_EQ(pad.fb.changed[0], INT_MAX);
  EXPECT_EQ(pad.fb.changed[1], INT_MIN);
  ASSERT_EQ(tvri_soft_bind_device_window(&pad), TVR_OK);
  EXPECT_EQ(tvri_soft_target().row_width, 64);

  const int32_t bad[4] = {-1, 0, 3, 3};
  // The codes differ, 26 for a rectangle that starts at -1 and 100 for a window on the null
  // device, so a caller can tell the causes apart.
  EXPECT_EQ(tvri_window_write_image(tvriRef(w->driver_window), image, 0, 0, bad), 26);
  // A memory window draws on the null device: nothing to write into.
  EXPECT_EQ(tvri_window_write_image(w->driver_window->id, image, 0, 0, nullptr), 100);
  EXPECT_EQ(TvrWindowDelete(w), TVR_OK);
}

}  // namespace
