// A recording device for the pipelines: an activity whose drawing entries
// log their calls, over a window with one space frame whose matrices are
// the identity (model coordinates are device units), and a plain
// half-space clipper of the test's own installed as the pipelines' clipper.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

// Stands in for a drawing device: each recdev entry turns its arguments into a RecordedCall and
// appends it to one shared list, which tests read back through recorded(). RecordingPipe::SetUp
// links a window, frame, pad and render state, then writes the recording entries into the pad's
// ops table and installs the clippers. A test adjusts planes and state through the fixture's
// accessors before it draws. The list is emptied at both ends of a test, so no call leaks into the
// next one.
struct RecordedCall {
  std::string op;
  std::vector<float> points;     // lines and polylines: every point; triangles: 9 values
  std::vector<uint32_t> colors;  // polylines: first and last colour
  uint32_t mode = 0;
  int32_t side = -1;
  uint32_t mask = 0;
  int32_t number = 0;            // texture pass, applied groups
};

// A static inside an inline function is one object for the whole program, so each source file
// including this header shares the list. Nothing locks it.
inline std::vector<RecordedCall>& recorded() {
  static std::vector<RecordedCall> calls;
  return calls;
}

namespace recdev {
inline RecordedCall call(const char* op) {
  RecordedCall c;
  c.op = op;
  return c;
}
inline TvrStatus line(TvrPad*, const float* a, const float* b) {
  RecordedCall c = call("line");
  c.points = {a[0], a[1], a[2], b[0], b[1], b[2]};
  recorded().push_back(c);
  return TVR_OK;
}
// The ends arrive apart from the middle points, so the record holds count + 2 points, and just
// first and last when count is 0. The stride is in points of three floats: with stride 2, k = 1
// starts at middle + 6.
inline TvrStatus polyline(TvrPad*, const TvrPipePolyline* p) {
  RecordedCall c = call("polyline");
  c.mode = p->mode;
  c.points.insert(c.points.end(), p->first, p->first + 3);
  for (int32_t k = 0; k < p->count; ++k)
    c.points.insert(c.points.end(), p->middle + 3 * k * p->stride, p->middle + 3 * k * p->stride + 3);
  c.points.insert(c.points.end(), p->last, p->last + 3);
  c.colors = {p->first_color, p->last_color};
  recorded().push_back(c);
  return TVR_OK;
}
inline TvrStatus points(TvrPad*, int32_t n, const float* pts) {
  RecordedCall c = call("points");
  c.points.assign(pts, pts + 3 * n);
  recorded().push_back(c);
  return TVR_OK;
}
// A nonzero side logs each corner's front colour, zero its back colour, packed to 32 bits.
// Positions are narrowed from double to float, and the lit flag travels in number.
inline TvrStatus triangle(TvrPad*, int16_t side, int16_t lit, uint32_t mask, const TvrPipeVertex* a,
                          const TvrPipeVertex* b, const TvrPipeVertex* c) {
  RecordedCall r = call("triangle");
  for (const TvrPipeVertex* v : {a, b, c})
    for (int k = 0; k < 3; ++k) r.points.push_back(static_cast<float>(v->position[k]));
  for (const TvrPipeVertex* v : {a, b, c})
    r.colors.push_back(itvrPipeColorFromDoubles(side ? v->front_color : v->back_color));
  r.side = side;
  r.mask = mask;
  r.number = lit;
  recorded().push_back(r);
  return TVR_OK;
}
// A run: a "run" call with the count in number, then each triangle as
// triangle records it.
inline TvrStatus triangles(TvrPad* pad, const TvrTriangleRun* run) {
  RecordedCall r = call("run");
  r.number = run->count;
  recorded().push_back(r);
  for (int32_t t = 0; t < run->count; ++t) {
    const uint32_t* c = run->corners + 3 * t;
    // The side also indexes the run's lit and colour mask arrays, so it must be a valid index of
    // both.
    const int side = run->sides[t];
    triangle(pad, static_cast<int16_t>(side), run->lit[side], run->color_mask[side], &run->vertices[c[0]],
             &run->vertices[c[1]], &run->vertices[c[2]]);
  }
  return TVR_OK;
}
inline TvrStatus polygon(TvrPad*, const TvrTriStripSet*, const TvrStripAttributes*, uint32_t) {
  recorded().push_back(call("strips"));
  return TVR_OK;
}
inline TvrStatus texpass(TvrPad*, int32_t pass) {
  RecordedCall c = call("pass");
  c.number = pass;
  recorded().push_back(c);
  return TVR_OK;
}
inline TvrStatus apply(TvrPad*, uint32_t groups) {
  RecordedCall c = call("apply");
  c.number = static_cast<int32_t>(groups);
  recorded().push_back(c);
  return TVR_OK;
}

// Sutherland-Hodgman against each masked plane (positions and the named
// fields interpolated linearly).
inline double dist(const TvrSpacePlane& p, const double* x) {
  // This is a true distance only for a unit normal. Cuts need just its sign and ratios, but
  // classify compares it with a radius.
  return p.plane[0] * x[0] + p.plane[1] * x[1] + p.plane[2] * x[2] + p.plane[3];
}
// Starts as a copy of a, so whatever lies outside the sixteen doubles keeps a's value. They are
// reached by counting on from position, so they must stay contiguous in TvrPipeVertex.
inline TvrPipeVertex mix(const TvrPipeVertex& a, const TvrPipeVertex& b, double t) {
  TvrPipeVertex v = a;
  const double* pa = &a.position[0];
  const double* pb = &b.position[0];
  double* pv = &v.position[0];
  for (int k = 0; k < 16; ++k) pv[k] = pa[k] + t * (pb[k] - pa[k]);
  return v;
}
// Each plane's pass walks the edges in order, so the winding survives and the next plane clips
// what the last one left. Fewer than three remaining vertices are still written out, with visible
// 0. The out array needs room for more than count vertices: cutting one corner off a triangle
// leaves four.
inline TvrStatus geometry(int32_t planes, const TvrSpacePlane* plane, uint32_t mask, int32_t count,
                          const TvrPipeVertex* in, uint32_t, int16_t* visible, int32_t* out_count,
                          TvrPipeVertex* out) {
  std::vector<TvrPipeVertex> poly(in, in + count);
  for (int32_t k = 0; k < planes; ++k) {
    // Plane k is switched on by bit 2k, not bit k: plane 4 answers to bit 8, 0x100.
    if (!(mask & (1u << (2 * k)))) continue;
    std::vector<TvrPipeVertex> next;
    for (size_t i = 0; i < poly.size(); ++i) {
      const TvrPipeVertex& a = poly[i];
      const TvrPipeVertex& b = poly[(i + 1) % poly.size()];
      double da = dist(plane[k], a.position), db = dist(plane[k], b.position);
      // A vertex exactly on the plane counts as inside. If the next one is outside, the cut falls
      // at t = 0 and the same position is emitted twice.
      if (da >= 0) next.push_back(a);
      if ((da >= 0) != (db >= 0)) {
        // One distance is negative and the other is not, so the divisor cannot be zero. With da =
        // 1 and db = -3, t is 0.25.
        TvrPipeVertex v = mix(a, b, da / (da - db));
        v.cut_plane = k;
        next.push_back(v);
      }
    }
    poly.swap(next);
  }
  *visible = poly.size() >= 3;
  *out_count = static_cast<int32_t>(poly.size());
  std::copy(poly.begin(), poly.end(), out);
  return TVR_OK;
}
// Clips in place and sets visible to 1 for an untouched segment, 2 for a cut one and 0 for one
// outside. A rejecting plane may follow one that has already moved an end, so a and b are not the
// original ends then.
inline TvrStatus float_segment(int32_t planes, const TvrSpacePlane* plane, uint32_t mask, float* a,
                               float* b, int16_t* visible) {
  *visible = 1;
  for (int32_t k = 0; k < planes; ++k) {
    if (!(mask & (1u << (2 * k)))) continue;
    double pa[3] = {a[0], a[1], a[2]}, pb[3] = {b[0], b[1], b[2]};
    double da = dist(plane[k], pa), db = dist(plane[k], pb);
    if (da < 0 && db < 0) {
      *visible = 0;
      return TVR_OK;
    }
    if ((da < 0) == (db < 0)) continue;
    // Only the end behind the plane moves. For z >= 1 with a at z = 0 and b at z = 3, da is -1, db
    // is 2, t is 1/3 and a lands on z = 1.
    float* moved = da < 0 ? a : b;
    double t = da / (da - db);
    for (int c = 0; c < 3; ++c) moved[c] = static_cast<float>(pa[c] + t * (pb[c] - pa[c]));
    *visible = 2;
  }
  return TVR_OK;
}
inline TvrStatus vertex_pair(int32_t planes, const TvrSpacePlane* plane, uint32_t mask,
                             const TvrPipeVertex* a, const TvrPipeVertex* b, uint32_t,
                             int16_t* visible, TvrPipeVertex* out) {
  // Clipping works on these copies, so the caller's vertices stay as they were and each plane
  // measures the ends the previous one left.
  out[0] = *a, out[1] = *b;
  *visible = 1;
  for (int32_t k = 0; k < planes; ++k) {
    if (!(mask & (1u << (2 * k)))) continue;
    double da = dist(plane[k], out[0].position), db = dist(plane[k], out[1].position);
    if (da < 0 && db < 0) {
      *visible = 0;
      return TVR_OK;
    }
    if ((da < 0) == (db < 0)) continue;
    TvrPipeVertex v = mix(out[0], out[1], da / (da - db));
    (da < 0 ? out[0] : out[1]) = v;
    *visible = 2;
  }
  return TVR_OK;
}
inline TvrStatus classify(int32_t planes, const TvrSpacePlane* plane, uint32_t mask, const double*,
                          const float* c, double r, int16_t* visible, uint32_t* out) {
  double p[3] = {c[0], c[1], c[2]};
  *visible = 1;
  *out = mask;
  for (int32_t k = 0; k < planes; ++k) {
    if (!(mask & (1u << (2 * k)))) continue;
    double d = dist(plane[k], p);
    // Take z >= 1 and radius 2. A centre at z = -2 gives d = -3 and is rejected; z = 2 gives d = 1
    // and crosses, so visible becomes 2; z = 5 gives d = 4, and the plane's bit leaves out because
    // nothing in the sphere needs clipping by it.
    if (r < -d) {
      *visible = 0;
      return TVR_OK;
    }
    if (d >= r) *out &= ~(1u << (2 * k));
    else *visible = 2;
  }
  return TVR_OK;
}
}  // namespace recdev

class RecordingPipe : public LibraryTest {
 public:
  void SetUp() override {
    LibraryTest::SetUp();
    window_ = std::make_unique<TvrWindow>();
    pad_ = std::make_unique<TvrPad>();
    record_ = std::make_unique<TvrSpaceRecord>();
    window_->current_frame = &window_->frames[0];
    window_->current = pad_.get();
    frame().record = record_.get();
    tvrM4x3Identity(&frame().modelling);
    // The identity is its own inverse, so a copy can be marked valid. A test that changes
    // modelling must keep the inverse in step.
    frame().inverse = frame().modelling;
    frame().inverse_valid = 1;
    frame().slots.kind[TVR_PROP_RENDER_STYLE].value = 1;  // as a reset frame starts
    frame().classes_visible = 1;
    frame().clip_state_in_use = TVR_CLIP_STATE_WITHIN;  // a segment within every plane
    pad_->window = window_.get();
    pad_->context = itvrGetContext();
    ASSERT_EQ(itvrNodevInitActivityFunctions(pad_.get()), TVR_OK);
    // These writes must follow itvrNodevInitActivityFunctions, which sets up the same pad; entries
    // not named here stay as it left them.
    pad_->ops.draw_line = recdev::line;
    pad_->ops.draw_polyline = recdev::polyline;
    pad_->ops.draw_triangle = recdev::triangle;
    pad_->ops.draw_polygon = recdev::polygon;
    pad_->ops.set_cur_texplace = recdev::texpass;
    pad_->ops.apply_state = recdev::apply;
    pad_->current_block = &pad_->blocks[TVR_PAD_DRAW_BLOCK];
    itvrRenderStateInitDevice(&rs());
    rs().stale_bits = 0;
    tvrM4x4Identity(&rs().model_to_device);
    tvrM4x4Identity(&rs().device_to_model);
    rs().view_direction[2] = 1.0;  // looking along +z in a parallel view
    rs().pass_kind = 1;
    // Plane 4, the front plane: z >= 1.
    rs().clip_planes[4].plane[2] = 1.0;
    rs().clip_planes[4].plane[3] = -1.0;
    const TvrPipeClippers clippers{recdev::classify, recdev::float_segment, recdev::vertex_pair,
                                   recdev::geometry};
    itvrPipeSetClippers(&clippers);
    recorded().clear();
  }
  void TearDown() override {
    // The library's own clippers back for the tests that follow (start-up
    // installs them once a process).
    itvrPipeInstallClippers();
    recorded().clear();
    LibraryTest::TearDown();
  }
  // Sets only the equation ax + by + cz + d >= 0 of plane k, which is not range-checked; whether
  // the plane takes part is decided by the masks, as set through planes().
  void plane(int k, double a, double b, double c, double d) {
    double v[4] = {a, b, c, d};
    memcpy(rs().clip_planes[k].plane, v, sizeof v);
  }

  // The frame's planes, and a segment classified as crossing those planes.
  void planes(uint32_t crossed) {
    frame().clip_state = crossed;
    frame().clip_state_in_use = TVR_CLIP_STATE_WITHIN | crossed;
  }

  TvrPad* pad() { return pad_.get(); }
  TvrRenderState& rs() { return pad_->blocks[TVR_PAD_DRAW_BLOCK]; }
  TvrWindow& window() { return *window_; }
  TvrSpaceFrame& frame() { return window_->frames[0]; }
  TvrSpaceRecord& record() { return *record_; }

 private:
  std::unique_ptr<TvrWindow> window_;
  std::unique_ptr<TvrPad> pad_;
  std::unique_ptr<TvrSpaceRecord> record_;
};
