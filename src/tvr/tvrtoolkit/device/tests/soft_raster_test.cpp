// The software triangle rasterisers (untextured and textured) against pixels
// worked out by hand from the pixel-centre rule and the attribute planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tvr/tvrtoolkit/device/tests/soft_test_util.h"
#include "tvr/tvrtoolkit/device/tvr_soft_int.h"

namespace {

struct Row {
  int32_t y, xl, xr;
};

PixelSet rows_to_pixels(const std::vector<Row>& rows) {
  PixelSet out;
  for (const Row& r : rows)
    for (int32_t x = r.xl; x <= r.xr; ++x) out.insert({x, r.y});
  return out;
}

// Triangles drawn in turn; the pixels covered, by rows.
struct CoverCase {
  const char* name;
  std::vector<std::array<TvrRasterPoint, 3>> triangles;
  std::vector<Row> rows;
  int32_t bounds[4] = {0, SoftDevice::kW - 1, 0, SoftDevice::kH - 1};
};

// A pixel is covered when its centre (x + 0.5, y + 0.5) lies inside; a
// centre on a left or bottom edge is inside, on a right or top edge outside.
const CoverCase kCover[] = {
    {"no area: one row", {{rp(2, 5), rp(7, 5), rp(4, 5)}}, {}},
    {"no area: three equal points", {{rp(3, 3), rp(3, 3), rp(3, 3)}}, {}},
    {"corners on pixel corners: the hypotenuse's centres outside",
     {{rp(0, 0), rp(4, 0), rp(0, 4)}},
     {{0, 0, 2}, {1, 0, 1}, {2, 0, 0}}},
    {"edges through centres: left and bottom inside, the hypotenuse outside",
     {{rp(0.5, 0.5), rp(4.5, 0.5), rp(0.5, 4.5)}},
     {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}, {3, 0, 0}}},
    {"wound the other way: the same pixels",
     {{rp(0.5, 0.5), rp(0.5, 4.5), rp(4.5, 0.5)}},
     {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}, {3, 0, 0}}},
    {"a flat bottom edge through centres is inside",
     {{rp(1.5, 1.5), rp(6.5, 1.5), rp(4, 4.5)}},
     {{1, 1, 5}, {2, 2, 5}, {3, 3, 4}}},
    {"a flat top edge through centres is outside",
     {{rp(1.5, 4.5), rp(6.5, 4.5), rp(4, 1.5)}},
     {{2, 3, 4}, {3, 2, 5}}},
    {"two triangles of a square cover it once",
     {{rp(1, 1), rp(5, 1), rp(5, 4)}, {rp(1, 1), rp(5, 4), rp(1, 4)}},
     {{1, 1, 4}, {2, 1, 4}, {3, 1, 4}}},
    {"a fan around a pixel centre: each pixel once, the centre's too",
     {{rp(2.5, 2.5), rp(6, 2.5), rp(2.5, 6)}, {rp(2.5, 2.5), rp(2.5, 6), rp(-1, 2.5)},
      {rp(2.5, 2.5), rp(-1, 2.5), rp(2.5, -1)}, {rp(2.5, 2.5), rp(2.5, -1), rp(6, 2.5)}},
     {{0, 1, 3}, {1, 0, 4}, {2, 0, 5}, {3, 0, 4}, {4, 1, 3}, {5, 2, 2}}},
    {"cut to the target and the pixel bounds",
     {{rp(-100, -100), rp(200, -100), rp(-100, 200)}},
     {{3, 2, 5}, {4, 2, 5}},
     {2, 5, 3, 4}},
};

// Every covered pixel is blended once over black at opacity 0.5: 0x808080
// (twice would give 0xC0C0C0), so the maps also show that no row or pixel
// is drawn twice.
// The vertex snap rounds to the 1/256 grid as nearbyint does, to the bit:
// ties to even on both sides of zero, the sign of a zero kept, and values
// from 2^30 on (and NaN) left as they are.
TEST(SoftSnap, RoundsAsNearbyint) {
  const double cases[] = {0.0,          -0.0,         0.3 / 256,     -0.3 / 256,   0.5 / 256,
                          -0.5 / 256,   1.5 / 256,    -1.5 / 256,    2.5 / 256,    -2.5 / 256,
                          10.49999,     -10.50001,    640.123456789, -640.123456789,
                          1073741823.99, -1073741823.99, 1073741824.3, -5e9,         1e-300};
  for (double v : cases) {
    const double want = std::fabs(v) < 1073741824.0 ? std::nearbyint(v * 256.0) / 256.0 : v;
    const double got = tvri_soft::snap_subpixel(v);
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << v;
    EXPECT_EQ(got, want) << v;
  }
  EXPECT_TRUE(std::isnan(tvri_soft::snap_subpixel(std::nan(""))));
}

// The rasteriser's ceil agrees with the library's on every kind of value:
// fractions either side of zero, whole numbers, ties, the ends of the
// range it works out itself, beyond it, infinities and NaN.
TEST(SoftCeil, AgreesWithTheLibrary) {
  const double cases[] = {0.0,   -0.0,  0.5,   -0.5,  0.25,  -0.25, 1.0,   -1.0,   2.5,    -2.5,
                          3.999, -3.999, 1e-300, -1e-300, 639.5, 1048576.75, -1048576.75,
                          2251799813685247.5, -2251799813685247.5, 2251799813685248.0,
                          4503599627370495.5, -4503599627370495.5, 1e300, -1e300, INFINITY, -INFINITY};
  for (double v : cases) EXPECT_EQ(tvri_soft::ceil_of(v), std::ceil(v)) << v;
  EXPECT_TRUE(std::isnan(tvri_soft::ceil_of(std::nan(""))));
}

// A triangle a row or two high is found to cover nothing exactly when the
// walk covers no pixel of it, and one that spans no row centre is found so
// before the walk: small triangles in and around a box, some with corners
// on the sub-pixel grid's ties and some without area.
TEST(SoftCover, NothingFoundCoveredWhereTheWalkCoversNothing) {
  const tvri_soft::PixelBox box{2, 13, 1, 9};
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  int nothing = 0, something = 0, no_row = 0;
  for (int n = 0; n < 20000; ++n) {
    const double size = n % 4 == 0 ? 3.0 : 1.2;
    const double cx = -1.0 + 17.0 * next(), cy = -1.0 + 12.0 * next();
    tvri_soft::EdgePoint<1> p[3];
    for (int i = 0; i < 3; ++i) {
      p[i].x = cx + size * next();
      p[i].y = cy + size * next();
      if (n % 7 == 0) p[i].y = std::floor(p[i].y) + 0.5;  // on a row centre
      if (n % 11 == 0) p[i].x = std::floor(p[i].x * 512.0) / 512.0 + 1.0 / 512;  // a snap tie
      p[i].a[0] = 0.0;
    }
    if (n % 13 == 0) p[2] = p[1];  // no area
    int covered = 0;
    auto count = [&](int32_t, int32_t xl, int32_t xr, const double*, const double*) { covered += xr - xl + 1; };
    tvri_soft::walk_triangle(p, box, count);
    const double xs[3] = {p[0].x, p[1].x, p[2].x}, ys[3] = {p[0].y, p[1].y, p[2].y};
    tvri_soft::RowCover cover;
    SCOPED_TRACE(n);
    if (!cover.set(xs, ys, box)) {
      EXPECT_EQ(covered, 0);
      ++no_row;
      continue;
    }
    if (cover.last - cover.first > 1.0) continue;
    EXPECT_EQ(cover.covers_nothing(box), covered == 0);
    ++(covered ? something : nothing);
  }
  // Each kind is well represented.
  EXPECT_GT(nothing, 1000);
  EXPECT_GT(something, 1000);
  EXPECT_GT(no_row, 1000);
}

TEST_F(SoftDevice, TrianglesCoverThePixelCentresOnce) {
  rs().blend_mode = 1;
  tvri_soft_opacity() = 0.5;
  tvri_soft_texture().pass = 1;  // the textured path without a texture
  for (int textured = 0; textured < 2; ++textured) {
    for (const CoverCase& c : kCover) {
      SCOPED_TRACE(std::string(c.name) + (textured ? " (textured)" : ""));
      std::copy(c.bounds, c.bounds + 4, record_->pixel_bounds);
      fill(0, 0xFFFFFFFFu);
      for (const auto& v : c.triangles) {
        if (textured) {
          TvriSoftTexVertex t[3];
          for (int i = 0; i < 3; ++i) t[i] = {v[i].x, v[i].y, 0.0, {1.0, 1.0, 1.0}, {0.0, 0.0}};
          EXPECT_EQ(tvri_softshade_textured_triangle(pad(), t), TVR_OK);
        } else {
          EXPECT_EQ(pad()->ops.raster_triangle(pad(), v.data(), 0), TVR_OK);
        }
      }
      PixelSet want = rows_to_pixels(c.rows);
      EXPECT_EQ(changed(0), want);
      for (const auto& p : want) EXPECT_EQ(color(p.first, p.second), 0x808080u);
    }
  }
}

TEST_F(SoftDevice, SharedEdgeGoesToOneTriangleWhateverTheOrder) {
  tvri_softshade_set_depth_test(pad(), 1);
  const TvrRasterPoint red[3] = {rp(0, 0, 100, 1, 0, 0), rp(10, 0, 100, 1, 0, 0),
                                 rp(0, 10, 100, 1, 0, 0)};
  const TvrRasterPoint blue[3] = {rp(10, 0, 100, 0, 0, 1), rp(10, 10, 100, 0, 0, 1),
                                  rp(0, 10, 100, 0, 0, 1)};
  for (bool red_first : {true, false}) {
    SCOPED_TRACE(red_first);
    fill(0, 0xFFFFFFFFu);
    pad()->ops.raster_triangle(pad(), red_first ? red : blue, 0);
    pad()->ops.raster_triangle(pad(), red_first ? blue : red, 0);
    // (4, 5) and (0, 9) have their centres on the diagonal: the right edge of
    // the red triangle, the left edge of the blue one.
    EXPECT_EQ(color(4, 5), 0x0000FFu);
    EXPECT_EQ(color(0, 9), 0x0000FFu);
    EXPECT_EQ(color(3, 5), 0xFF0000u);
    EXPECT_EQ(color(5, 5), 0x0000FFu);
    EXPECT_EQ(color(10, 0), 0u) << "beyond both";
  }
}

TEST_F(SoftDevice, BlendedDepthTestKeepsTheTolerance) {
  tvri_softshade_set_depth_test(pad(), 1);
  rs().blend_mode = 1;
  struct Case {
    uint32_t stored, nearer;
    bool passes;
  };
  const Case kCases[] = {
      {1000000, 4296, true},  {1000000, 4294, false}, {1000000, 4295, true},   // new odd
      {1000001, 4295, false},                                                   // new even
      {1000000, 0, false},    {1000000, 100000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.stored << " - " << c.nearer);
    fill(0, c.stored);
    const double z = static_cast<double>(c.stored - c.nearer);
    const TvrRasterPoint v[3] = {rp(2, 2, z), rp(4, 2, z), rp(2, 4, z)};
    pad()->ops.raster_triangle(pad(), v, 0);
    EXPECT_EQ(color(2, 2), c.passes ? 0xFFFFFFu : 0u);
    EXPECT_EQ(depth(2, 2), c.passes ? c.stored - c.nearer : c.stored);
  }
}

// Depths come from the triangle's plane at the pixel centres, clamped into
// 0 .. far.
TEST_F(SoftDevice, DepthsAtPixelCentresClamp) {
  tvri_softshade_set_depth_test(pad(), 1);
  struct Case {
    const char* name;
    double z0, z1, z2;
    uint32_t at_0, at_2;  // pixels (0, 0) and (2, 0)
  };
  const Case kCases[] = {
      {"below zero", -5.0, -5.0, -5.0, 0, 0},
      {"beyond the far value", 5e9, 5e9, 5e9, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"the plane at the centres", 100.0, 140.0, 100.0, 105, 125},
      {"a ramp across zero", -20.0, 20.0, -20.0, 0, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fill(0, 0xFFFFFFFFu);
    const TvrRasterPoint v[3] = {rp(0, 0, c.z0), rp(4, 0, c.z1), rp(0, 4, c.z2)};
    pad()->ops.raster_triangle(pad(), v, 0);
    EXPECT_EQ(depth(0, 0), c.at_0);
    EXPECT_EQ(depth(2, 0), c.at_2);
  }
}

TEST_F(SoftDevice, StippleLevelsLetTheirShareThrough) {
  const TvrRasterPoint a[3] = {rp(0, 0, 5), rp(31, 0, 5), rp(0, 23, 5)};
  const TvrRasterPoint b[3] = {rp(31, 0, 5), rp(31, 23, 5), rp(0, 23, 5)};
  tvri_softshade_set_depth_test(pad(), 1);
  struct Mode {
    const char* name;
    int32_t blend;
    int16_t no_color;
    int32_t pass;
  };
  const Mode kModes[] = {{"opaque", 0, 0, 1}, {"depth only", 0, 1, 1},
                         {"blended ignores it", 1, 0, 1}, {"far paint", 0, 0, 256}};
  for (const Mode& m : kModes) {
    rs().blend_mode = m.blend;
    rs().pass_kind = m.pass;
    for (int32_t level = -1; level <= 16; ++level) {
      SCOPED_TRACE(testing::Message() << m.name << " level " << level);
      fill(0, 0xFFFFFFFFu);
      tvri_soft_target().stipple_level = level;
      pad()->ops.raster_triangle(pad(), a, m.no_color);
      pad()->ops.raster_triangle(pad(), b, m.no_color);
      int32_t through = 0;
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
          through += m.no_color ? depth(x, y) != 0xFFFFFFFFu : color(x, y) != 0u;
      const int32_t effective = m.blend || level < 0 ? 0 : level;
      EXPECT_EQ(through, 256 - 16 * effective);
    }
  }
}

TEST_F(SoftDevice, PixelRulesOfTheSpecialPasses) {
  const TvrRasterPoint v[3] = {rp(0, 0, 50, 1, 0, 0), rp(8, 0, 50, 1, 0, 0),
                               rp(0, 8, 50, 1, 0, 0)};
  struct Case {
    const char* name;
    int32_t pass, blend;
    int16_t no_color;
    double opacity;
    uint32_t stored;
    uint32_t want_color, want_depth;
  };
  const uint32_t kFar = 0xFFFFFFFFu;
  const Case kCases[] = {
      {"opacity 1 stores the source", 1, 1, 0, 1.0, 1000000, 0xFF0000, 50},
      {"opacity 0 keeps colour, writes depth", 1, 1, 0, 0.0, 1000000, 0x123456, 50},
      {"far paint over a nearer depth", 256, 0, 0, 1.0, 0, 0xFF0000, kFar},
      {"depth only ignores the blend mode", 1, 1, 1, 0.5, 1000, 0x123456, 50},
      {"depth only behind the stored depth", 1, 0, 1, 1.0, 10, 0x123456, 10},
  };
  tvri_softshade_set_depth_test(pad(), 1);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fill(0x123456, c.stored);
    rs().pass_kind = c.pass;
    rs().blend_mode = c.blend;
    tvri_soft_opacity() = c.opacity;
    pad()->ops.raster_triangle(pad(), v, c.no_color);
    EXPECT_EQ(color(1, 1), c.want_color);
    EXPECT_EQ(depth(1, 1), c.want_depth);
  }
  SCOPED_TRACE("far fill");
  fill(0x123456, 7);
  tvri_soft_far_fill_triangle(pad(), v);
  EXPECT_EQ(color(1, 1), 0x123456u);
  EXPECT_EQ(depth(1, 1), kFar);
  EXPECT_EQ(depth(9, 9), 7u);
}

TEST_F(SoftDevice, GouraudColoursStepAlongTheSpan) {
  fill(0, 0);
  const TvrRasterPoint v[3] = {rp(0, 0, 0, 1, 0, 0), rp(4, 0, 0, 0, 1, 0), rp(0, 4, 0, 0, 0, 1)};
  pad()->ops.raster_triangle(pad(), v, 0);
  // The colour planes at the pixel centres.
  EXPECT_EQ(color(0, 0), 0xBF2020u);
  EXPECT_EQ(color(2, 0), 0x409F20u);
  EXPECT_EQ(color(0, 2), 0x40209Fu);
  // Colours that pack to one word are flat: exactly that word everywhere.
  fill(0, 0);
  const TvrRasterPoint f[3] = {rp(0, 0, 0, 0.5, 0.5, 0.5), rp(6, 0, 0, 0.501, 0.5, 0.5),
                               rp(0, 6, 0, 0.503, 0.5, 0.5)};
  pad()->ops.raster_triangle(pad(), f, 0);
  for (const auto& p : changed(0)) EXPECT_EQ(color(p.first, p.second), 0x808080u);
}

}  // namespace
