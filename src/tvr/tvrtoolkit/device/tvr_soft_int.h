// Cross-file helpers of the software renderer; not for callers outside it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "tvr/tvrtoolkit/device/tvr_soft.h"

namespace tvri_soft {

// v + 0.5 truncated: the renderer's rounding of values it knows are in range.
inline int32_t round_half(double v) { return static_cast<int32_t>(v + 0.5); }

// Saturating conversion to int32 after the caller's rounding: a value beyond
// the range ends on its bound, a NaN on nan_value.
inline int32_t saturate(double v, int32_t nan_value) {
  if (v != v) return nan_value;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The buffer depth of a device depth: clamped into 0 .. far (a NaN is far).
inline uint32_t depth_of(double z, uint32_t far) {
  if (z < 0.0) return 0;
  if (!(z <= static_cast<double>(far))) return far;
  return static_cast<uint32_t>(z + 0.5);
}

// One channel 0 .. 1 as a byte: trunc(c * 255 + 0.5), clamped to 0 .. 255
// (a NaN is 0), so that an out-of-range colour saturates instead of wrapping.
inline uint32_t channel(double c) {
  double v = c * 255.0 + 0.5;
  // Below 1 truncates to 0 as a NaN is made 0: no branch to mispredict.
  v = v > 0.0 ? v : 0.0;
  v = v < 255.0 ? v : 255.0;
  return static_cast<uint32_t>(v);
}
inline uint32_t pack(double r, double g, double b) {
  return channel(r) << 16 | channel(g) << 8 | channel(b);
}
inline uint32_t pack(const double* c) { return pack(c[0], c[1], c[2]); }

// byte / 255 for every byte, computed once (the same doubles as dividing).
constexpr std::array<double, 256> make_byte_units() {
  std::array<double, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = i / 255.0;
  return t;
}
inline constexpr std::array<double, 256> kByteUnit = make_byte_units();

// A packed 0x00RRGGBB word as three channels 0 .. 1.
inline void unpack(uint32_t c, double* out) {
  out[0] = kByteUnit[(c >> 16) & 0xFF];
  out[1] = kByteUnit[(c >> 8) & 0xFF];
  out[2] = kByteUnit[c & 0xFF];
}

// The stipple level the pixel test applies: anything outside 1 .. 16 (-1 after
// reset_state) is opaque.
inline int32_t stipple_level(const TvriSoftTarget& t) {
  return t.stipple_level >= 1 && t.stipple_level <= 16 ? t.stipple_level : 0;
}
// The row's mask: bit x & 15 lets column x through.
inline uint32_t stipple_row(int32_t level, int32_t y) {
  return level ? tvri_soft_stipple_masks[level][y & 15] : 0xFFFFu;
}

// The render-state block in force: the current one, else the draw block.
inline TvrRenderState* block_of(TvrPad* pad) {
  return pad->current_block ? pad->current_block : &pad->blocks[TVR_PAD_DRAW_BLOCK];
}

// The model-to-raster matrix, or null while it is stale: its update belongs
// to the render state, which does not provide it yet.
const TvrM4x4* model_to_raster(TvrPad* pad);

// The current space frame's record, or null.
const TvrSpaceRecord* space_record(const TvrPad* pad);

// True when the bound target holds pixel (x, y).
inline bool inside(const TvriSoftTarget& t, int32_t x, int32_t y) {
  return t.color && t.depth && x >= 0 && y >= 0 && x < t.row_width && y < t.rows;
}

// ---- The triangle walk shared by the untextured and textured rasterisers ----

// The pixel that holds a device coordinate, saturated into int32 (a NaN
// gives nan_value).
inline int32_t pixel_of(double v, int32_t nan_value) {
  return v != v ? nan_value : saturate(std::floor(v), nan_value);
}

// A vertex in device coordinates (pixel (i, j) covers [i, i + 1) x
// [j, j + 1)) with N attributes.
template <int N>
struct EdgePoint {
  double x, y;
  double a[N];
};

// The pixels a walk may write, inclusive.
struct PixelBox {
  int32_t x0, x1, y0, y1;
};

// The raster target, cut to the current space frame's pixel bounds when the
// pad has one.
PixelBox pixel_box(const TvrPad* pad, const TvriSoftTarget& t);

// Vertices go to OpenGL's sub-pixel grid (1/256 pixel), so that positions
// and edge ties come out as Mesa's; beyond 2^30 pixels they stand as given.
inline double snap_subpixel(double v) {
  if (!(std::fabs(v) < 1073741824.0)) return v;
  // nearbyint(v * 256) without the library call, for a rasteriser that
  // snaps every vertex it sees: adding and taking away 1.5 x 2^52 leaves no
  // bits below the unit, rounded to nearest with ties to even as nearbyint
  // rounds, and copysign keeps the sign of a zero.
  constexpr double kUnit = 6755399441055744.0;
  const double s = v * 256.0;
  return std::copysign((s + kUnit) - kUnit, s) / 256.0;
}

// ceil(v) without the library's sequence (the build targets processors
// without a rounding instruction): the same value for every double, the
// sign of a zero aside, which no caller reads.
inline double ceil_of(double v) {
  if (!(std::fabs(v) < 2251799813685248.0)) return std::ceil(v);  // 2^51
  // Adding and taking away 1.5 x 2^52 rounds to the nearest whole number.
  constexpr double kUnit = 6755399441055744.0;
  const double r = (v + kUnit) - kUnit;
  return r < v ? r + 1.0 : r;
}

// Where a triangle covers pixels, from its corners snapped to the sub-pixel
// grid: the rows whose centres it spans and, row by row, the pixels whose
// centres lie inside, as OpenGL rasterises: a centre on a left or a bottom
// edge (the top edge of a top-down picture) is inside, one on a right or a
// top edge outside, so triangles that share an edge cover each of its
// pixels once. One reckoning for the walk and for callers that only ask
// whether a triangle covers anything.
struct RowCover {
  double x[3], y[3];  // snapped, in the corners' order
  int lo, mid, hi;    // the corners from below to above
  bool long_left;     // the edge lo-hi is the left one
  double first, last;  // rows of the box: none when first > last
  // The spans of rows first and first + 1 once covers_nothing has worked
  // them out, for the walk.
  bool known;
  double known_xl[2], known_xr[2];

  // False when the triangle spans no row centre of the box: many triangles
  // of a large model lie between two row centres.
  bool set(const double* xs, const double* ys, const PixelBox& box) {
    double sx[3], sy[3];
    for (int i = 0; i < 3; ++i) {
      sx[i] = snap_subpixel(xs[i]);
      sy[i] = snap_subpixel(ys[i]);
    }
    return set_snapped(sx, sy, box);
  }
  // The same from corners already snapped.
  bool set_snapped(const double* xs, const double* ys, const PixelBox& box) {
    for (int i = 0; i < 3; ++i) {
      x[i] = xs[i];
      y[i] = ys[i];
    }
    known = false;
    lo = 0, mid = 1, hi = 2;
    if (y[lo] > y[mid]) std::swap(lo, mid);
    if (y[mid] > y[hi]) std::swap(mid, hi);
    if (y[lo] > y[mid]) std::swap(lo, mid);
    first = ceil_of(y[lo] - 0.5);
    last = ceil_of(y[hi] - 0.5) - 1.0;
    if (first < box.y0) first = box.y0;
    if (last > box.y1) last = box.y1;
    if (!(first <= last)) return false;
    // M lies to the right of the long edge.
    long_left = (x[hi] - x[lo]) * (y[mid] - y[lo]) - (y[hi] - y[lo]) * (x[mid] - x[lo]) < 0.0;
    return true;
  }
  // x of the non-horizontal edge from corner p up to corner q at height h:
  // one formula for both triangles that share the edge, so they meet
  // without a gap or an overlap.
  double edge_x(int p, int q, double h) const {
    return x[p] + (h - y[p]) * ((x[q] - x[p]) / (y[q] - y[p]));
  }
  // The pixels xl .. xr of a row of the box whose centres lie inside: none
  // when xl > xr.
  void span(double row, const PixelBox& box, double* xl, double* xr) const {
    const double yc = row + 0.5;
    const double xlong = edge_x(lo, hi, yc);
    const double xshort = yc < y[mid] ? edge_x(lo, mid, yc) : edge_x(mid, hi, yc);
    const double left = long_left ? xlong : xshort, right = long_left ? xshort : xlong;
    *xl = ceil_of(left - 0.5);
    *xr = ceil_of(right - 0.5) - 1.0;
    if (*xl < box.x0) *xl = box.x0;
    if (*xr > box.x1) *xr = box.x1;
  }
  // True when the triangle is found to cover no pixel; rows are looked at
  // only for triangles a row or two high (most of a large model's), so a
  // false answer does not promise a pixel.
  bool covers_nothing(const PixelBox& box) {
    if (last - first > 1.0) return false;
    bool any = false;
    for (int k = 0; first + k <= last; ++k) {
      span(first + k, box, &known_xl[k], &known_xr[k]);
      any |= known_xl[k] <= known_xr[k];
    }
    known = true;
    return !any;
  }
};

// Calls span(y, xl, xr, a, da) for every row of the box with covered pixels
// (RowCover's): pixels xl .. xr (xl <= xr) of row y. a holds the attributes
// at the centre of pixel xl, da their step from pixel to pixel: the plane
// through the vertices' attributes; only the first Used are worked out (a
// flat span reads no colour), the others are 0. A triangle without area,
// or with a coordinate that is not a number, covers nothing. made: the
// cover of in's corners in box, already set and spanning a row.
template <int N, int Used = N, class Span>
void walk_triangle(const EdgePoint<N>* in, const PixelBox& box, Span& span, const RowCover* made = nullptr) {
  static_assert(Used >= 0 && Used <= N);
  RowCover own;
  if (!made) {
    const double xs[3] = {in[0].x, in[1].x, in[2].x}, ys[3] = {in[0].y, in[1].y, in[2].y};
    if (!own.set(xs, ys, box)) return;
    made = &own;
  }
  const RowCover& r = *made;
  const double x1 = r.x[1] - r.x[0], y1 = r.y[1] - r.y[0];
  const double x2 = r.x[2] - r.x[0], y2 = r.y[2] - r.y[0];
  const double area = x1 * y2 - x2 * y1;
  if (!(area != 0.0) || !std::isfinite(area)) return;
  double gx[N] = {}, gy[N] = {};
  for (int i = 0; i < Used; ++i) {
    const double d1 = in[1].a[i] - in[0].a[i], d2 = in[2].a[i] - in[0].a[i];
    gx[i] = (d1 * y2 - d2 * y1) / area;
    gy[i] = (x1 * d2 - x2 * d1) / area;
  }
  double a[N] = {};
  int k = 0;
  for (double row = r.first; row <= r.last; row += 1.0, ++k) {
    double xl, xr;
    if (r.known) {
      xl = r.known_xl[k];
      xr = r.known_xr[k];
    } else {
      r.span(row, box, &xl, &xr);
    }
    if (!(xl <= xr)) continue;
    const double dx = xl + 0.5 - r.x[0], dy = row + 0.5 - r.y[0];
    for (int i = 0; i < Used; ++i) a[i] = in[0].a[i] + gx[i] * dx + gy[i] * dy;
    span(static_cast<int32_t>(row), static_cast<int32_t>(xl), static_cast<int32_t>(xr), a, gx);
  }
}

// The buffers and pixel rules a triangle's spans are written with.
struct SpanTarget {
  uint32_t* color;
  uint32_t* depth;
  int32_t row_width;
  uint32_t far;
  int32_t half_tolerance;
  int32_t level;  // stipple
};

// What the untextured rasteriser works out from the pad and the target
// before a triangle, once for many: it holds while only triangles are drawn.
struct RasterSetup : SpanTarget {
  bool ready;  // a pad and a bound target
  bool paint_far, blend, depth_test;
  PixelBox box;
};
RasterSetup raster_setup(TvrPad* pad);
// tvri_softshade_raster_triangle with the setup made for pad and the side's
// opacity given; cover: the cover of v's corners in the setup's box when
// the caller has set it (and found that it spans a row).
void raster_with(const RasterSetup& setup, TvrPad* pad, const TvrRasterPoint* v, int16_t color_writes_off,
                 double opacity, const RowCover* cover = nullptr);

}  // namespace tvri_soft
