// The software line rasteriser: polyline records mapped to device pixels,
// and Bresenham segments with depth and colour interpolated along them.
#include <cstdlib>

#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/device/tvr_soft_int.h"

using namespace tvri_soft;

namespace {

struct LineEnd {
  int32_t x, y;
  double z;
  const double* c;
};

// Writes n + 1 pixels from start, stepping by (sx, sy) on the major axis and
// by the Bresenham error on the minor one. minor_x: the minor axis is x.
struct LineWriter {
  TvriSoftTarget t;
  uint32_t far;
  bool depth_test, interp_depth, interp_color;
  uint32_t depth0, color0;

  void plot(int32_t x, int32_t y, double z, const double* c) const {
    const int64_t i = static_cast<int64_t>(y) * t.row_width + x;
    const uint32_t colour = interp_color ? pack(c) : color0;
    if (depth_test) {
      const uint32_t d = interp_depth ? depth_of(z, far) : depth0;
      if (d > t.depth[i]) return;
      t.depth[i] = d;
    }
    t.color[i] = colour;
  }
};

// An end of a segment: its pixel, depth and colour.
struct LinePoint {
  int32_t x, y;
  double depth;
  const double* color;
};
LinePoint line_point(const TvrRasterPoint& p) {
  return LinePoint{pixel_of(p.x, -1), pixel_of(p.y, -1), p.depth, p.color};
}

}  // namespace

TvrStatus tvri_softshade_raster_line(TvrPad* pad, const TvrRasterPoint* pa,
                                     const TvrRasterPoint* pb) {
  const TvriSoftTarget& t = tvri_soft_target();
  if (!pad || !pa || !pb) return TVR_OK;
  // The segment runs between the pixels that hold its ends.
  const LinePoint ea = line_point(*pa), eb = line_point(*pb);
  const LinePoint* a = &ea;
  const LinePoint* b = &eb;
  if (!inside(t, a->x, a->y) || !inside(t, b->x, b->y)) return TVR_OK;
  LineWriter w{t, pad->caps.depth_mask, t.depth_test != 0, false, false, 0, 0};
  w.color0 = pack(a->color);
  w.interp_color = pack(b->color) != w.color0;
  if (w.depth_test) {
    const double dz = b->depth - a->depth;
    w.interp_depth = dz < -0.5 || dz > 0.5;
    w.depth0 = depth_of(a->depth, w.far);
  }

  const int32_t dx = b->x - a->x, dy = b->y - a->y;
  if (dx == 0 && dy == 0) {
    const LinePoint* e = a->depth >= b->depth ? b : a;
    w.plot(a->x, a->y, e->depth, e->color);
    return TVR_OK;
  }
  const int32_t adx = std::abs(dx), ady = std::abs(dy);
  // Vertical and horizontal lines run upwards and rightwards; of the others,
  // x-major lines start at the smaller x, y-major lines at the smaller y.
  bool x_major;
  if (dx == 0)
    x_major = false;
  else if (dy == 0)
    x_major = true;
  else
    x_major = ady < adx || (ady == adx && (dx > 0) != (dy > 0));
  const bool swap = x_major ? dx < 0 : dy < 0;
  const LinePoint* s = swap ? b : a;
  const LinePoint* f = swap ? a : b;
  const int32_t n = x_major ? adx : ady;
  const int32_t m = x_major ? ady : adx;
  const int32_t minor_step = x_major ? (f->y > s->y ? 1 : -1) : (f->x > s->x ? 1 : -1);

  const double inv = 1.0 / n;
  const double dz = (f->depth - s->depth) * inv;
  const double dc[3] = {(f->color[0] - s->color[0]) * inv, (f->color[1] - s->color[1]) * inv,
                        (f->color[2] - s->color[2]) * inv};
  double z = s->depth;
  double c[3] = {s->color[0], s->color[1], s->color[2]};
  int32_t x = s->x, y = s->y;
  int32_t e = 2 * m - n;
  for (int32_t j = 0; j <= n; ++j) {
    w.plot(x, y, z, c);
    if (x_major)
      ++x;
    else
      ++y;
    if (e <= 0) {
      e += 2 * m;
    } else {
      e += 2 * m - 2 * n;
      if (x_major)
        y += minor_step;
      else
        x += minor_step;
    }
    z += dz;
    c[0] += dc[0];
    c[1] += dc[1];
    c[2] += dc[2];
  }
  return TVR_OK;
}

namespace {

// The low 24 bits of a packed colour, or of the colour reference a value
// with the top bit names (an unknown one is used as it stands).
void line_color(TvrPad* pad, uint32_t value, double* out) {
  if (value & 0x80000000u) {
    uint32_t rgb = 0;
    if (itvrColorrefIndexToRGB(pad->context, value, &rgb) == TVR_OK) value = rgb;
  }
  unpack(value, out);
}

struct Mapper {
  const TvrM4x4* m;
  bool perspective;
  int32_t bounds[4];

  void map(const float* p, TvrRasterPoint* out) const {
    const double x = p[0], y = p[1], z = p[2];
    const auto& a = m->matrix;
    double X = x * a[0][0] + y * a[1][0] + z * a[2][0] + a[3][0];
    double Y = x * a[0][1] + y * a[1][1] + z * a[2][1] + a[3][1];
    double Z = x * a[0][2] + y * a[1][2] + z * a[2][2] + a[3][2];
    if (perspective) {
      const double W = x * a[0][3] + y * a[1][3] + z * a[2][3] + a[3][3];
      X /= W;
      Y /= W;
      Z /= W;
    }
    // The pixel that holds the point, as for triangles: pixel (i, j) covers
    // [i, i + 1) x [j, j + 1), so rounding would draw lines half a pixel
    // up and to the right of the faces they border.
    int32_t px = pixel_of(X, bounds[1]);
    int32_t py = pixel_of(Y, bounds[3]);
    px = px < bounds[0] ? bounds[0] : (px > bounds[1] ? bounds[1] : px);
    py = py < bounds[2] ? bounds[2] : (py > bounds[3] ? bounds[3] : py);
    out->x = px;
    out->y = py;
    out->depth = Z;
  }
};

}  // namespace

TvrStatus tvri_softshade_draw_polyline(TvrPad* pad, const TvrPipePolyline* p) {
  if (!pad || !p) return TVR_OK;
  const TvrM4x4* m = model_to_raster(pad);
  const TvrSpaceRecord* record = space_record(pad);
  if (!m || !record) return TVR_NOT_SUPPORTED;
  Mapper map{m, record->perspective != 0, {}};
  for (int i = 0; i < 4; ++i) map.bounds[i] = record->pixel_bounds[i];

  TvrRasterPoint prev{}, cur{};
  map.map(p->first, &cur);
  line_color(pad, p->first_color, cur.color);
  const int64_t stride = p->stride;
  for (int32_t k = 0; k < p->count; ++k) {
    const int64_t i = k * stride;
    prev = cur;
    map.map(p->middle + 3 * i, &cur);
    if (p->mode == TVR_PIPE_COLOR_POINT) line_color(pad, p->middle_colors[i], cur.color);
    pad->ops.raster_line(pad, &prev, &cur);
    if (p->mode == TVR_PIPE_COLOR_SEGMENT) line_color(pad, p->middle_colors[i], cur.color);
  }
  prev = cur;
  map.map(p->last, &cur);
  if (p->mode == TVR_PIPE_COLOR_POINT) line_color(pad, p->last_color, cur.color);
  pad->ops.raster_line(pad, &prev, &cur);
  return TVR_OK;
}
