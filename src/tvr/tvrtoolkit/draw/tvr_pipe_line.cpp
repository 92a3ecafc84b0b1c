// The clip and line pipeline: sphere test, front-plane split, dashes,
// widening and clipping of polylines, and the polyline-set and segment-set
// entries.
#include <cmath>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe_int.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// All four entries start out null. The sphere test goes on without its clipper, while
// itvrPipeClipPolyline returns TVR_NOT_SUPPORTED when the one its colour mode needs is missing.
TvrPipeClippers g_clippers;

// The dash stage's work arrays: made once, emptied at each use.
float* g_dash_starts;
// Both arrays hold three floats a point, so dash i runs from g_dash_starts[3 * i] to g_dash_ends[3
// * i]. The dash loop still reads them while the widening stage runs, so no later stage may enter
// the dash stage again.
float* g_dash_ends;
std::vector<float> g_device_points;

void empty_dash_arrays() {
  xar_alloc_or_resize(&g_dash_starts, 0, 3 * sizeof(float), 50);
  xar_alloc_or_resize(&g_dash_ends, 0, 3 * sizeof(float), 50);
}

// Point i of a polyline (0 first, count + 1 last).
const float* point_at(const TvrPipePolyline* p, int32_t i, int32_t n) {
  if (i == 0) return p->first;
  if (i == n - 1) return p->last;
  // The stride counts points, not floats: with stride 2, point 3 lies 3 * 2 * 2 = 12 floats into
  // middle. The cast comes before the product so that long arrays do not overflow 32 bits.
  return p->middle + 3 * static_cast<ptrdiff_t>(i - 1) * p->stride;
}
// Reads colours with the same stride as point_at. A polyline without middle colours gives 0 for
// its inner points, so callers ask only in the modes that carry them.
uint32_t color_at(const TvrPipePolyline* p, int32_t i, int32_t n) {
  if (i == 0) return p->first_color;
  if (i == n - 1) return p->last_color;
  return p->middle_colors ? p->middle_colors[static_cast<ptrdiff_t>(i - 1) * p->stride] : 0;
}
// A negative count is read as 0, so the result is at least 2 and every walk over a polyline has
// one segment or more.
int32_t points_of(const TvrPipePolyline* p) { return (p->count > 0 ? p->count : 0) + 2; }

// Positive or zero on the side the plane keeps. The value is a true distance only for a unit
// normal; the split uses ratios of two such values, where the normal's length cancels.
double front_distance(const double* plane, const float* q) {
  return plane[0] * q[0] + plane[1] * q[1] + plane[2] * q[2] + plane[3];
}
void lerp(const float* a, const float* b, double t, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(a[k] + t * (b[k] - a[k]));
}

}  // namespace

namespace tvri_pipe {

const TvrPipeClippers& clippers() { return g_clippers; }

// A null pad comes back as null, which itvrPipeColorRgb allows for. state() dereferences its
// argument and must not be given one.
TvrPad* target(TvrPad* pad) {
  TvrWindow* w = pad ? pad->window : nullptr;
  return w && w->current ? w->current : pad;
}
TvrRenderState* state(TvrPad* pad) {
  return pad->current_block ? pad->current_block : &pad->blocks[TVR_PAD_DRAW_BLOCK];
}
// Null when the pad has no window or the window has no current frame. Callers then take a parallel
// view, no user planes and a line width of 0.
TvrSpaceFrame* frame(TvrPad* pad) {
  return pad && pad->window ? pad->window->current_frame : nullptr;
}
bool perspective(TvrPad* pad) {
  TvrSpaceFrame* f = frame(pad);
  return f && f->record && f->record->perspective;
}
// Both fields take the same mode, and the early return needs both to match. Raising the bit
// without a change could make apply_attributes send the group again.
void set_face_mode(TvrRenderState* rs, int32_t mode) {
  if (rs->lit_sides == mode && rs->face_selection == mode) return;
  rs->lit_sides = rs->face_selection = mode;
  rs->device_change_bits |= 0x800;  // face mode changed
}
void set_blend_mode(TvrRenderState* rs, int32_t blend) {
  if (rs->blend_mode == blend) return;
  rs->blend_mode = blend;
  rs->device_change_bits |= 0x1000;  // blend mode changed
}
void mark_drawn(TvrPad* pad) {
  if (pad && pad->window && !state(pad)->no_mark) pad->window->dirty = 1;
}
int32_t modelling_mode(TvrPad* pad) { return state(target(pad))->placed_elsewhere ? 2 : 1; }
// The mode is used as a bit: mode 2 is drawn while modes_hidden is 1 and skipped once bit 2 is set
// there. Without a frame no mode is drawn.
bool mode_drawn(TvrPad* pad, int32_t mode) {
  TvrSpaceFrame* f = frame(pad);
  return f && (mode & 3 & ~f->modes_hidden) != 0;
}
double reference_depth(TvrPad* pad) {
  TvrSpaceFrame* f = frame(pad);
  return f && f->record && f->record->perspective ? f->record->box[5] : 0.0;
}
// User planes come on top of the six of the view volume. TVR_PIPE_MASK_ALL has twelve plane bits,
// which leaves room for six user planes in a mask.
int32_t plane_count(TvrPad* pad) {
  TvrSpaceFrame* f = frame(pad);
  int32_t n = (f && f->record ? f->record->user_plane_count : 0) + 6;
  return n > TVR_SPACE_PLANES ? TVR_SPACE_PLANES : n;
}
bool mode_planes(TvrPad* pad, int32_t mode, uint32_t* planes, bool* full) {
  if (!mode_drawn(pad, mode)) return false;
  const TvrSpaceFrame* f = frame(pad);
  // The classifier writes its result into the state in use; the clip state
  // keeps every plane of the frame.
  *full = (f->clip_state_in_use & TVR_CLIP_STATE_WITHIN) == TVR_CLIP_STATE_WITHIN;
  // Mode 1 relies on the segment's classification, so a partial one cannot be used. By then full
  // has been written; when the mode is not drawn at all, neither output is touched.
  if (mode == 1 && !*full) return false;
  *planes = (mode == 2 ? f->clip_state : f->clip_state_in_use) & TVR_PIPE_MASK_ALL;
  return true;
}
// Leaves the planes the software must clip. With mask 0x105 and clip_plane_mask 0x5 only 0x100
// remains; a result of 0 lets itvrPipeClipPolyline pass the whole polyline to the device.
uint32_t device_mask(TvrPad* pad, uint32_t mask) {
  return mask & TVR_PIPE_MASK_ALL & ~pad->clip_plane_mask;
}

void transform(const double* p, const TvrM4x4& m, bool divide, double* out) {
  const auto& a = m.matrix;
  // The sums go to a local first, so out may be the same array as p.
  double r[3];
  for (int c = 0; c < 3; ++c) r[c] = p[0] * a[0][c] + p[1] * a[1][c] + p[2] * a[2][c] + a[3][c];
  if (divide) {
    double w = p[0] * a[0][3] + p[1] * a[1][3] + p[2] * a[2][3] + a[3][3];
    // A point whose fourth result is 0 has no projection; it keeps its undivided coordinates
    // instead of turning infinite.
    if (w != 0.0)
      for (double& v : r) v /= w;
  }
  memcpy(out, r, sizeof r);
}

// Device units per model unit: the composite's scale along model x.
double device_scale(TvrPad* pad) {
  // Length of the matrix's first row: (3, 4, 0) gives 5 device units per model unit. A zero or
  // non-finite length falls back to 1, since callers divide by the result.
  const auto& a = state(pad)->model_to_device.matrix;
  double s = std::sqrt(a[0][0] * a[0][0] + a[0][1] * a[0][1] + a[0][2] * a[0][2]);
  return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

void update_matrices(TvrPad* pad) {
  itvrRenderStateUpdateComposite(pad);
  itvrRenderStateUpdateInverse(pad);
  itvrRenderStateUpdateModelEye(pad);
}

void apply_attributes(TvrPad* pad, uint32_t mask) {
  TvrPad* t = target(pad);
  // A group counts as changed when its bit differs between the two words: change bits 0x1800
  // against an applied state of 0x1000 leave 0x800. The device's own groups and the caller's mask
  // then narrow that down.
  const uint32_t changed =
      t->caps.applied_groups & mask & (state(pad)->device_change_bits ^ t->applied_state);
  if (changed && t->ops.apply_state) t->ops.apply_state(t, changed);
}

}  // namespace tvri_pipe

using namespace tvri_pipe;

void itvrPipeSetClippers(const TvrPipeClippers* c) { g_clippers = c ? *c : TvrPipeClippers{}; }

uint32_t itvrPipeColorRgb(TvrPad* pad, uint32_t word) {
  if (word & TVR_COLORREF_INDEX_BIT) {
    uint32_t rgb = 0;
    TvrPad* t = target(pad);
    // A failed lookup gives black rather than an error, so a bad index does not stop the drawing.
    if (itvrColorrefIndexToRGB(t ? t->context : nullptr, word, &rgb) != TVR_OK) return 0;
    return rgb & 0xFFFFFFu;
  }
  return word & 0xFFFFFFu;
}

void itvrPipeColorToDoubles(TvrPad* pad, uint32_t word, double* rgb) {
  uint32_t c = itvrPipeColorRgb(pad, word);
  // The factor is 1/255, so a byte of 255 becomes 1.0.
  rgb[0] = ((c >> 16) & 0xFF) * 0.00392156862745098;
  rgb[1] = ((c >> 8) & 0xFF) * 0.00392156862745098;
  rgb[2] = (c & 0xFF) * 0.00392156862745098;
}

uint32_t itvrPipeColorFromDoubles(const double* rgb) {
  uint32_t b[3];
  for (int k = 0; k < 3; ++k) {
    // Rounds to the nearest byte and clamps: 0.5 gives 128, values below 0 give 0 and values above
    // 1 give 255.
    double v = rgb[k] * 255.0 + 0.5;
    b[k] = v <= 0.0 ? 0u : v >= 255.0 ? 255u : static_cast<uint32_t>(v);
  }
  // Bit 31 stays clear, so itvrPipeColorRgb reads the word back as RGB and not as a
  // colour-reference index.
  return 0x7f000000u | b[0] << 16 | b[1] << 8 | b[2];
}

namespace {
// Index words are resolved to RGB before mixing, because interpolating between two indices would
// name unrelated colours. The result is an RGB word even when both ends were indices.
uint32_t lerp_color(TvrPad* pad, uint32_t a, uint32_t b, double t) {
  double ca[3], cb[3], c[3];
  itvrPipeColorToDoubles(pad, a, ca);
  itvrPipeColorToDoubles(pad, b, cb);
  for (int k = 0; k < 3; ++k) c[k] = ca[k] + t * (cb[k] - ca[k]);
  return itvrPipeColorFromDoubles(c);
}
}  // namespace

// ---- Sphere test ----

void itvrPipeCullSphere(TvrPad* pad, double radius, const float* centre, double extra,
                        int16_t wide, int16_t front_split, uint32_t classify_mask,
                        uint32_t pass4_mask, uint32_t* out_mask, int16_t* culled) {
  *culled = 0;
  TvrRenderState* rs = state(pad);
  // This pass kind skips the sphere test: nothing is culled, and pass4_mask takes the place of
  // classify_mask.
  if (rs->pass_kind == 4) {
    *out_mask = device_mask(pad, pass4_mask);
    return;
  }
  itvrRenderStateUpdateClipPlanes(pad);
  const bool persp = perspective(pad);
  if (wide) {
    itvrRenderStateUpdateComposite(pad);
    // The extra width arrives in device units, while the sphere and the planes are in model space.
    extra /= device_scale(pad);
    if (persp) {
      const double* fp = rs->clip_planes[4].plane;
      // Distance of the sphere's deepest point beyond the front plane. At 0 or less the whole
      // sphere lies in front of that plane and nothing of it can show.
      double e = front_distance(fp, centre) + radius;
      if (e <= 0.0) {
        *culled = 1;
        return;
      }
      itvrRenderStateUpdateModelEye(pad);
      // Distance from the eye to the front plane, positive because the eye lies on the side the
      // plane cuts away. A fixed screen width covers more model space further off, so the margin
      // grows with depth: with g = 2 and e = 6 it is multiplied by 4. A g of 0 leaves it unscaled.
      double g = -(fp[0] * rs->eye[0] + fp[1] * rs->eye[1] + fp[2] * rs->eye[2] + fp[3]);
      if (g != 0.0) extra *= (g + e) / g;
    }
    radius += extra;
  }
  int16_t visible = 2;
  uint32_t crossing = classify_mask;
  if (g_clippers.classify_sphere)
    g_clippers.classify_sphere(plane_count(pad), rs->clip_planes, classify_mask, nullptr, centre,
                               radius, &visible, &crossing);
  // out_mask is not written for a culled sphere, so the caller must look at culled first.
  if (!visible) {
    *culled = 1;
    return;
  }
  *out_mask = device_mask(pad, crossing);
  // device_mask drops the front plane when the device clips it. The bit is put back because
  // itvrPipeClipToFrontPlane splits only when it finds it in the mask.
  if (persp && (crossing & TVR_PIPE_FRONT_PLANE_BIT) && front_split)
    *out_mask |= TVR_PIPE_FRONT_PLANE_BIT;
}

// ---- Front-plane split ----

TvrStatus itvrPipeClipToFrontPlane(TvrPad* pad, const TvrPipePolyline* p, int16_t dashed,
                                   int16_t wide, uint32_t mask) {
  if (!perspective(pad) || !(mask & TVR_PIPE_FRONT_PLANE_BIT))
    return itvrPipeDashPolyline(pad, p, dashed, wide, mask);
  // The pieces handed on already end at the front plane, so the later stages need not cut there
  // again.
  mask &= ~TVR_PIPE_FRONT_PLANE_BIT;
  itvrRenderStateUpdateClipPlanes(pad);
  const double* fp = state(pad)->clip_planes[4].plane;
  const int32_t n = points_of(p);
  const bool per_point = p->mode == TVR_PIPE_COLOR_POINT;
  const bool per_segment = p->mode == TVR_PIPE_COLOR_SEGMENT;

  // The run being collected. Its middle points stay in the caller's arrays and only its two ends
  // are copied, so a run costs no allocation. While open is false its contents mean nothing.
  TvrPipePolyline w = *p;
  bool open = false;
  const float* prev = p->first;
  double dprev = front_distance(fp, prev);
  uint32_t cprev = p->first_color;
  if (dprev >= 0.0) {
    w.count = 0;
    open = true;
  }
  for (int32_t i = 1; i < n; ++i) {
    const float* cur = point_at(p, i, n);
    const double d = front_distance(fp, cur);
    const uint32_t ccur = (per_point || per_segment) ? color_at(p, i, n) : 0;
    if (i == n - 1) {
      if (open) {
        if (d < 0.0) {
          // The two distances have different signs here, so the divisor is positive. With dprev =
          // 3 and d = -1 the cut lies at t = 0.75 of the way to the current point.
          double t = dprev / (dprev - d);
          lerp(prev, cur, t, w.last);
          if (per_point) w.last_color = lerp_color(pad, cprev, ccur, t);
        } else {
          memcpy(w.last, p->last, sizeof w.last);
          w.last_color = p->last_color;
        }
        return itvrPipeDashPolyline(pad, &w, dashed, wide, mask);
      }
      // Only the final segment comes back behind the front plane, so the run is that one segment
      // from the cut to the last point.
      if (d >= 0.0) {
        w = *p;
        w.count = 0;
        double t = -dprev / (d - dprev);
        lerp(prev, cur, t, w.first);
        if (per_point) w.first_color = lerp_color(pad, cprev, ccur, t);
        if (per_segment) w.first_color = cprev;
        return itvrPipeDashPolyline(pad, &w, dashed, wide, mask);
      }
      return TVR_OK;
    }
    if (d >= 0.0 && !open) {
      // Starts a run at the cut. The current point becomes its first middle point, and the colours
      // move by the same i - 1 strides so that points and colours stay paired.
      w = *p;
      double t = -dprev / (d - dprev);
      lerp(prev, cur, t, w.first);
      w.middle = cur;
      if (p->middle_colors) w.middle_colors = p->middle_colors + static_cast<ptrdiff_t>(i - 1) * p->stride;
      w.count = 1;
      if (per_point) w.first_color = lerp_color(pad, cprev, ccur, t);
      // In segment mode a segment takes the colour stored at its start point, so the shortened
      // first segment keeps the previous point's colour unblended.
      if (per_segment) w.first_color = cprev;
      open = true;
    } else if (d >= 0.0) {
      ++w.count;
    } else if (open) {
      double t = dprev / (dprev - d);
      lerp(prev, cur, t, w.last);
      if (per_point) w.last_color = lerp_color(pad, cprev, ccur, t);
      // Each run goes down the pipeline as soon as it ends, because w is reused for the next one.
      TvrStatus rc = itvrPipeDashPolyline(pad, &w, dashed, wide, mask);
      if (rc != TVR_OK) return rc;
      open = false;
    }
    prev = cur;
    dprev = d;
    cprev = ccur;
  }
  return TVR_OK;
}

// ---- Dashes ----

TvrStatus itvrPipeDashPolyline(TvrPad* pad, const TvrPipePolyline* p, int16_t dashed,
                               int16_t wide, uint32_t mask) {
  if (!dashed) return itvrPipeWidenPolyline(pad, p, wide, mask);
  TvrPipePolyline w = *p;
  // Dash ends fall between the original points, so colours by point or segment no longer match and
  // are dropped.
  if (w.mode == TVR_PIPE_COLOR_POINT || w.mode == TVR_PIPE_COLOR_SEGMENT) w.mode = TVR_PIPE_COLOR_NONE;
  empty_dash_arrays();
  update_matrices(pad);
  TvrRenderState* rs = state(pad);
  const bool persp = perspective(pad);
  const int32_t n = points_of(p);
  g_device_points.resize(3 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const float* q = point_at(p, i, n);
    double in[3] = {q[0], q[1], q[2]}, out[3];
    // Dash lengths are measured in device units, so the points are projected first. The resulting
    // dashes are taken back to model space below, where the later stages expect them.
    transform(in, rs->model_to_device, persp, out);
    for (int k = 0; k < 3; ++k) g_device_points[3 * i + k] = static_cast<float>(out[k]);
  }
  // The line-style copy is already scaled to device units.
  int32_t dashes = 0;
  rs->line.continuation = 0;
  // When the expansion fails, the polyline is still drawn, as one solid line without its per-point
  // colours.
  if (!itvrLinestyleExpandPolyline(g_device_points.data(), n, nullptr, &rs->line,
                                   &rs->line.linestyle, 1.0, 1e-4, &g_dash_starts, &g_dash_ends,
                                   &dashes))
    return itvrPipeWidenPolyline(pad, &w, wide, mask);
  for (int32_t i = 0; i < dashes; ++i) {
    // A dash is a single segment: with count 0 the middle pointers copied from the caller's
    // polyline are not read.
    w.count = 0;
    w.stride = 1;
    double a[3] = {g_dash_starts[3 * i], g_dash_starts[3 * i + 1], g_dash_starts[3 * i + 2]};
    double b[3] = {g_dash_ends[3 * i], g_dash_ends[3 * i + 1], g_dash_ends[3 * i + 2]};
    double ma[3], mb[3];
    transform(a, rs->device_to_model, persp, ma);
    transform(b, rs->device_to_model, persp, mb);
    for (int k = 0; k < 3; ++k) {
      w.first[k] = static_cast<float>(ma[k]);
      w.last[k] = static_cast<float>(mb[k]);
    }
    TvrStatus rc = itvrPipeWidenPolyline(pad, &w, wide, mask);
    if (rc != TVR_OK) return rc;
  }
  return TVR_OK;
}

// ---- Widening ----

TvrStatus itvrPipeWidenPolyline(TvrPad* pad, const TvrPipePolyline* p, int16_t wide,
                                uint32_t mask) {
  if (!wide) return itvrPipeClipPolyline(pad, p, mask);
  const int32_t n = points_of(p);
  const bool per_point = p->mode == TVR_PIPE_COLOR_POINT;
  const bool recolor = per_point || p->mode == TVR_PIPE_COLOR_SEGMENT;
  uint32_t start_color = p->first_color;
  double start[3] = {p->first[0], p->first[1], p->first[2]};
  TvrStatus rc = TVR_OK;
  // Each segment becomes a rectangle of its own, with no geometry added at the joints. For colours
  // A, B, C, point mode shades A to B and then B to C; segment mode draws the first in A and the
  // second in B.
  for (int32_t i = 1; i < n; ++i) {
    const float* q = point_at(p, i, n);
    double end[3] = {q[0], q[1], q[2]};
    const uint32_t end_color = per_point ? color_at(p, i, n) : start_color;
    rc = itvrPipeWideSegment(pad, start, start_color, end, end_color, mask);
    if (rc != TVR_OK) return rc;
    // The last point starts no segment, so its colour is not fetched as a start colour.
    if (recolor && i < n - 1) start_color = color_at(p, i, n);
    memcpy(start, end, sizeof start);
  }
  return rc;
}

TvrStatus itvrPipeWideSegment(TvrPad* pad, const double* start, uint32_t start_color,
                              const double* end, uint32_t end_color, uint32_t mask) {
  update_matrices(pad);
  TvrRenderState* rs = state(pad);
  TvrSpaceFrame* f = frame(pad);
  const bool persp = perspective(pad);
  double p0[3], p1[3];
  transform(start, rs->model_to_device, persp, p0);
  transform(end, rs->model_to_device, persp, p1);
  const double dx = p1[0] - p0[0], dy = p1[1] - p0[1];
  // Segments shorter than 0.001 device units have no usable direction for the division below. The
  // negated test also rejects NaN coordinates.
  if (!(dx * dx + dy * dy >= 1e-6)) return TVR_OK;
  const double len = std::sqrt(dx * dx + dy * dy);
  const double width = f ? f->attributes.line_width_units : 0.0;
  // Half the width at right angles to the segment. For dx = 3, dy = 4 and width 10 the length is 5
  // and the offset is (-4, 3), which puts the two sides 10 apart.
  const double nx = -0.5 * width * dy / len, ny = 0.5 * width * dx / len;
  // Zigzag order, start pair and then end pair, so that a strip of two triangles fills the
  // rectangle. Both corners of a pair keep their end's device depth, which the way back to model
  // space needs.
  const double corners[4][3] = {{p0[0] + nx, p0[1] + ny, p0[2]},
                                {p0[0] - nx, p0[1] - ny, p0[2]},
                                {p1[0] + nx, p1[1] + ny, p1[2]},
                                {p1[0] - nx, p1[1] - ny, p1[2]}};
  float positions[12];
  for (int c = 0; c < 4; ++c) {
    double m[3];
    transform(corners[c], rs->device_to_model, persp, m);
    for (int k = 0; k < 3; ++k) positions[3 * c + k] = static_cast<float>(m[k]);
  }
  uint32_t colors[4] = {start_color, start_color, end_color, end_color};
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_POSITIONS | TVR_ATT_FRONT_COLORS;
  sa.positions = positions;
  sa.front_colors = colors;
  // Counts are cumulative, so a single strip of four vertices ends at 4. The set and its
  // attributes point at locals and hold only during the call.
  const uint32_t accum = 4;
  const TvrPipeStrips set{1, &accum};
  return itvrPipeRenderTriStrips(pad, &set, &sa, mask);
}

// ---- Clipping and output ----

TvrStatus itvrPipeClipPolyline(TvrPad* pad, const TvrPipePolyline* p, uint32_t mask) {
  TvrPad* t = target(pad);
  if (!mask) return t->ops.draw_polyline ? t->ops.draw_polyline(t, p) : TVR_OK;
  const int32_t planes = plane_count(pad);
  itvrRenderStateUpdateClipPlanes(pad);
  const TvrSpacePlane* plane = state(pad)->clip_planes;
  const int32_t n = points_of(p);
  if (p->mode == TVR_PIPE_COLOR_POINT) {
    // Colours by point must be interpolated at a cut, which only the vertex clipper does; the
    // other modes use the plain segment clipper.
    if (!g_clippers.vertex_pair) return TVR_NOT_SUPPORTED;
    for (int32_t i = 1; i < n; ++i) {
      TvrPipeVertex v[2] = {}, out[2];
      for (int e = 0; e < 2; ++e) {
        const float* q = point_at(p, i - 1 + e, n);
        for (int k = 0; k < 3; ++k) v[e].position[k] = q[k];
        itvrPipeColorToDoubles(pad, color_at(p, i - 1 + e, n), v[e].front_color);
      }
      int16_t visible = 0;
      TvrStatus rc = g_clippers.vertex_pair(planes, plane, mask, &v[0], &v[1], 0x20, &visible, out);
      if (rc != TVR_OK) return rc;
      if (!visible) continue;
      TvrPipePolyline w = *p;
      w.count = 0;
      for (int k = 0; k < 3; ++k) {
        w.first[k] = static_cast<float>(out[0].position[k]);
        w.last[k] = static_cast<float>(out[1].position[k]);
      }
      // The colours have been through RGB doubles, so the device gets RGB words here even for an
      // uncut segment whose ends were indices.
      w.first_color = itvrPipeColorFromDoubles(out[0].front_color);
      w.last_color = itvrPipeColorFromDoubles(out[1].front_color);
      rc = t->ops.draw_polyline ? t->ops.draw_polyline(t, &w) : TVR_OK;
      if (rc != TVR_OK) return rc;
    }
    return TVR_OK;
  }
  if (!g_clippers.float_segment) return TVR_NOT_SUPPORTED;
  for (int32_t i = 1; i < n; ++i) {
    float a[3], b[3];
    // The clipper moves the ends in place, so it works on copies; the points belong to the caller,
    // and the next segment needs its shared point uncut.
    memcpy(a, point_at(p, i - 1, n), sizeof a);
    memcpy(b, point_at(p, i, n), sizeof b);
    int16_t visible = 0;
    TvrStatus rc = g_clippers.float_segment(planes, plane, mask, a, b, &visible);
    if (rc != TVR_OK) return rc;
    if (!visible) continue;
    if (p->mode == TVR_PIPE_COLOR_NONE) {
      rc = t->ops.draw_line ? t->ops.draw_line(t, a, b) : TVR_OK;
    } else {
      TvrPipePolyline w = *p;
      // Cut into single segments, a polyline coloured by segment becomes pieces of one colour
      // each, taken from the start point.
      w.mode = p->mode == TVR_PIPE_COLOR_SEGMENT ? TVR_PIPE_COLOR_WHOLE : p->mode;
      w.count = 0;
      w.stride = 1;
      memcpy(w.first, a, sizeof a);
      memcpy(w.last, b, sizeof b);
      w.first_color = p->mode == TVR_PIPE_COLOR_SEGMENT ? color_at(p, i - 1, n) : p->first_color;
      rc = t->ops.draw_polyline ? t->ops.draw_polyline(t, &w) : TVR_OK;
    }
    if (rc != TVR_OK) return rc;
  }
  return TVR_OK;
}

// ---- Sets ----

TvrStatus itvrPipeRenderPolylineSet(TvrPad* pad, const TvrPolylineSet* set, uint32_t mask,
                                    int16_t styled) {
  if (!set || set->count <= 0 || !set->point_counts || !set->points) return TVR_OK;
  const bool colored = (set->flags & TVR_ATT_FRONT_COLORS) && set->colors;
  TvrSpaceFrame* f = frame(pad);
  const uint32_t line_color = f ? static_cast<uint32_t>(f->attributes.color) : 0;
  if (styled) update_matrices(pad);
  // Index of the polyline's first point over the whole set. Points and colours both use it, so it
  // must advance by the full point count after each polyline.
  int64_t base = 0;
  for (int32_t s = 0; s < set->count; ++s) {
    const int32_t n = set->point_counts[s];
    if (n <= 0) continue;
    const float* pts = set->points + 3 * base;
    TvrPipePolyline p{};
    p.mode = colored ? TVR_PIPE_COLOR_POINT : TVR_PIPE_COLOR_NONE;
    memcpy(p.first, pts, sizeof p.first);
    memcpy(p.last, pts + 3 * (n - 1), sizeof p.last);
    p.first_color = colored ? set->colors[base] : line_color;
    p.last_color = colored ? set->colors[base + n - 1] : line_color;
    p.stride = 1;
    // One point: a zero-length segment from the point to itself.
    p.count = n >= 2 ? n - 2 : 0;
    // With one or two points this may lie past the polyline's own data; a count of 0 keeps it from
    // being read.
    p.middle = pts + 3;
    p.middle_colors = colored ? set->colors + base + 1 : nullptr;
    // Styled sets pass through splitting, dashing and widening; others go straight to clipping.
    // Without a frame both style flags are 0, which leaves thin solid lines.
    TvrStatus rc =
        styled ? itvrPipeClipToFrontPlane(pad, &p, f ? f->attributes.line_style_window_units : 0,
                                          f ? f->attributes.line_too_wide : 0, mask)
               : itvrPipeClipPolyline(pad, &p, mask);
    if (rc != TVR_OK) return rc;
    base += n;
  }
  return TVR_OK;
}

TvrStatus itvrPipeRenderSegments(TvrPad* pad, const double* rgb, int32_t point_count,
                                 const float* points, int16_t one_color, const uint32_t* colors,
                                 uint32_t mask) {
  if (!points || point_count < 2) return TVR_OK;
  uint32_t whole = 0;
  if (one_color) {
    const double zero[3] = {0, 0, 0};
    whole = itvrPipeColorFromDoubles(rgb ? rgb : zero);
  }
  for (int32_t i = 0; i + 1 < point_count; i += 2) {
    TvrPipePolyline p{};
    p.mode = TVR_PIPE_COLOR_WHOLE;
    memcpy(p.first, points + 3 * i, sizeof p.first);
    memcpy(p.last, points + 3 * (i + 1), sizeof p.last);
    // One colour for each pair of points: points 4 and 5 take colors[2]. With neither one_color
    // nor a colour array the word is 0, which is black.
    p.first_color = one_color || !colors ? whole : colors[i / 2];
    p.stride = 1;
    // The stage's own status is replaced here, so the caller cannot tell a missing clipper from a
    // device failure. Segments already drawn stay drawn.
    if (itvrPipeClipPolyline(pad, &p, mask) != TVR_OK) return TVR_FAILED;
  }
  return TVR_OK;
}
