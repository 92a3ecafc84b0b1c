// Cross-file helpers of the software renderer; not for callers outside it.
#pragma once

#include <array>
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

// A vertex or split point: x is whole for vertices, fractional for the split
// point; a holds the interpolated attributes.
template <int N>
struct EdgePoint {
  double x;
  int32_t y;
  double a[N];
};

// One or two parts: the first from apex A down to the flat pair (L, R), the
// second from the flat pair to apex B.
template <int N>
struct TriangleSetup {
  bool first = false, second = false;
  EdgePoint<N> A, B, L, R;
};

// The flat pair of vertices i < j: the smaller x is L; equal x, the later.
template <int N>
inline void flat_pair(const EdgePoint<N>* v, int i, int j, TriangleSetup<N>* s) {
  if (v[i].x < v[j].x) {
    s->L = v[i];
    s->R = v[j];
  } else {
    s->L = v[j];
    s->R = v[i];
  }
}

template <int N>
TriangleSetup<N> setup_triangle(const EdgePoint<N>* v) {
  TriangleSetup<N> s;
  const int32_t y0 = v[0].y, y1 = v[1].y, y2 = v[2].y;
  if (y0 == y1 && y1 == y2) {
    const double x0 = v[0].x, x1 = v[1].x, x2 = v[2].x;
    int m;
    if (x0 < x1)
      m = x1 < x2 ? 1 : (x2 < x0 ? 0 : 2);
    else
      m = x2 < x1 ? 1 : (x0 < x2 ? 0 : 2);
    s.first = true;
    s.A = v[m];
    flat_pair(v, m == 0 ? 1 : 0, m == 2 ? 1 : 2, &s);
    return s;
  }
  int apex = -1, i = 0, j = 0;
  if (y0 == y1) apex = 2, i = 0, j = 1;
  else if (y2 == y0) apex = 1, i = 0, j = 2;
  else if (y1 == y2) apex = 0, i = 1, j = 2;
  if (apex >= 0) {
    flat_pair(v, i, j, &s);
    if (v[apex].y < v[i].y) {
      s.first = true;
      s.A = v[apex];
    } else {
      s.second = true;
      s.B = v[apex];
    }
    return s;
  }
  int lo = 0, mid = 1, hi = 2;
  if (v[lo].y > v[mid].y) std::swap(lo, mid);
  if (v[mid].y > v[hi].y) std::swap(mid, hi);
  if (v[lo].y > v[mid].y) std::swap(lo, mid);
  const EdgePoint<N>& A = v[lo];
  const EdgePoint<N>& M = v[mid];
  const EdgePoint<N>& B = v[hi];
  double t = static_cast<double>(M.y - A.y) / static_cast<double>(B.y - A.y);
  EdgePoint<N> P;
  P.x = A.x + (B.x - A.x) * t;
  P.y = M.y;
  for (int k = 0; k < N; ++k) P.a[k] = A.a[k] + (B.a[k] - A.a[k]) * t;
  s.first = s.second = true;
  s.A = A;
  s.B = B;
  if (M.x > P.x) {
    s.L = P;
    s.R = M;
  } else {
    s.L = M;
    s.R = P;
  }
  return s;
}

// Calls span(y, xl, xr, left, right, delta) for every row, top part first.
// left and right are the edge values at the row; delta / (xr - xl) is the
// step along the span. Each row's ends come afresh from its parameter.
template <int N, class Span>
void walk_triangle(const TriangleSetup<N>& s, Span& span) {
  double left[N], right[N], delta[N];
  if (s.first) {
    const EdgePoint<N>& A = s.A;
    const EdgePoint<N>& L = s.L;
    const EdgePoint<N>& R = s.R;
    const int32_t h = L.y - A.y;
    for (int32_t k = 0; k <= h; ++k) {
      const double t = k == 0 ? 0.0 : static_cast<double>(k) / h;
      const int32_t xl = round_half(A.x + (L.x - A.x) * t);
      const int32_t xr = round_half(A.x + (R.x - A.x) * t);
      for (int i = 0; i < N; ++i) {
        left[i] = A.a[i] + (L.a[i] - A.a[i]) * t;
        right[i] = A.a[i] + (R.a[i] - A.a[i]) * t;
        delta[i] = (R.a[i] - L.a[i]) * t;
      }
      span(A.y + k, xl, xr, left, right, delta);
    }
  }
  if (s.second) {
    const EdgePoint<N>& B = s.B;
    const EdgePoint<N>& L = s.L;
    const EdgePoint<N>& R = s.R;
    const int32_t h = B.y - L.y;
    for (int32_t k = s.first ? 1 : 0; k <= h; ++k) {
      const double t = k == 0 ? 0.0 : static_cast<double>(k) / h;
      const int32_t xl = round_half(L.x + (B.x - L.x) * t);
      const int32_t xr = round_half(R.x + (B.x - R.x) * t);
      for (int i = 0; i < N; ++i) {
        left[i] = L.a[i] + (B.a[i] - L.a[i]) * t;
        right[i] = R.a[i] + (B.a[i] - R.a[i]) * t;
        delta[i] = (R.a[i] - L.a[i]) * (1.0 - t);
      }
      span(L.y + k, xl, xr, left, right, delta);
    }
  }
}

}  // namespace tvri_soft
