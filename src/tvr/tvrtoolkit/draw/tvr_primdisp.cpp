// Display handlers of the line, point and arc kinds and the attribute kinds.
#include "tvr/tvrtoolkit/draw/tvr_primdisp.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/draw/tvr_arc.h"
#include "tvr/tvrtoolkit/draw/tvr_msplace.h"
#include "tvr/tvrtoolkit/draw/tvr_stripset.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe_int.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

using namespace tvri_pipe;

namespace {

constexpr double kTwoPi = 6.283185307179586;

constexpr uint32_t kUnlitFlat = 0x1 | 0x2 | 0x10;  // lighting, texturing, depth pull-back

// Every early return in prepare leaves draw false, and the caller then stops at once. After draw
// is true the caller has to leave through finish, because fill_opaque may have changed the render
// state.
struct Prep {
  bool draw = false;
  bool styled = false;
  uint32_t mask = 0;
  bool filled = false;      // drawn as filled triangles: the screen-door level is put back
  int32_t screen_door = 0;  // as it was before
};

// The sphere test, when planes or software line work are in play. mask: in,
// the frame's planes less the device's; out, those the sphere crosses.
// extra: the half width added to the radius. arc: tested on a partly
// classified segment even without planes. false: nothing to draw.
bool visible(TvrPad* pad, double radius, const float* centre, bool styled, bool has_width,
             double extra, bool arc, uint32_t* mask) {
  // Unstyled work with no planes left for software needs no sphere test, so the common line costs
  // nothing more here.
  if (!styled && !*mask) return true;
  // A width is drawn as in a target space.
  uint32_t c = 0;
  bool full = false;
  // A false answer means nothing can show, and the caller drops the primitive. A primitive with a
  // width is classified in mode 2 instead of the frame's own modelling mode.
  if (!mode_planes(pad, has_width ? 2 : modelling_mode(pad), &c, &full)) return false;
  *mask = device_mask(target(pad), c);
  // The mask was recomputed just above and can be 0 here even if it was not on entry. Unstyled
  // work then skips the sphere test, except an arc whose classification is not full.
  if (!c || !(styled || *mask || (arc && !full))) return true;
  int16_t culled = 0;
  itvrPipeCullSphere(pad, radius, centre, has_width ? extra : 0.0, has_width, styled, c, c, mask,
                     &culled);
  return !culled;
}

// Filled triangles of one face each, opaque: front faces, no screen door,
// no blending.
void fill_opaque(TvrRenderState* rs, Prep* p) {
  // Callers run this before apply_attributes, so the changed transparency level and its change bit
  // are in place when the attributes are applied.
  set_face_mode(rs, 1);
  p->filled = true;
  // The level is saved before it is zeroed; finish compares against this copy to decide whether
  // anything has to go back.
  p->screen_door = rs->transparency;
  if (rs->transparency != 0) {
    rs->transparency = 0;
    rs->device_change_bits |= TVR_DC_TRANSPARENCY;
  }
}

// The screen-door level back after drawing filled; rc handed on.
TvrStatus finish(TvrPad* pad, const Prep& p, TvrStatus rc) {
  TvrRenderState* rs = state(pad);
  // The change bit is raised along with the value, so the restored level counts as a pending
  // change for the next primitive. Callers write the drawing call as the rc argument, which is
  // evaluated before this body runs, so the level goes back only after the drawing.
  if (p.filled && rs->transparency != p.screen_door) {
    rs->transparency = p.screen_door;
    rs->device_change_bits |= TVR_DC_TRANSPARENCY;
  }
  return rc;
}

// The common protocol up to drawing: pass filter, styling, plane mask,
// sphere test and attribute preparation.
Prep prepare(TvrPad* pad, double radius, const float* centre, bool arc, uint32_t pass_bits) {
  Prep p;
  TvrSpaceFrame* f = frame(pad);
  TvrRenderState* rs = state(pad);
  // One flag outside pass_bits is enough to skip the primitive. With pass_bits 0x13, flags 0x11 go
  // on, while 0x14 leaves 0x4 and draws nothing.
  if (!f || (rs->pass_flags_word & ~pass_bits)) return p;
  rs->draw_marker = 0;
  // A frame whose classes failed the class-mask test draws nothing.
  if (!f->classes_visible) return p;
  const TvrFrameAttributes& a = f->attributes;
  // A line style in window units or a width too large for the device sends the line through the
  // software pipeline; draw_polyline and draw_segment branch on this flag.
  p.styled = a.line_style_window_units || a.line_too_wide;
  p.mask = device_mask(pad, f->clip_state);
  // The factor turns the width into half the diagonal of a square with that side: a width of 4
  // gives 2.83. The test runs before the face mode, transparency and blending are touched, so a
  // culled primitive can return without finish.
  if (!visible(pad, radius, centre, p.styled, a.line_width != 0.0, a.line_width_units * 0.7071068,
               arc, &p.mask))
    return p;
  // Both masks given to apply_attributes below contain these three bits, so they are cleared
  // first.
  rs->device_change_bits &= ~kUnlitFlat;
  if (a.line_too_wide) {
    // A software width fills quadrilaterals.
    fill_opaque(rs, &p);
    set_blend_mode(rs, 0);
    apply_attributes(pad, 0x9e73u);
  } else {
    set_blend_mode(rs, (rs->transparency_flags & 0x10) ? 1 : 0);  // lines blended
    apply_attributes(pad, 0xe1673u);
  }
  mark_drawn(pad);
  // The matrices are brought up to date only for styled lines, and the clip planes only for arcs
  // that go through software; plain device lines skip both.
  if (p.styled) update_matrices(pad);
  if (arc && (p.styled || p.mask)) itvrRenderStateUpdateClipPlanes(pad);
  p.draw = true;
  return p;
}

uint32_t line_color(TvrPad* pad) {
  TvrSpaceFrame* f = frame(pad);
  return f ? static_cast<uint32_t>(f->attributes.color) : 0;
}

// One polyline through the pipeline, or the device's polyline operation.
TvrStatus draw_polyline(TvrPad* pad, const Prep& p, const TvrPipePolyline* line) {
  // The frame is not tested for null here: callers come with a Prep whose draw is set, and prepare
  // sets it only when a frame exists.
  TvrSpaceFrame* f = frame(pad);
  if (p.styled)
    return itvrPipeClipToFrontPlane(pad, line, f->attributes.line_style_window_units,
                                    f->attributes.line_too_wide, p.mask);
  // Planes the device cannot clip are handled in software. With neither style nor mask the line
  // goes straight to the device, and an activity without that operation counts as success.
  if (p.mask) return itvrPipeClipPolyline(pad, line, p.mask);
  return pad->ops.draw_polyline ? pad->ops.draw_polyline(pad, line) : TVR_OK;
}

// The zeroed struct has count 0 and no middle points, which describes a plain two-point segment.
// Callers with more points fill in count and middle afterwards, and stride if they skip points.
TvrPipePolyline segment_of(TvrPad* pad, const float* a, const float* b) {
  TvrPipePolyline l{};
  l.mode = TVR_PIPE_COLOR_NONE;
  memcpy(l.first, a, sizeof l.first);
  memcpy(l.last, b, sizeof l.last);
  l.first_color = line_color(pad);
  l.stride = 1;
  return l;
}

TvrStatus draw_segment(TvrPad* pad, const Prep& p, const float* a, const float* b) {
  // The plain case hands the two end points to the device without building a polyline.
  if (!p.styled && !p.mask) return pad->ops.draw_line ? pad->ops.draw_line(pad, a, b) : TVR_OK;
  const TvrPipePolyline l = segment_of(pad, a, b);
  return draw_polyline(pad, p, &l);
}

// The bounding sphere comes from the end points themselves: (0,0,0) to (6,8,0) gives centre
// (3,4,0), d2 = 100 and radius 5.
int line_display(const TvrPrimLine* r, TvrPad* pad) {
  float centre[3];
  double d2 = 0;
  for (int k = 0; k < 3; ++k) {
    centre[k] = 0.5f * (r->p1[k] + r->p2[k]);
    d2 += (r->p2[k] - r->p1[k]) * static_cast<double>(r->p2[k] - r->p1[k]);
  }
  const Prep p = prepare(pad, 0.5 * std::sqrt(d2), centre, false, 0x13);
  if (!p.draw) return TVR_OK;
  return finish(pad, p, draw_segment(pad, p, r->p1, r->p2));
}

// Arc points from a1 over span in steps, through placement.
void arc_points(double a1, double step, int32_t n, double rx, double ry, const float* centre,
                const double* orientation, float* out) {
  // The loop includes i = n, so out must hold n + 1 points, or 3 * (n + 1) floats. Each angle is
  // computed from the index rather than by repeated addition, so rounding errors do not build up
  // along the arc.
  for (int32_t i = 0; i <= n; ++i) {
    const double a = a1 + i * step;
    const double x = rx * std::cos(a), y = ry * std::sin(a);
    double q[3] = {x, y, 0};
    // The first three elements are the image of the arc's x axis and the next three that of its y
    // axis. The arc is flat, so no third axis is needed; without an orientation it lies in the xy
    // plane.
    if (orientation) {
      q[0] = x * orientation[0] + y * orientation[3];
      q[1] = x * orientation[1] + y * orientation[4];
      q[2] = x * orientation[2] + y * orientation[5];
    }
    for (int k = 0; k < 3; ++k) out[3 * i + k] = static_cast<float>(q[k] + centre[k]);
  }
}

// Angles brought into range: start in [0, 2 pi), span in [0, 2 pi]; false
// for a record that holds no number.
bool arc_range(float angle1, float angle2, double* start, double* span) {
  double a1 = angle1, a2 = angle2;
  if (!std::isfinite(a1) || !std::isfinite(a2)) return false;
  // The span is taken before the start angle is reduced, since reducing first would change the
  // difference. An end before the start gives 0, and angles 0 to 10 give one full turn.
  double s = std::fmin(std::fmax(a2 - a1, 0.0), kTwoPi);
  a1 = std::fmod(a1, kTwoPi);
  // fmod keeps the sign of its input, so -1.57 becomes about 4.71 here.
  if (a1 < 0) a1 += kTwoPi;
  // A tiny negative angle such as -1e-20 plus a full turn rounds to exactly 2 pi, which lies
  // outside the half-open range, so it becomes 0.
  if (a1 >= kTwoPi) a1 = 0;
  *start = a1;
  *span = s;
  return true;
}

// How much smaller than in the model a radius at the bounding centre looks:
// the frame's modelling scale, and in a perspective view z0 / z for a
// centre deeper than the reference depth z0.
double screen_scale(TvrPad* pad, const float* centre) {
  TvrSpaceFrame* f = frame(pad);
  const double s = f->modelling.scale;
  const double z0 = reference_depth(pad);
  if (z0 == 0.0) return s;
  const double c[3] = {centre[0], centre[1], centre[2]};
  double eye[3];
  tvrV1x3MultM4x3(c, &f->modelling, eye);
  // A depth of 0 yields an infinity, which the finite test below turns away. With z0 = -5 and a
  // centre at -10, k is 0.5 and the radius looks half as large; a centre nearer than z0 keeps the
  // plain modelling scale.
  const double k = z0 / eye[2];
  return eye[2] < z0 && k > 0.0 && std::isfinite(k) ? s * k : s;
}

// A point of the composite matrix in device space: a matrix with a
// perspective column divides by w, kept 1e-9 away from 0 so that a point in
// the eye plane stays finite.
void project(const double* p, const TvrM4x4& m, double* out) {
  const auto& a = m.matrix;
  transform(p, m, false, out);
  if (a[0][3] == 0.0 && a[1][3] == 0.0 && a[2][3] == 0.0) return;
  // p is read again after out has been written, so the two must not be the same array.
  double w = p[0] * a[0][3] + p[1] * a[1][3] + p[2] * a[2][3] + a[3][3];
  // The sign of w is kept, so a point just behind the eye plane stays on its side: -1e-12 becomes
  // -1e-9.
  if (std::fabs(w) < 1e-9) w = std::copysign(1e-9, w);
  for (int k = 0; k < 3; ++k) out[k] /= w;
}

// pts holds n + 1 points. The first and last are copied into the polyline and the n - 1 between
// them are read in place, so the array must live until the drawing returns; n = 1 leaves no middle
// points.
TvrStatus arc_polyline(TvrPad* pad, const Prep& p, const float* pts, int32_t n) {
  TvrPipePolyline l = segment_of(pad, pts, pts + 3 * n);
  l.count = n - 1;
  l.middle = pts + 3;
  return draw_polyline(pad, p, &l);
}

}  // namespace

int itvrPrimLineDisplay(void* record, void* activity) {
  return line_display(static_cast<const TvrPrimLine*>(record), static_cast<TvrPad*>(activity));
}

int itvrPrimMultispacelineDisplay(void* record, void* activity) {
  auto* pad = static_cast<TvrPad*>(activity);
  // The points are changed on a copy, so the stored record keeps its own coordinates and can be
  // placed afresh at the next display.
  TvrPrimLine line = *static_cast<const TvrPrimLine*>(record);
  TvrSpaceFrame* f = frame(pad);
  TvrRenderState* rs = state(pad);
  // Under a modelling-space specification the first point stays in the
  // base space: it is taken into the current one, and in a specified space
  // the second point takes its depth.
  if (f && rs->in_placement && rs->base_saved) {
    // The inverse is computed on first need and kept in the frame, so further records under the
    // same matrix reuse it while inverse_valid stays set.
    if (!f->inverse_valid) {
      tvrM4x3Inverse(&f->modelling, &f->inverse);
      f->inverse_valid = 1;
    }
    TvrM4x3 m;
    // Base matrix first, then the inverse of the current one: a point goes from the base space to
    // the common space and from there into the current space.
    tvrM4x3MultM4x3(&rs->base_matrix, &f->inverse, &m);
    tvrPointfMultM4x3(line.p1, &m, line.p1);
    // This has to follow the transform above, because the depth to copy is the one p1 has in the
    // current space.
    if (rs->placed_elsewhere) line.p2[2] = line.p1[2];
  }
  return line_display(&line, pad);
}

int itvrPrimMultiLineDisplay(void* record, void* activity) {
  auto* r = static_cast<const TvrPrimMultiLine*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  const Prep p = prepare(pad, r->bounding_radius, r->bounding_center, false, 0x13);
  if (!p.draw) return TVR_OK;
  // From here on prepare may have changed the state, so even a record without points leaves
  // through finish.
  if (!r->pts) return finish(pad, p, TVR_OK);
  // Only the low 16 bits are the count: 0x10002 means 2 segments. Each segment takes six floats,
  // two points of three.
  const int32_t n = static_cast<int32_t>(r->count & 0xFFFF);
  if (!p.styled && !p.mask)
    return finish(pad, p,
                  pad->ops.draw_segments ? pad->ops.draw_segments(pad, r->pts, n) : TVR_OK);
  for (int32_t i = 0; i < n; ++i) {
    TvrStatus rc = draw_segment(pad, p, r->pts + 6 * i, r->pts + 6 * i + 3);
    // The first failing segment ends the record; the screen-door level still goes back and the
    // status is handed on.
    if (rc != TVR_OK) return finish(pad, p, rc);
  }
  return finish(pad, p, TVR_OK);
}

int itvrPrimMultiPolylineDisplay(void* record, void* activity) {
  auto* r = static_cast<const TvrPrimMultiPolyline*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  const Prep p = prepare(pad, r->bounding_radius, r->bounding_center, false, 0x13);
  if (!p.draw) return TVR_OK;
  if (!r->pts || !r->span) return finish(pad, p, TVR_OK);
  const int32_t n = static_cast<int32_t>(r->n_spans & 0xFFFF);
  if (!p.styled && !p.mask) {
    // The span lengths are copied into signed 32-bit integers for the device call, and the copy
    // lives until that call returns.
    std::vector<int32_t> counts(r->span, r->span + n);
    return finish(pad, p,
                  pad->ops.draw_polylines
                      ? pad->ops.draw_polylines(pad, r->pts, counts.data(), n)
                      : TVR_OK);
  }
  // base counts points, not floats, and is the index of the current span's first point in the
  // shared array.
  int64_t base = 0;
  for (int32_t s = 0; s < n; ++s) {
    const int32_t c = static_cast<int32_t>(r->span[s]);
    // An empty span is skipped and does not move base, so the next one starts at the same point.
    if (c <= 0) continue;
    const float* pts = r->pts + 3 * base;
    TvrPipePolyline l = segment_of(pad, pts, pts + 3 * (c - 1));
    // With c = 4 the first and last points go into the polyline and count is 2, covering the two
    // between them.
    l.count = c >= 2 ? c - 2 : 0;  // one point: a zero-length segment
    l.middle = pts + 3;
    TvrStatus rc = draw_polyline(pad, p, &l);
    if (rc != TVR_OK) return finish(pad, p, rc);
    base += c;
  }
  return finish(pad, p, TVR_OK);
}

int itvrPrimMultiPolylineWithAttDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrPrimMultiPolylineWithAtt*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  const Prep p = prepare(pad, r->bounding_radius, r->bounding_center, false, 0x13);
  if (!p.draw) return TVR_OK;
  if (r->num_offsets < 1 || !r->counts) return finish(pad, p, TVR_OK);
  // The offsets are in bytes from the start of the record, so the point and colour addresses below
  // are computed from the record's own address.
  const uint32_t* offsets = tvrMplAttOffsets(r);
  const char* base = reinterpret_cast<const char*>(r);
  TvrPolylineSet set{};
  set.count = r->n_polylines;
  set.point_counts = reinterpret_cast<const int32_t*>(r->counts);
  set.points = reinterpret_cast<const float*>(base + offsets[0]);
  set.flags = r->flags == 1 ? 1u : r->flags;
  // Colours are passed on only when the flags ask for them and a second offset exists. Otherwise
  // the flag is cleared, so that it never promises colours while the pointer is null.
  if (set.flags != 1 && (set.flags & TVR_ATT_FRONT_COLORS) && r->num_offsets >= 2)
    set.colors = reinterpret_cast<const uint32_t*>(base + offsets[1]);
  else
    set.flags &= ~static_cast<uint32_t>(TVR_ATT_FRONT_COLORS);
  // The set is not split here: the plane mask and the styled flag go along with it to the
  // operation.
  return finish(pad, p,
                pad->ops.draw_polyline_set
                    ? pad->ops.draw_polyline_set(pad, &set, nullptr, p.mask, p.styled ? 1 : 0)
                    : TVR_OK);
}

int itvrPrimMultiPointDisplay(void* record, void* activity) {
  auto* r = static_cast<const TvrPrimMultiPoint*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  TvrSpaceFrame* f = frame(pad);
  // The frame test must stay first, since later terms read through it. The accepted pass flags are
  // narrower than for lines: 0x10 is refused here.
  if (!f || (state(pad)->pass_flags_word & ~0x3u) || !f->classes_visible || !r->pts ||
      r->count == 0)
    return TVR_OK;
  TvrRenderState* rs = state(pad);
  rs->draw_marker = 0;
  // The large-point path below uses both model_to_device and device_to_model, so both are brought
  // up to date before any projection.
  itvrRenderStateUpdateComposite(pad);
  itvrRenderStateUpdateInverse(pad);
  const TvrFrameAttributes& a = f->attributes;
  const bool large = a.point_too_large != 0;
  rs->device_change_bits &= ~kUnlitFlat;
  Prep p;
  // Only large points change the face mode and transparency, which is why the small-point path can
  // return without finish.
  if (large) fill_opaque(rs, &p);  // discs of triangles
  apply_attributes(pad, large ? (0x673u | 0x8800u) : (0x673u | 0x120000u));
  mark_drawn(pad);
  const int32_t n = static_cast<int32_t>(r->count);
  if (!large) {
    if (pad->ops.draw_points) pad->ops.draw_points(pad, n, r->pts);
    return TVR_OK;
  }
  p.mask = device_mask(pad, f->clip_state);
  // Passing true for styled keeps the sphere test from being skipped when no planes are left.
  // fill_opaque has already run, so the culled case still goes through finish.
  if (!visible(pad, r->bounding_radius, r->bounding_center, true, a.point_size != 0.0,
               a.point_size_units * 0.5, false, &p.mask))
    return finish(pad, p, TVR_OK);
  // The circle is generated once, in device space around the first point, and then shifted to each
  // other point; this gives every disc the same size and vertex count.
  double first[3];
  const double p0[3] = {r->pts[0], r->pts[1], r->pts[2]};
  project(p0, rs->model_to_device, first);
  const float fc[3] = {static_cast<float>(first[0]), static_cast<float>(first[1]),
                       static_cast<float>(first[2])};
  float circle[3 * 100];
  const int32_t m =
      tvri_circle_tessellate(fc, 0.5 * f->attributes.point_size_units, 1.0, circle);
  std::vector<float> outline(3 * static_cast<size_t>(m));
  for (int32_t i = 0; i < n; ++i) {
    const double pi[3] = {r->pts[3 * i], r->pts[3 * i + 1], r->pts[3 * i + 2]};
    double d[3];
    project(pi, rs->model_to_device, d);
    for (int32_t v = 0; v < m; ++v) {
      double q[3], back[3];
      // With the first point at x = 10 and this one at x = 14, each circle vertex moves by 4.
      // Depth is shifted in the same way.
      for (int k = 0; k < 3; ++k) q[k] = circle[3 * v + k] + (d[k] - first[k]);
      // The shifted outline is taken back to model space, where the fan's centre, the stored
      // point, already is.
      project(q, rs->device_to_model, back);
      for (int k = 0; k < 3; ++k) outline[3 * v + k] = static_cast<float>(back[k]);
    }
    itvrPipeRenderFan(pad, r->pts + 3 * i, outline.data(), m, line_color(pad), p.mask);
  }
  return finish(pad, p, TVR_OK);
}

int itvrPrimArcDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrPrimArc*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  double start = 0, span = 0;
  // Bad numbers are turned away before prepare, so no state has been changed and nothing needs
  // restoring.
  if (!arc_range(r->angle1, r->angle2, &start, &span) || !std::isfinite(r->radius)) return TVR_OK;
  const Prep p = prepare(pad, r->bounding_radius, r->bounding_center, true, 0x13);
  if (!p.draw) return TVR_OK;
  // The points are built at the first display and stay on the record, so later displays only
  // choose how many of them to skip.
  if (!r->cache.points) {
    // A full turn gets 60 steps of 6 degrees, so a quarter turn gets 15. A very short or zero span
    // rounds to 0 and is raised to one step.
    int32_t n = static_cast<int32_t>(std::lround(span * 60.0 / kTwoPi));
    if (n < 1) n = 1;
    const double step = span / n;
    r->cache.points = static_cast<float*>(getmem(3 * (n + 1) * static_cast<int>(sizeof(float))));
    r->cache.n = n;
    r->cache.step = static_cast<float>(step);
    r->cache.sag = static_cast<float>(1.0 - std::cos(step / 2));
    arc_points(start, step, n, r->radius, r->radius, r->center, r->plane_orientation,
               r->cache.points);
  }
  // Merge cached steps while the merged chord's sag stays under the
  // tolerance relative to the radius on screen.
  const double on_screen = std::fabs(r->radius * screen_scale(pad, r->bounding_center));
  // The tolerance becomes a fraction of the radius on screen. A zero radius gives 0, no merge
  // passes the test and the stride stays 1.
  const double t = on_screen > 0.0 ? pad->caps.tolerance / on_screen : 0.0;
  const int32_t n = r->cache.n;
  int32_t stride = 1;
  for (int32_t k = 2; k <= std::min(n, 10); ++k) {
    // k * pi / 60 is half the angle of k merged 6-degree steps. With t = 0.01, k = 2 gives 0.0055
    // and passes, k = 3 gives 0.0123 and stops, so every second point is drawn.
    if (!(1.0 - std::cos(k * M_PI / 60.0) < t)) break;
    stride = k;
  }
  const float* pts = r->cache.points;
  TvrPipePolyline l = segment_of(pad, pts, pts + 3 * n);
  l.stride = stride;
  // The division keeps the last middle point before the end point: n = 15 with stride 2 gives 7
  // middle points, indices 2 to 14, and point 15 follows as the end. With stride equal to n the
  // count is 0.
  l.count = (n - 1) / stride;
  l.middle = pts + 3 * stride;
  return finish(pad, p, draw_polyline(pad, p, &l));
}

int itvrPrimEllipticArcDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrPrimEllipticArc*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  double start = 0, span = 0;
  if (!arc_range(r->angle1, r->angle2, &start, &span) || !std::isfinite(r->r_major) ||
      !std::isfinite(r->r_minor))
    return TVR_OK;
  const Prep p = prepare(pad, r->bounding_radius, r->bounding_center, true, 0x13);
  if (!p.draw) return TVR_OK;
  // The ellipse generator gives the density for a full turn; the arc takes
  // its share of it from angle1 to angle2.
  float* full = nullptr;
  int32_t points = 0;
  // Only the number of points is wanted, so the generated array is released at once.
  tvri_ellipse_tessellate(r->r_major, r->r_minor,
                          r->r_major * screen_scale(pad, r->bounding_center), nullptr, &full,
                          &points);
  rlsmem(full);
  // points - 1 is the number of steps in a full turn. The small subtraction stops rounding noise
  // from adding a step: 60 steps over a quarter turn, computed as 15.0000000001, still give 15.
  int32_t n = static_cast<int32_t>(std::ceil((points - 1) * span / kTwoPi - 1e-9));
  if (n < 1) n = 1;
  const double step = span / n;
  // Unlike the circular arc, the cache serves only this one display, because the density follows
  // the current screen scale.
  r->cache.points = static_cast<float*>(getmem(3 * (n + 1) * static_cast<int>(sizeof(float))));
  r->cache.n = n;
  r->cache.step = static_cast<float>(step);
  r->cache.sag = static_cast<float>(1.0 - std::cos(step / 2));
  arc_points(start, step, n, r->r_major, r->r_minor, r->center, r->plane_orientation,
             r->cache.points);
  // The status is held in rc so that the points can be released after the drawing has read them;
  // the pointer is then nulled so that no stale address stays on the record.
  const TvrStatus rc = arc_polyline(pad, p, r->cache.points, n);
  rlsmem(r->cache.points);
  r->cache.points = nullptr;
  return finish(pad, p, rc);
}

// ---- Attribute handlers ----

namespace {
// The extra passes of the render styles draw with the attributes of the
// first: only class masks change in them.
bool extra_pass(TvrPad* pad) { return state(pad)->sub_pass != 0; }
// The frame holds a value of that kind that primitives may not change (a
// highlight's colour, for one).
bool overridden(TvrPad* pad, int32_t kind) {
  TvrSpaceFrame* f = frame(pad);
  // Without a frame there is no lock, so the attribute setters are called.
  return f && f->slots.kind[kind].state == TVR_PUSH_LOCKED;
}
}  // namespace

int itvrPrimEcolorDisplay(void* record, void* activity) {
  auto* pad = static_cast<TvrPad*>(activity);
  // A suppressed attribute still returns TVR_OK, because a non-zero status would end the playback
  // of the remaining records.
  if (extra_pass(pad) || overridden(pad, TVR_PROP_COLORREF)) return TVR_OK;
  itvrRenderStateSetColor(pad, static_cast<int32_t>(static_cast<TvrPrimWord*>(record)->value));
  return TVR_OK;
}
int itvrPrimTextColorDisplay(void* record, void* activity) {
  auto* pad = static_cast<TvrPad*>(activity);
  // Text colour is held back by the lock on the general colour, so a locked highlight colour
  // covers text too.
  if (extra_pass(pad) || overridden(pad, TVR_PROP_COLORREF)) return TVR_OK;
  itvrRenderStateSetTextColor(pad, static_cast<int32_t>(static_cast<TvrPrimWord*>(record)->value));
  return TVR_OK;
}
// This handler has no extra-pass test, since class masks must keep changing in those passes for
// the right records to show.
int itvrPrimClassMaskDisplay(void* record, void* activity) {
  itvrRenderStateSetClassMask(static_cast<TvrPad*>(activity),
                              static_cast<int32_t>(static_cast<TvrPrimWord*>(record)->value));
  return TVR_OK;
}
int itvrPrimSurfpropDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrPrimSurfprop*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  auto* sp = static_cast<TvrSurfprop*>(r->surfprop);
  if (extra_pass(pad)) return TVR_OK;
  // Side 0 is the front and any other value the back. Each side has its own lock, so a locked
  // front still lets the back change.
  if (r->side == 0) {
    if (!overridden(pad, TVR_PROP_SURFPROP_FRONT)) itvrRenderStateSetFrontSurfprop(pad, sp);
  } else if (!overridden(pad, TVR_PROP_SURFPROP_BACK)) {
    itvrRenderStateSetBackSurfprop(pad, sp);
  }
  return TVR_OK;
}
int itvrPrimPointSizeDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrPrimSize*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  // Sizes, widths and line styles have no lock test; only an extra pass holds them back.
  if (!extra_pass(pad)) itvrRenderStateSetPointSize(pad, r->value, r->space);
  return TVR_OK;
}
int itvrPrimLineWidthDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrPrimSize*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  if (!extra_pass(pad)) itvrRenderStateSetLineWidth(pad, r->value, r->space);
  return TVR_OK;
}
int itvrPrimLinestyleDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrPrimLinestyle*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  if (!extra_pass(pad))
    itvrRenderStateSetLinestyle(pad, static_cast<TvrLinestyle*>(r->style), r->space);
  return TVR_OK;
}

// Playback finds handlers through the type rows, so this has to run before records of these kinds
// can be drawn.
void itvrPrimDisplayInstall() {
  struct Row {
    int32_t kind;
    TvrPrimActivityHandler fn;
    bool attribute;
  };
  const Row rows[] = {
      {TVR_T_PRIM_LINE, itvrPrimLineDisplay, false},
      {TVR_T_PRIM_MULTISPACELINE, itvrPrimMultispacelineDisplay, false},
      {TVR_T_PRIM_MULTI_LINE, itvrPrimMultiLineDisplay, false},
      {TVR_T_PRIM_MULTI_POLYLINE, itvrPrimMultiPolylineDisplay, false},
      {TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT, itvrPrimMultiPolylineWithAttDisplay, false},
      {TVR_T_PRIM_MULTI_POINT, itvrPrimMultiPointDisplay, false},
      {TVR_T_PRIM_ARC, itvrPrimArcDisplay, false},
      {TVR_T_PRIM_ELLIPTIC_ARC, itvrPrimEllipticArcDisplay, false},
      {TVR_T_PRIM_ECOLOR, itvrPrimEcolorDisplay, true},
      {TVR_T_PRIM_TEXT_COLOR, itvrPrimTextColorDisplay, true},
      {TVR_T_PRIM_CLASS_MASK, itvrPrimClassMaskDisplay, true},
      {TVR_T_PRIM_SURFPROP, itvrPrimSurfpropDisplay, true},
      {TVR_T_PRIM_POINT_SIZE, itvrPrimPointSizeDisplay, true},
      {TVR_T_PRIM_LINEWIDTH, itvrPrimLineWidthDisplay, true},
      {TVR_T_PRIM_LINESTYLE, itvrPrimLinestyleDisplay, true},
  };
  for (const Row& r : rows) {
    TvrTypeInfo* row = tvrTypeRow(r.kind);
    if (!row) continue;
    row->draw_handler = r.fn;
    // In a visited window playback calls the visit handler instead of the display handler.
    // Attribute kinds get the same function in both, so colours and widths still take effect
    // there; the visit handlers of the geometry kinds are left as they are.
    if (r.attribute) row->activity_visit_handler = r.fn;
  }
  itvrPrimMSSpecInstall();
  itvrPrimTriStripSetInstall();
}
