// Textured triangles: texel lookup with the placement's wrap modes, the
// pixel combine of each pass, and the texture pass selection.
#include <gtest/gtest.h>

#include <cmath>

#include "tvr/tvrtoolkit/device/tests/soft_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"

namespace {

// Texel (i, j) of a 2 x 2 texture, row j = 0 first.
const uint32_t kTexels[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};

// Fixture that writes the shared texture state directly, so a test picks the pass, entry mode and
// wrap mode without building texture objects. The base SetUp must run first, because its
// reset_state call clears the texture from the same state. The matrix is the identity, so the s
// and t given to combine reach the lookup unchanged.
class SoftTexture : public SoftDevice {
 protected:
  void SetUp() override {
    SoftDevice::SetUp();
    TvriSoftTexture& t = tvri_soft_texture();
    t.pass = 3;
    t.width = t.height = 2;
    t.texels = kTexels;
    t.has_alpha = 0;
    t.mode = 0;
    t.entry_mode = 2;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) t.matrix[i][j] = i == j ? 1.0 : 0.0;
  }
  // Works on a local copy of dst. The call is expected to return 1 even when the texel is skipped,
  // so a skip shows only as an unchanged colour.
  uint32_t combine(uint32_t dst, double s, double t, double r = 1, double g = 1, double b = 1) {
    uint32_t pixel = dst;
    EXPECT_EQ(tvri_softshade_texture_pixel(&pixel, s, t, r, g, b), 1);
    return pixel;
  }
};

// Pass 3 with entry mode 2, white and full opacity stores the texel itself, so the result tells
// which texel was sampled. For s = 0.75, t = 0.25 the column is 0.75 x 2 = 1.5, cut to 1, and the
// row is 0, which gives kTexels[1]. A coordinate of 0.5 already belongs to the second texel.
TEST_F(SoftTexture, TexelLookupWrapsByMode) {
  struct Case {
    const char* name;
    int32_t mode;
    double s, t;
    uint32_t want;  // 0xDEAD00: the pixel was left alone
  };
  const Case kCases[] = {
      {"inside", 0, 0.25, 0.25, 0x112233},
      {"second column", 0, 0.75, 0.25, 0x445566},
      {"1.0 samples the last texel", 0, 1.0, 1.0, 0xAABBCC},
      {"repeat -0.25 samples at 0.75", 0, -0.25, 0.25, 0x445566},
      {"repeat 2.0 samples at 0", 0, 2.0, 0.75, 0x778899},
      {"clamp below", 1, -5.0, 0.75, 0x778899},
      {"clamp above", 1, 3.0, 0.25, 0x445566},
      {"other mode outside the square", 2, -0.1, 0.5, 0xDEAD00},
      {"other mode inside", 2, 0.5, 0.5, 0xAABBCC},
      {"not a number", 0, NAN, 0.5, 0xDEAD00},
      {"infinite", 1, INFINITY, 0.5, 0xDEAD00},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tvri_soft_texture().mode = c.mode;
    EXPECT_EQ(combine(0xDEAD00, c.s, c.t), c.want);
  }
}

TEST_F(SoftTexture, PassesCombineColourTexelAndDestination) {
  // In entry mode 0 the red byte is the alpha of a fixed grey of 50, and the other two bytes leave
  // no trace. Over white, 50 x 200 / 255 + 255 x 55 / 255 = 94, which is 0x5E.
  static const uint32_t kIntensity[1] = {0xC81234};  // red byte 200
  static const uint32_t kWhite[1] = {0xFFFFFF};
  static const uint32_t kAlpha[1] = {0x80FF0000};    // alpha 128 in the top byte
  struct Case {
    const char* name;
    int32_t pass, entry_mode;
    const uint32_t* texels;
    int16_t has_alpha;
    double opacity;
    double c[3];
    uint32_t dst, want;
  };
  // With alpha 128, white over 0x64 gives 128 + 100 x 127 / 255 = 177.8, rounded to 0xB2. The
  // additive pass sums instead: blue is 128 + 25.5 = 153.5, rounded to 0x9A.
  const Case kCases[] = {
      {"intensity over black: 50 x 200 / 255", 3, 0, kIntensity, 0, 1.0, {1, 1, 1}, 0x000000,
       0x272727},
      {"intensity over white adds 55 / 255", 3, 0, kIntensity, 0, 1.0, {1, 1, 1}, 0xFFFFFF,
       0x5E5E5E},
      {"opacity 0.5 gives alpha 128", 3, 2, kWhite, 0, 0.5, {1, 1, 1}, 0x646464, 0xB2B2B2},
      {"texel alpha in the top byte", 3, 2, kAlpha, 1, 1.0, {1, 1, 1}, 0x000000, 0x800000},
      {"entry mode 1 forces alpha 255", 3, 1, kAlpha, 1, 1.0, {1, 1, 1}, 0x0000FF, 0xFF0000},
      {"the colour modulates the texel", 3, 2, kWhite, 0, 1.0, {1, 0.5, 0}, 0x000000, 0xFF8000},
      {"no texture, opaque", 1, 2, nullptr, 0, 1.0, {0.2, 0.4, 0.6}, 0xFFFFFF, 0x336699},
      {"no texture, opacity 0.5", 1, 2, nullptr, 0, 0.5, {1, 1, 1}, 0x000000, 0x808080},
      {"additive clamps at 1", 6, 2, nullptr, 0, 1.0, {0.8, 0.5, 0.1}, 0x808080, 0xFFFF9A},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvriSoftTexture& t = tvri_soft_texture();
    t.pass = c.pass;
    t.entry_mode = c.entry_mode;
    t.texels = c.texels ? c.texels : kTexels;
    // The size has to match the array: the named textures hold one texel, so 2 x 2 would read past
    // their end.
    t.width = t.height = c.texels ? 1 : 2;
    t.has_alpha = c.has_alpha;
    tvri_soft_opacity() = c.opacity;
    EXPECT_EQ(combine(c.dst, 0.5, 0.5, c.c[0], c.c[1], c.c[2]), c.want);
  }
}

// Column 6 has s = 1.5, outside the square in mode 2, so its colour stays while depth 10 is still
// stored over 1000.
TEST_F(SoftTexture, TexturedTriangleStoresDepthEvenWhereTheTexelIsSkipped) {
  tvri_softshade_set_depth_test(pad(), 1);
  tvri_soft_texture().mode = 2;
  fill(0x010101, 1000);
  // s runs from 0 at x = 0 to 2 at x = 8: columns beyond 4 leave the square.
  const TvriSoftTexVertex v[3] = {{0, 0, 10, {1, 1, 1}, {0, 0}},
                                  {8, 0, 10, {1, 1, 1}, {2, 0}},
                                  {0, 8, 10, {1, 1, 1}, {0, 0}}};
  tvri_softshade_textured_triangle(pad(), v);
  EXPECT_EQ(color(1, 0), 0x112233u);
  EXPECT_EQ(color(6, 0), 0x010101u);
  EXPECT_EQ(depth(6, 0), 10u);
  // Pass kind 256 paints over a nearer depth and leaves the far value.
  fill(0, 0);
  // The stored depth is now 0, in front of the triangle's 10, so an ordinary depth test would
  // reject it.
  rs().pass_kind = 256;
  tvri_soft_texture().mode = 0;
  tvri_softshade_textured_triangle(pad(), v);
  EXPECT_EQ(color(1, 0), 0x112233u);
  EXPECT_EQ(depth(1, 0), 0xFFFFFFFFu);
}

TEST_F(SoftTexture, SetCurTexplaceSelectsTheEntry) {
  for (int32_t code : {1, 2, 6, 7}) {
    EXPECT_EQ(pad()->ops.set_cur_texplace(pad(), code), TVR_OK);
    EXPECT_EQ(tvri_soft_texture().pass, code);
  }
  // The failure is reported on standard output, so the capture has to start before the call.
  testing::internal::CaptureStdout();
  EXPECT_EQ(pad()->ops.set_cur_texplace(pad(), 3), TVR_FAILED);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("GSV Error with subset masks"),
            std::string::npos);

  TvrImage* picture = nullptr;
  ASSERT_EQ(TvrImageCreate(&picture), TVR_OK);
  ASSERT_EQ(TvrImageSetData(picture, TVR_PIXEL_ARGB, 2, 2, kTexels), TVR_OK);
  TvrTexture* texture = nullptr;
  ASSERT_EQ(TvrTextureCreate(&texture), TVR_OK);
  ASSERT_EQ(TvrTextureSetImage(texture, picture), TVR_OK);
  TvrTexplace* placement = nullptr;
  ASSERT_EQ(TvrTexplaceCreate(&placement), TVR_OK);
  ASSERT_EQ(TvrTexplaceSetMode(placement, 1), TVR_OK);
  rs().front_textures[2] = TvrTextureLayer{placement, texture, 0};
  // Bit 2 (0x4) is the lowest one set, so the layer comes from front_textures[2], the only slot
  // filled here.
  rs().texture_select[1] = 0x4 | 0x8;  // the lowest bit wins
  EXPECT_EQ(pad()->ops.set_cur_texplace(pad(), 4), TVR_OK);
  // A reference, not a copy: the checks after reset_state must see the shared state change.
  const TvriSoftTexture& t = tvri_soft_texture();
  EXPECT_EQ(t.texture, texture);
  EXPECT_EQ(t.texplace, placement);
  EXPECT_EQ(t.width, 2);
  EXPECT_EQ(t.height, 2);
  ASSERT_NE(t.texels, nullptr);
  EXPECT_EQ(t.texels[3], 0xAABBCCu);
  EXPECT_EQ(t.mode, 1);
  EXPECT_EQ(t.entry_mode, 0);
  EXPECT_EQ(t.pass, 4);
  // Drops the shared pointers to the texture and placement before both are deleted below.
  pad()->ops.reset_state(pad());
  EXPECT_EQ(t.texture, nullptr);
  EXPECT_EQ(t.texplace, nullptr);
  EXPECT_EQ(tvri_soft_target().stipple_level, -1);
  EXPECT_EQ(pad()->applied_state, 608u);
  TvrTexplaceDelete(placement);
  TvrTextureDelete(texture);
  TvrImageDelete(picture);
}

}  // namespace
