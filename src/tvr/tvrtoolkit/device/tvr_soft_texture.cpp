// Textured triangles of the software renderer: the same walk and coverage
// as the untextured rasteriser, with texture coordinates interpolated linearly in
// device space (no perspective correction) and the nearest texel combined
// into each pixel.
#include <cmath>

#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/device/tvr_soft_int.h"

using namespace tvri_soft;

namespace {

// Wraps a texture position by the placement's mode; false: not drawn.
bool wrap(double* v, int32_t mode) {
  // Mode 0 repeats the texture: -1.25 has the fraction -0.25 and becomes 0.75, while 1.25 becomes
  // 0.25. A position of exactly 0 or 1 passes unchanged, so the result lies in 0 to 1 with both
  // ends possible.
  if (*v < 0.0) {
    if (mode == 0) *v = *v - std::trunc(*v) + 1.0;
    else if (mode == 1) *v = 0.0;
    else return false;
  } else if (*v > 1.0) {
    if (mode == 0) *v = *v - std::trunc(*v);
    else if (mode == 1) *v = 1.0;
    else return false;
  }
  return true;
}

// Expects v in 0 to 1, as wrap leaves it. With size 4, 0.75 gives texel 3; 1.0 gives 4, one past
// the end, and is pulled back to 3.
int32_t texel_index(double v, int32_t size) {
  const int32_t i = static_cast<int32_t>(v * size);
  return i > size - 1 ? size - 1 : i;
}

}  // namespace

// Combines the colour r, g, b with the pixel, through the texture unless the pass is 1 or 6. The
// result is 1 on every path, so a caller cannot tell from it whether the pixel changed.
int tvri_softshade_texture_pixel(uint32_t* pixel, double s, double t, double r, double g,
                                 double b) {
  const TvriSoftTexture& tex = tvri_soft_texture();
  const double opacity = tvri_soft_opacity();
  const uint32_t dst = *pixel;
  double d[3];
  unpack(dst, d);
  double c[3] = {r, g, b};
  if (tex.pass == 1 || tex.pass == 6) {
    for (int k = 0; k < 3; ++k) {
      // An opacity other than 1 mixes with the pixel in pass 6 too; the plain sum is for full
      // opacity.
      if (opacity != 1.0)
        c[k] = opacity * c[k] + (1.0 - opacity) * d[k];
      else if (tex.pass == 6)
        c[k] += d[k];
      if (tex.pass == 6 && c[k] > 1.0) c[k] = 1.0;
    }
  } else {
    if (!tex.texels || tex.width <= 0 || tex.height <= 0) return 1;
    const auto& m = tex.matrix;
    // Row vector times matrix: row 3 holds the translation, and there is no divide by a fourth
    // coordinate.
    double p = s * m[0][0] + t * m[1][0] + m[3][0];
    double q = s * m[0][1] + t * m[1][1] + m[3][1];
    // Must come before wrap: NaN fails both of its comparisons and would reach the integer
    // conversion in texel_index, which is undefined for it.
    if (!std::isfinite(p) || !std::isfinite(q)) return 1;
    if (!wrap(&p, tex.mode) || !wrap(&q, tex.mode)) return 1;
    // Texels lie row by row, width to a row; the 64-bit product keeps a large texture's offset
    // from overflowing.
    const uint32_t texel =
        tex.texels[static_cast<int64_t>(texel_index(q, tex.height)) * tex.width +
                   texel_index(p, tex.width)];
    int32_t T[3] = {static_cast<int32_t>((texel >> 16) & 0xFF),
                    static_cast<int32_t>((texel >> 8) & 0xFF), static_cast<int32_t>(texel & 0xFF)};
    int32_t alpha = tex.has_alpha ? static_cast<int32_t>(texel >> 24) : 255;
    if (tex.entry_mode == 1) {
      alpha = 255;
    } else if (tex.entry_mode == 0) {
      // Intensity: the red byte is the alpha and a quarter of it the colour,
      // the rule the OpenGL driver follows too.
      alpha = T[0];
      // The alpha is taken first because this overwrites the red byte: red 200 gives alpha 200 and
      // colour 50.
      T[0] = T[1] = T[2] = T[0] / 4;
    }
    if (opacity != 1.0) {
      const double a = std::round(alpha * opacity);
      // Written so that NaN fails the first comparison and gives alpha 0 instead of an undefined
      // conversion.
      alpha = a >= 0.0 ? (a <= 255.0 ? static_cast<int32_t>(a) : 255) : 0;
    }
    for (int k = 0; k < 3; ++k) {
      // Texel and alpha are both bytes, hence 255 * 255. Texel 255, colour 1 and alpha 51 give
      // 0.2; a pixel channel of 0.5 then adds 0.5 * 0.8, for 0.6.
      c[k] = T[k] * c[k] * alpha / 65025.0;
      if (alpha != 255) c[k] += d[k] * (1.0 - alpha / 255.0);
    }
  }
  *pixel = pack(c);
  return 1;
}

namespace {

// Attributes: 0 depth, 1-2 s and t, 3-5 red, green, blue.
constexpr int kAttrs = 6;
typedef EdgePoint<kAttrs> Point;

// Far stores the far depth without a test; DepthTest compares and stores the pixel's own depth;
// with neither, the depth buffer is left alone.
template <bool Far, bool DepthTest, bool Smooth>
struct TexSpan {
  uint32_t* color;
  uint32_t* depth;
  int32_t row_width;
  uint32_t far;
  int32_t level;
  double flat[3];

  inline void pixel(uint32_t* crow, uint32_t* drow, int32_t x, uint32_t mask,
                    const double* v) const {
    if constexpr (DepthTest && !Far) {
      const uint32_t d = depth_of(v[0], far);
      // Equal depth passes, so of two triangles at the same depth the later one shows.
      if (d > drow[x]) return;
      if (!((mask >> (x & 15)) & 1u)) return;
      drow[x] = d;
    } else {
      if (!((mask >> (x & 15)) & 1u)) return;
      if constexpr (Far) drow[x] = far;
    }
    const double* c = Smooth ? v + 3 : flat;
    tvri_softshade_texture_pixel(crow + x, v[1], v[2], c[0], c[1], c[2]);
  }

  // Pixels xl .. xr of row y; a: the attributes at xl, da: their steps.
  void operator()(int32_t y, int32_t xl, int32_t xr, const double* a, const double* da) const {
    uint32_t* crow = color + static_cast<int64_t>(y) * row_width;
    uint32_t* drow = depth + static_cast<int64_t>(y) * row_width;
    const uint32_t mask = stipple_row(level, y);
    // A flat triangle steps just depth, s and t; the colour slots of v stay unset, and pixel reads
    // flat instead.
    constexpr int kUsed = Smooth ? kAttrs : 3;
    double v[kAttrs];
    for (int i = 0; i < kUsed; ++i) v[i] = a[i];
    for (int32_t x = xl; x <= xr; ++x) {
      pixel(crow, drow, x, mask, v);
      for (int i = 0; i < kUsed; ++i) v[i] += da[i];
    }
  }
};

template <bool Far, bool DepthTest>
void run(TvrPad* pad, const TvriSoftTexVertex* v) {
  const TvriSoftTarget& t = tvri_soft_target();
  if (!t.color || !t.depth) return;
  Point p[3];
  for (int i = 0; i < 3; ++i) {
    p[i].x = v[i].x;
    p[i].y = v[i].y;
    p[i].a[0] = v[i].depth;
    p[i].a[1] = v[i].st[0];
    p[i].a[2] = v[i].st[1];
    for (int k = 0; k < 3; ++k) p[i].a[3 + k] = v[i].color[k];
  }
  // Corners are compared as packed colours, so differences too small to survive packing count as
  // flat and the first corner's colour serves the whole triangle.
  const uint32_t c0 = pack(v[0].color);
  const bool smooth = c0 != pack(v[1].color) || c0 != pack(v[2].color);
  const PixelBox box = pixel_box(pad, t);
  // Generic because the smooth and flat spans are different types that need the same setup.
  auto go = [&](auto span) {
    span.color = t.color;
    span.depth = t.depth;
    span.row_width = t.row_width;
    span.far = pad->caps.depth_mask;
    span.level = stipple_level(t);
    for (int k = 0; k < 3; ++k) span.flat[k] = v[0].color[k];
    walk_triangle(p, box, span);
  };
  if (smooth)
    go(TexSpan<Far, DepthTest, true>{});
  else
    go(TexSpan<Far, DepthTest, false>{});
}

}  // namespace

TvrStatus tvri_softshade_textured_far_triangle(TvrPad* pad, const TvriSoftTexVertex* v) {
  if (pad && v) run<true, false>(pad, v);
  return TVR_OK;
}

TvrStatus tvri_softshade_textured_triangle(TvrPad* pad, const TvriSoftTexVertex* v) {
  if (!pad || !v) return TVR_OK;
  // Checked ahead of the depth test, so a pass of this kind paints the far depth whatever the
  // target's depth setting.
  if (block_of(pad)->pass_kind == 256) return tvri_softshade_textured_far_triangle(pad, v);
  if (tvri_soft_target().depth_test)
    run<false, true>(pad, v);
  else
    run<false, false>(pad, v);
  return TVR_OK;
}
