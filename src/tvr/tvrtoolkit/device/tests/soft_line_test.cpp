// The software line rasteriser and the polyline entry.
#include <gtest/gtest.h>

#include <vector>

#include "tvr/tvrtoolkit/device/tests/soft_test_util.h"

namespace {

// Draws segments into a small software target through the pad's raster_line and draw_polyline
// entries and compares the pixels read back with hand-worked ones. Each case refills colour and
// depth first, so nothing carries over from the case before. The raster_line tests fix which
// pixels light up, how depth and colour run between the ends, and which state is ignored. The
// polyline tests build on those rules, as a polyline is checked by probing its segments.
TEST_F(SoftDevice, BresenhamLinesLightTheRulePixels) {
  struct Case {
    const char* name;
    int32_t x0, y0, x1, y1;
    PixelSet want;
  };
  // Ties stay on the lower coordinate in either drawing direction: from (0, 0) to (4, 1) the line
  // is at exactly y = 0.5 at x = 2, and row 0 is lit.
  const Case kCases[] = {
      {"x-major, error 0 does not step", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
      {"the same drawn backwards", 4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
      {"rising diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"rising diagonal backwards", 3, 3, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"falling diagonal", 3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      {"falling diagonal backwards", 0, 3, 3, 0, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      {"y-major", 1, 0, 2, 4, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
      {"vertical", 2, 5, 2, 1, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}},
      {"horizontal", 6, 7, 3, 7, {{3, 7}, {4, 7}, {5, 7}, {6, 7}}},
      {"equal ends", 5, 5, 5, 5, {{5, 5}}},
      {"an end outside the target", 5, 5, 40, 5, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fill(0, 0xFFFFFFFFu);
    const TvrRasterPoint a = rp(c.x0, c.y0), b = rp(c.x1, c.y1);
    // A segment with an end outside the target is dropped whole, not clipped, yet still returns
    // TVR_OK.
    EXPECT_EQ(pad()->ops.raster_line(pad(), &a, &b), TVR_OK);
    EXPECT_EQ(changed(0), c.want);
  }
}

TEST_F(SoftDevice, LineDepthAndColourAlongTheSegment) {
  tvri_softshade_set_depth_test(pad(), 1);
  struct Case {
    const char* name;
    TvrRasterPoint a, b;
    int32_t x;  // probe on row 0
    uint32_t want_color, want_depth;
  };
  // At x = 2 of 0 to 4 the first case is half way: depth 200, red and blue at 0x80 each. When both
  // ends fall on one pixel, the smaller depth wins.
  const Case kCases[] = {
      {"interpolated", rp(0, 0, 0, 1, 0, 0), rp(4, 0, 400, 0, 0, 1), 2, 0x800080, 200},
      {"within 0.5: the first end's depth", rp(4, 0, 10.4, 1, 1, 1), rp(0, 0, 10.8, 1, 1, 1), 0,
       0xFFFFFF, 10},
      {"one pixel, nearer first end", rp(3, 0, 10, 1, 0, 0), rp(3, 0, 20, 0, 0, 1), 3, 0xFF0000, 10},
      {"one pixel, nearer second end", rp(3, 0, 20, 1, 0, 0), rp(3, 0, 10, 0, 0, 1), 3, 0x0000FF, 10},
      {"one pixel, equal depths: the second", rp(3, 0, 10, 1, 0, 0), rp(3, 0, 10, 0, 0, 1), 3,
       0x0000FF, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fill(0, 0xFFFFFFFFu);
    pad()->ops.raster_line(pad(), &c.a, &c.b);
    EXPECT_EQ(color(c.x, 0), c.want_color);
    EXPECT_EQ(depth(c.x, 0), c.want_depth);
  }
  // Behind the stored depth nothing is written.
  fill(0, 5);
  // Depth 10 is farther than the stored 5, and the depth test is still on from the start of the
  // test.
  const TvrRasterPoint a = rp(0, 1, 10), b = rp(4, 1, 10);
  pad()->ops.raster_line(pad(), &a, &b);
  EXPECT_EQ(changed(0), PixelSet{});
}

TEST_F(SoftDevice, LinesIgnoreStippleBlendAndColourMask) {
  fill(0, 7);
  tvri_soft_target().stipple_level = 16;
  rs().blend_mode = 1;
  tvri_softshade_set_color_mask(pad(), 1);
  // Depth 1000 lies behind the stored 7, so these ten pixels also show that no depth test is made.
  const TvrRasterPoint a = rp(0, 2, 1000), b = rp(9, 2, 1000);
  pad()->ops.raster_line(pad(), &a, &b);
  EXPECT_EQ(changed(0).size(), 10u);
  EXPECT_EQ(depth(4, 2), 7u);  // depth test off: the depth buffer is untouched
}

TEST_F(SoftDevice, PolylineColourModes) {
  const uint32_t F = 0xFF0000, A = 0x00FF00, B = 0x0000FF, L = 0xFFFF00;
  // Entries 1 are skipped by the stride.
  const float middle[] = {5, 0, 0, 99, 99, 0, 5, 5, 0};
  const uint32_t colors[] = {A, 0x777777, B};
  struct Case {
    uint32_t mode;
    uint32_t seg1, seg2, seg3, end;
  };
  const Case kCases[] = {
      {TVR_PIPE_COLOR_SEGMENT, F, A, B, B},  // the last colour is not used
      {TVR_PIPE_COLOR_NONE, F, F, F, F},
      {TVR_PIPE_COLOR_WHOLE, F, F, F, F},
      {TVR_PIPE_COLOR_POINT, F, A, B, L},  // probes at each segment's start
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    fill(0, 0xFFFFFFFFu);
    TvrPipePolyline p{c.mode, {0, 0, 0}, F, 2, 2, middle, colors, {10, 5, 0}, L};
    EXPECT_EQ(pad()->ops.draw_polyline(pad(), &p), TVR_OK);
    EXPECT_EQ(color(0, 0), c.seg1);
    // Probed one pixel past the corner (5, 0), which two segments share. By point, this is a fifth
    // of the way from A to B: green 0xCC, blue 0x33.
    EXPECT_EQ(color(5, 1), c.mode == TVR_PIPE_COLOR_POINT ? 0x00CC33u : c.seg2);
    EXPECT_EQ(color(6, 5), c.mode == TVR_PIPE_COLOR_POINT ? 0x3333CCu : c.seg3);
    EXPECT_EQ(color(10, 5), c.end);
    EXPECT_EQ(color(9, 9), 0u);  // the skipped entry (99, 99) was never a point
  }
}

TEST_F(SoftDevice, PolylinePointsClampToTheBoundsAndNeedAFreshMatrix) {
  fill(0, 0xFFFFFFFFu);
  // The start's x of -10 becomes 0. Without the clamp raster_line would drop the segment, its end
  // being outside.
  TvrPipePolyline p{0, {-10, 3, 0}, 0xFFFFFF, 1, 0, nullptr, nullptr, {3, 3, 0}, 0};
  EXPECT_EQ(pad()->ops.draw_polyline(pad(), &p), TVR_OK);
  EXPECT_EQ(changed(0), (PixelSet{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  // The same polyline has just been drawn, so the stale bit alone causes the refusal.
  rs().stale_bits = 0x4;
  EXPECT_EQ(pad()->ops.draw_polyline(pad(), &p), TVR_NOT_SUPPORTED);
}

}  // namespace
