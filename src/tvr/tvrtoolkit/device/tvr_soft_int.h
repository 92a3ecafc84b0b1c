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
  if (!(v >= 1.0)) return 0;
  if (v >= 255.0) return 255;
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

// x of a non-horizontal edge at height y, from its lower end p to its upper
// end q: one formula for both triangles that share the edge, so they meet
// without a gap or an overlap.
template <int N>
inline double edge_x(const EdgePoint<N>& p, const EdgePoint<N>& q, double y) {
  return p.x + (y - p.y) * ((q.x - p.x) / (q.y - p.y));
}

// The rows of the box whose centres lie in [lo, hi): none when first > last.
inline void centre_rows(double lo, double hi, const PixelBox& box, double* first, double* last) {
  *first = std::ceil(lo - 0.5);
  *last = std::ceil(hi - 0.5) - 1.0;
  if (*first < box.y0) *first = box.y0;
  if (*last > box.y1) *last = box.y1;
}

// True when the three heights, snapped, span no row centre of the box, so
// that walk_triangle would draw nothing: many triangles of a large model lie
// between two row centres, and end here before any set-up.
inline bool spans_no_row(const double* y, const PixelBox& box) {
  double lo = snap_subpixel(y[0]), hi = lo;
  for (int i = 1; i < 3; ++i) {
    const double s = snap_subpixel(y[i]);
    if (s < lo) lo = s;
    if (s > hi) hi = s;
  }
  double first, last;
  centre_rows(lo, hi, box, &first, &last);
  return !(first <= last);
}
template <int N>
bool covers_no_row(const EdgePoint<N>* in, const PixelBox& box) {
  const double y[3] = {in[0].y, in[1].y, in[2].y};
  return spans_no_row(y, box);
}

// Calls span(y, xl, xr, a, da) for every row of the box with covered pixels:
// pixels xl .. xr (xl <= xr) of row y whose centres lie inside the triangle,
// as OpenGL rasterises: a centre on a left or a bottom edge (the top edge of
// a top-down picture) is inside, one on a right or a top edge outside, so
// triangles that share an edge cover each of its pixels once. a holds the
// attributes at the centre of pixel xl, da their step from pixel to pixel:
// the plane through the vertices' attributes. A triangle without area, or
// with a coordinate that is not a number, covers nothing.
template <int N, class Span>
void walk_triangle(const EdgePoint<N>* in, const PixelBox& box, Span& span) {
  EdgePoint<N> v[3] = {in[0], in[1], in[2]};
  for (EdgePoint<N>& p : v) {
    p.x = snap_subpixel(p.x);
    p.y = snap_subpixel(p.y);
  }
  const double x1 = v[1].x - v[0].x, y1 = v[1].y - v[0].y;
  const double x2 = v[2].x - v[0].x, y2 = v[2].y - v[0].y;
  const double area = x1 * y2 - x2 * y1;
  if (!(area != 0.0) || !std::isfinite(area)) return;
  double gx[N], gy[N];
  for (int i = 0; i < N; ++i) {
    const double d1 = v[1].a[i] - v[0].a[i], d2 = v[2].a[i] - v[0].a[i];
    gx[i] = (d1 * y2 - d2 * y1) / area;
    gy[i] = (x1 * d2 - x2 * d1) / area;
  }
  // A below, M in the middle, B above.
  int lo = 0, mid = 1, hi = 2;
  if (v[lo].y > v[mid].y) std::swap(lo, mid);
  if (v[mid].y > v[hi].y) std::swap(mid, hi);
  if (v[lo].y > v[mid].y) std::swap(lo, mid);
  const EdgePoint<N>& A = v[lo];
  const EdgePoint<N>& M = v[mid];
  const EdgePoint<N>& B = v[hi];
  // The long edge A-B is the left one when M lies to its right.
  const bool long_left = (B.x - A.x) * (M.y - A.y) - (B.y - A.y) * (M.x - A.x) < 0.0;
  double first, last;
  centre_rows(A.y, B.y, box, &first, &last);
  double a[N];
  for (double row = first; row <= last; row += 1.0) {
    const double yc = row + 0.5;
    const double xlong = edge_x(A, B, yc);
    const double xshort = yc < M.y ? edge_x(A, M, yc) : edge_x(M, B, yc);
    const double left = long_left ? xlong : xshort, right = long_left ? xshort : xlong;
    double xl = std::ceil(left - 0.5), xr = std::ceil(right - 0.5) - 1.0;
    if (xl < box.x0) xl = box.x0;
    if (xr > box.x1) xr = box.x1;
    if (!(xl <= xr)) continue;
    const double dx = xl + 0.5 - v[0].x, dy = yc - v[0].y;
    for (int i = 0; i < N; ++i) a[i] = v[0].a[i] + gx[i] * dx + gy[i] * dy;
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
// opacity given; spans_rows: the caller found that the heights span a row
// centre of the setup's box.
void raster_with(const RasterSetup& setup, TvrPad* pad, const TvrRasterPoint* v, int16_t color_writes_off,
                 double opacity, bool spans_rows = false);

}  // namespace tvri_soft
