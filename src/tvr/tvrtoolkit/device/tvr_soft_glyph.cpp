// The software device's glyph bitmaps: each glyph's set bits written in the
// current colour, its bottom-left pixel at the anchor's raster position.
#include <algorithm>
#include <cmath>

#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/device/tvr_soft_int.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

using namespace tvri_soft;

namespace {

// trunc, one less below 0 (the pixel that holds x), saturated.
int32_t pixel_of(double v) {
  const double t = std::trunc(v);
  return saturate(v < 0 ? t - 1 : t, INT32_MIN);
}

}  // namespace

TvrStatus tvri_softshade_draw_bitmaps(TvrPad* pad, int32_t count, const double* positions,
                                      const TvrGlyphBitmap* glyphs) {
  if (!pad || count <= 0 || !positions || !glyphs) return TVR_OK;
  const TvrM4x4* m = model_to_raster(pad);
  const TvrSpaceRecord* record = space_record(pad);
  if (!m || !record) return TVR_NOT_SUPPORTED;
  TvriSoftTarget& t = tvri_soft_target();
  if (!t.color || t.row_width <= 0) return TVR_OK;
  // The buffer holds 0x00RRGGBB; the colour word's top byte is not a channel.
  const uint32_t color = block_of(pad)->device_color & 0xFFFFFFu;
  // The frame's pixel bounds, narrowed to the buffer.
  const int64_t x_min = std::max<int64_t>(record->pixel_bounds[0], 0);
  const int64_t x_max = std::min<int64_t>(record->pixel_bounds[1], t.row_width - 1);
  const int64_t y_min = std::max<int64_t>(record->pixel_bounds[2], 0);
  const int64_t y_max = std::min<int64_t>(record->pixel_bounds[3], t.rows - 1);
  const auto& a = m->matrix;
  for (int32_t i = 0; i < count; ++i) {
    const TvrGlyphBitmap& g = glyphs[i];
    if (!g.bits || g.width <= 0 || g.rows <= 0) continue;
    const double* p = positions + 3 * i;
    double x = p[0] * a[0][0] + p[1] * a[1][0] + p[2] * a[2][0] + a[3][0];
    double y = p[0] * a[0][1] + p[1] * a[1][1] + p[2] * a[2][1] + a[3][1];
    if (record->perspective) {
      const double w = p[0] * a[0][3] + p[1] * a[1][3] + p[2] * a[2][3] + a[3][3];
      if (std::fabs(w) < 1e-8) continue;
      x /= w;
      y /= w;
    }
    if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9)) continue;
    const int64_t fx = pixel_of(x), fy = pixel_of(y);
    if (fx > x_max || fx + g.width <= x_min || fy > y_max || fy + g.rows <= y_min) continue;
    const int64_t stride = (g.width + 7) / 8;
    const int64_t c0 = std::max<int64_t>(0, x_min - fx), c1 = std::min<int64_t>(g.width, x_max - fx + 1);
    const int64_t r0 = std::max<int64_t>(0, y_min - fy), r1 = std::min<int64_t>(g.rows, y_max - fy + 1);
    for (int64_t r = r0; r < r1; ++r) {
      const uint8_t* row = g.bits + r * stride;
      uint32_t* out = t.color + (fy + r) * t.row_width + fx;
      for (int64_t c = c0; c < c1; ++c)
        if (row[c >> 3] & (0x80u >> (c & 7))) out[c] = color;
    }
  }
  return TVR_OK;
}
