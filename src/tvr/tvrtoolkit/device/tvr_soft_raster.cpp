// The software triangle rasteriser: untextured triangles, the far-depth
// paint and the far-depth fill.
//
// Coverage is OpenGL's: the pixels whose centres lie inside, with its rule
// for centres on an edge; depth and colour come from the triangle's planes
// at the pixel centres. The pixel rule, the depth test and flat or Gouraud
// colour are chosen once per call; each combination gets its own span loop
// by instantiation, so the loops test only the stipple row.
#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/device/tvr_soft_int.h"

using namespace tvri_soft;

// Rows 0-3 of each level; rows 4-15 repeat them.
#define TVRI_STIPPLE(a, b, c, d) {a, b, c, d, a, b, c, d, a, b, c, d, a, b, c, d}
const uint16_t tvri_soft_stipple_masks[17][16] = {
    TVRI_STIPPLE(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), TVRI_STIPPLE(0x7777, 0xFFFF, 0xFFFF, 0xFFFF),
    TVRI_STIPPLE(0x7777, 0xFFFF, 0xDDDD, 0xFFFF), TVRI_STIPPLE(0x5555, 0xFFFF, 0x7777, 0xFFFF),
    TVRI_STIPPLE(0x5555, 0xFFFF, 0x5555, 0xFFFF), TVRI_STIPPLE(0x5555, 0xBBBB, 0x5555, 0xFFFF),
    TVRI_STIPPLE(0x5555, 0xBBBB, 0x5555, 0xEEEE), TVRI_STIPPLE(0x5555, 0xAAAA, 0x5555, 0xEEEE),
    TVRI_STIPPLE(0x5555, 0xAAAA, 0x5555, 0xAAAA), TVRI_STIPPLE(0x5555, 0xAAAA, 0x4444, 0xAAAA),
    TVRI_STIPPLE(0x5555, 0x8888, 0x5555, 0x2222), TVRI_STIPPLE(0xAAAA, 0x1111, 0xAAAA, 0x0000),
    TVRI_STIPPLE(0xAAAA, 0x0000, 0xAAAA, 0x0000), TVRI_STIPPLE(0xAAAA, 0x0000, 0x8888, 0x0000),
    TVRI_STIPPLE(0x8888, 0x0000, 0x2222, 0x0000), TVRI_STIPPLE(0x8888, 0x0000, 0x0000, 0x0000),
    TVRI_STIPPLE(0x0000, 0x0000, 0x0000, 0x0000),
};
#undef TVRI_STIPPLE

namespace {

enum Rule { kOpaque, kBlend, kDepthOnly, kPaintFar, kFarFill };

// Attributes: 0 depth, 1-3 red, green, blue.
constexpr int kAttrs = 4;
typedef EdgePoint<kAttrs> Point;

struct SpanState : SpanTarget {
  double opacity;
  uint32_t flat;       // packed colour of a flat triangle
  double flat_src[3];  // its channels as byte / 255
};

template <Rule R, bool DepthTest, bool Gouraud>
struct Span {
  const SpanState& s;

  inline uint32_t blend(uint32_t dst, const double* c) const {
    const double keep = (1.0 - s.opacity) / 255.0;
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
      const int shift = 16 - 8 * k;
      const double src = Gouraud ? c[k] : s.flat_src[k];
      double v = s.opacity * src + static_cast<double>((dst >> shift) & 0xFF) * keep;
      if (v > 1.0) v = 1.0;
      out |= channel(v) << shift;
    }
    return out;
  }

  inline void pixel(uint32_t* crow, uint32_t* drow, int32_t x, uint32_t mask, double z,
                    const double* c) const {
    const bool through = (mask >> (x & 15)) & 1u;
    if constexpr (R == kFarFill) {
      drow[x] = s.far;
    } else if constexpr (R == kPaintFar) {
      if (!through) return;
      crow[x] = Gouraud ? pack(c) : s.flat;
      drow[x] = s.far;
    } else if constexpr (R == kBlend) {
      if constexpr (DepthTest) {
        const uint32_t d = depth_of(z, s.far);
        const int32_t nearer = static_cast<int32_t>((drow[x] >> 1) - (d >> 1));
        if (nearer <= s.half_tolerance) return;
        drow[x] = d;
      }
      crow[x] = blend(crow[x], c);
    } else if constexpr (R == kDepthOnly) {
      const uint32_t d = depth_of(z, s.far);
      if (d <= drow[x] && through) drow[x] = d;
    } else {
      if constexpr (DepthTest) {
        const uint32_t d = depth_of(z, s.far);
        if (d > drow[x] || !through) return;
        drow[x] = d;
      } else {
        if (!through) return;
      }
      crow[x] = Gouraud ? pack(c) : s.flat;
    }
  }

  // Pixels xl .. xr of row y; a: depth and colour at xl, da: their steps.
  void operator()(int32_t y, int32_t xl, int32_t xr, const double* a, const double* da) const {
    uint32_t* crow = s.color + static_cast<int64_t>(y) * s.row_width;
    uint32_t* drow = s.depth + static_cast<int64_t>(y) * s.row_width;
    const uint32_t mask = stipple_row(s.level, y);
    constexpr bool kDepth = R != kPaintFar && R != kFarFill && (DepthTest || R == kDepthOnly);
    double z = a[0];
    const double dz = da[0];
    if constexpr (Gouraud) {
      double c[3] = {a[1], a[2], a[3]};
      for (int32_t x = xl; x <= xr; ++x) {
        pixel(crow, drow, x, mask, z, c);
        z += dz;
        c[0] += da[1];
        c[1] += da[2];
        c[2] += da[3];
      }
    } else {
      for (int32_t x = xl; x <= xr; ++x) {
        pixel(crow, drow, x, mask, z, nullptr);
        if (kDepth) z += dz;
      }
    }
  }
};

template <Rule R, bool DepthTest, bool Gouraud>
void run(const Point* p, const PixelBox& box, const SpanState& s, const RowCover* cover) {
  Span<R, DepthTest, Gouraud> span{s};
  // The planes the span reads: the colours only when Gouraud, the depth
  // only where it is tested or written.
  constexpr int kUsed = Gouraud ? kAttrs : (R == kPaintFar || R == kFarFill) ? 0 : 1;
  walk_triangle<kAttrs, kUsed>(p, box, span, cover);
}

template <Rule R, bool DepthTest>
void run_colour(const Point* p, const PixelBox& box, const SpanState& s, bool gouraud, const RowCover* cover) {
  if (gouraud)
    run<R, DepthTest, true>(p, box, s, cover);
  else
    run<R, DepthTest, false>(p, box, s, cover);
}

void to_points(const TvrRasterPoint* v, Point* p) {
  for (int i = 0; i < 3; ++i) {
    p[i].x = v[i].x;
    p[i].y = v[i].y;
    p[i].a[0] = v[i].depth;
    for (int k = 0; k < 3; ++k) p[i].a[1 + k] = v[i].color[k];
  }
}

// *gouraud: the corners' colours pack apart (else the triangle is flat).
SpanState state_for(const RasterSetup& r, double opacity, const TvrRasterPoint* v, bool* gouraud) {
  SpanState s{};
  static_cast<SpanTarget&>(s) = r;
  s.opacity = opacity;
  s.flat = pack(v[0].color);
  *gouraud = s.flat != pack(v[1].color) || s.flat != pack(v[2].color);
  unpack(s.flat, s.flat_src);
  return s;
}

void paint_far(const RasterSetup& r, const Point* p, const TvrRasterPoint* v, double opacity,
               const RowCover* cover) {
  bool gouraud;
  const SpanState s = state_for(r, opacity, v, &gouraud);
  run_colour<kPaintFar, false>(p, r.box, s, gouraud, cover);
}

}  // namespace

TvrStatus tvri_soft_paint_far_triangle(TvrPad* pad, const TvrRasterPoint* v) {
  const RasterSetup r = raster_setup(pad);
  if (!r.ready || !v) return TVR_OK;
  Point p[3];
  to_points(v, p);
  paint_far(r, p, v, tvri_soft_opacity(), nullptr);
  return TVR_OK;
}

TvrStatus tvri_soft_far_fill_triangle(TvrPad* pad, const TvrRasterPoint* v) {
  const RasterSetup r = raster_setup(pad);
  if (!r.ready || !v) return TVR_OK;
  Point p[3];
  to_points(v, p);
  bool gouraud;
  const SpanState s = state_for(r, tvri_soft_opacity(), v, &gouraud);
  run<kFarFill, false, false>(p, r.box, s, nullptr);
  return TVR_OK;
}

namespace tvri_soft {

RasterSetup raster_setup(TvrPad* pad) {
  RasterSetup r{};
  const TvriSoftTarget& t = tvri_soft_target();
  r.ready = pad && t.color && t.depth;
  if (!r.ready) return r;
  r.box = pixel_box(pad, t);
  const TvrRenderState* block = block_of(pad);
  r.paint_far = block->pass_kind == 256;
  r.blend = block->blend_mode != 0;
  r.depth_test = t.depth_test != 0;
  r.color = t.color;
  r.depth = t.depth;
  r.row_width = t.row_width;
  r.far = pad->caps.depth_mask;
  r.half_tolerance = static_cast<int32_t>(pad->caps.depth_words[0] >> 1);
  r.level = stipple_level(t);
  return r;
}

void raster_with(const RasterSetup& r, TvrPad* pad, const TvrRasterPoint* v, int16_t color_writes_off,
                 double opacity, const RowCover* cover) {
  if (!r.ready || !v) return;
  RowCover own;
  if (!cover) {
    const double xs[3] = {v[0].x, v[1].x, v[2].x}, ys[3] = {v[0].y, v[1].y, v[2].y};
    if (!own.set(xs, ys, r.box) || own.covers_nothing(r.box)) return;
    cover = &own;
  }
  Point p[3];
  to_points(v, p);
  if (r.paint_far) {
    paint_far(r, p, v, opacity, cover);
    return;
  }
  bool gouraud;
  const SpanState s = state_for(r, opacity, v, &gouraud);
  if (color_writes_off) {
    // Without the depth test there is no depth to write.
    if (r.depth_test) run<kDepthOnly, true, false>(p, r.box, s, cover);
    return;
  }
  if (r.blend) {
    if (r.depth_test)
      run_colour<kBlend, true>(p, r.box, s, gouraud, cover);
    else
      run_colour<kBlend, false>(p, r.box, s, gouraud, cover);
  } else {
    if (r.depth_test)
      run_colour<kOpaque, true>(p, r.box, s, gouraud, cover);
    else
      run_colour<kOpaque, false>(p, r.box, s, gouraud, cover);
  }
}

}  // namespace tvri_soft

TvrStatus tvri_softshade_raster_triangle(TvrPad* pad, const TvrRasterPoint* v,
                                         int16_t color_writes_off) {
  raster_with(raster_setup(pad), pad, v, color_writes_off, tvri_soft_opacity());
  return TVR_OK;
}
