// Modelling-space placements and symbol references played back onto a
// recording device.
#include <gtest/gtest.h>

#include <cmath>

#include "tvr/tvrtoolkit/draw/tests/pipe_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/draw/tvr_msplace.h"
#include "tvr/tvrtoolkit/draw/tvr_playback.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/draw/tvr_primdisp.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"

namespace {

// Builds a uniform scale about the origin. tvrM4x3ComputeData runs after the diagonal is written
// because the matrix keeps derived fields beside its elements, such as the scale that a later test
// reads.
TvrM4x3 scaled(double s) {
  TvrM4x3 m;
  tvrM4x3Identity(&m);
  for (int i = 0; i < 3; ++i) m.matrix[i][i] = s;
  tvrM4x3ComputeData(&m, 1, s);
  return m;
}

using MsPlacement = RecordingPipe;

// The size 2 is given in window units, so the placement has to replace the frame's zoom and not
// multiply it: under zoom 4 the diagonal is still 2, not 8.
TEST_F(MsPlacement, WindowSpaceScaleStaysUnderZoom) {
  TvrPlacementDesc d;
  itvrPrimPlacementDefault(&d);
  d.alignment = scaled(2.0);
  d.scale_in_target = 1;
  d.target_space = TVR_SPACE_WINDOW;
  for (double zoom : {1.0, 4.0, 0.25}) {
    SCOPED_TRACE(zoom);
    frame().modelling = scaled(zoom);
    // The modelling matrix was overwritten by hand, so an inverse worked out for the old one must
    // not be used again.
    frame().inverse_valid = 0;
    // With base_saved at 0 the placement takes the matrix just written as its base; otherwise the
    // base saved in the previous round would stay in force.
    rs().base_saved = 0;
    EXPECT_EQ(itvrApplyMSSpec(pad(), &d), TVR_OK);
    EXPECT_NEAR(frame().modelling.matrix[0][0], 2.0, 1e-12);
    EXPECT_EQ(rs().in_placement, 1);
  }
  // Back to the model: no target, identity alignment.
  TvrPlacementDesc none;
  itvrPrimPlacementDefault(&none);
  none.alignment.summary = 0;
  EXPECT_EQ(itvrApplyMSSpec(pad(), &none), TVR_OK);
  // 0.25 is the last zoom of the loop. The placement had overwritten the modelling matrix with 2,
  // so this value has to come from the base that was saved when the placement was applied.
  EXPECT_NEAR(frame().modelling.matrix[0][0], 0.25, 1e-12);
  EXPECT_EQ(rs().in_placement, 0);
}

TEST_F(MsPlacement, SizeZeroDrawsNothing) {
  TvrPlacementDesc d;
  itvrPrimPlacementDefault(&d);
  d.alignment = scaled(0.0);
  d.scale_in_target = 1;
  d.target_space = TVR_SPACE_WINDOW;
  EXPECT_EQ(itvrApplyMSSpec(pad(), &d), TVR_OK);
  EXPECT_NE(rs().pass_flags_word & 0x10000u, 0u);  // following geometry passed over
  // A symbol reference of size 0 enters no space.
  TvrPrimSymbolRef ref{};
  ref.obj_type = TVR_T_PRIM_SYMBOLREF;
  TvrSegment symbol{};
  ref.symbol = &symbol;
  itvrPrimPlacementDefault(&ref.propc);
  ref.propc.alignment = scaled(0.0);
  // The current frame is compared by pointer, so a space that was entered and not left again would
  // show even though nothing was recorded.
  TvrSpaceFrame* before = pad()->window->current_frame;
  EXPECT_EQ(itvrPrimSymbolrefDisplay(&ref, pad()), 0);
  EXPECT_EQ(pad()->window->current_frame, before);
  EXPECT_TRUE(recorded().empty());
}

// A perspective camera record as the camera frame builds it: depth range
// far f to near z0 (camera units), eye offset e; the projection maps the
// near plane onto itself.
void perspective_record(TvrSpaceRecord* r, double f, double z0, double ex, double ey) {
  r->perspective = 1;
  r->box[4] = f;
  r->box[5] = z0;
  r->eye[0] = ex, r->eye[1] = ey;
  TvrM4x4 t, p, q, ti;
  // All four start as identity, so only the elements that differ are written below. Points are row
  // vectors: the translation sits in row 3, and column 3 makes w.
  for (TvrM4x4* m : {&t, &p, &q, &ti}) tvrM4x4Identity(m);
  t.matrix[3][0] = -ex, t.matrix[3][1] = -ey;
  // A depth z gets w = z / z0 and comes out as z0 + f - f * z0 / z. For f = -1000 and z0 = -10 the
  // depths -10 and -1000 map to themselves, while x and y are multiplied by z0 / z: 1 at the near
  // plane, 0.01 at the far one.
  p.matrix[2][2] = (z0 + f) / z0, p.matrix[2][3] = 1.0 / z0, p.matrix[3][2] = -f, p.matrix[3][3] = 0.0;
  // This undoes p: a projected depth z gets w = (z0 + f - z) / f and goes back to f * z0 / (z0 + f
  // - z).
  q.matrix[2][2] = 0.0, q.matrix[2][3] = -1.0 / f, q.matrix[3][2] = z0, q.matrix[3][3] = (z0 + f) / f;
  ti.matrix[3][0] = ex, ti.matrix[3][1] = ey;
  for (TvrM4x4* m : {&t, &p, &q, &ti}) tvrM4x4ComputeData(m);
  // The order matters with row vectors. Going out, the eye offset is taken off before projecting;
  // coming back, the projection is undone before the offset is added.
  tvrM4x4MultM4x4(&t, &p, &r->to_device);
  tvrM4x4MultM4x4(&q, &ti, &r->from_device);
}

// A local point under the frame's modelling matrix, in window units.
void to_window(const TvrSpaceFrame& f, const TvrSpaceRecord& r, const double* local, double* out) {
  double c[3], h[4];
  tvrV1x3MultM4x3(local, &f.modelling, c);
  // In a parallel view the window units are the camera units, so the modelled point is already the
  // answer and to_device is not read.
  if (!r.perspective) {
    for (int k = 0; k < 3; ++k) out[k] = c[k];
    return;
  }
  tvrV1x3MultM4x4ToV1x4(c, &r.to_device, h);
  for (int k = 0; k < 3; ++k) out[k] = h[k] / h[3];
}

TEST_F(MsPlacement, TargetAnchorsAndSizesHoldOnTheScreen) {
  // Each case applies one placement to its base matrix, then carries the local origin and the
  // local point (1, 0, 0) to the window. The first must land on the anchor; the distance between
  // the two is the size seen on the screen.
  struct Case {
    const char* name;
    bool persp;
    double ex, ey;        // eye offset
    double zoom, depth;   // base: uniform zoom, then moved to depth along z
    uint32_t space;
    bool displace, scale;
    double O[3];          // anchor: target units when displaced, else model
    double size;          // alignment scale
  };
  const Case kCases[] = {
      {"parallel window anchor and size", false, 0, 0, 3.0, -40, TVR_SPACE_WINDOW, true, true, {10, 5, -20}, 2},
      {"centred eye, window anchor", true, 0, 0, 1.0, -30, TVR_SPACE_WINDOW, true, true, {10, 5, -500}, 2},
      {"off-centre eye, window anchor", true, 3, -2, 1.0, -30, TVR_SPACE_WINDOW, true, true, {10, 5, -500}, 2},
      {"zoomed base", true, 3, -2, 4.0, -30, TVR_SPACE_WINDOW, true, true, {-7, 1, -200}, 0.5},
      {"deeper anchor", true, 0, 0, 1.0, -30, TVR_SPACE_WINDOW, true, true, {10, 5, -900}, 2},
      {"model anchor, window size", true, 1, 1, 2.0, -60, TVR_SPACE_WINDOW, false, true, {4, -3, 2}, 1.5},
      {"document anchor and size", true, 3, -2, 1.0, -30, TVR_SPACE_DOCUMENT, true, true, {2, 1, -100}, 1},
      {"window anchor, model size", true, 3, -2, 1.0, -30, TVR_SPACE_WINDOW, true, false, {10, 5, -500}, 2},
  };
  // Document units: twice the window's, moved by (5, 6).
  TvrM4x3 doc = scaled(2.0);
  doc.matrix[3][0] = 5, doc.matrix[3][1] = 6;
  // The derived data is computed again because the translation row changed after scaled() had
  // filled it in.
  tvrM4x3ComputeData(&doc, 1, 2.0);
  pad()->spaces[TVR_KIND_DOCUMENT].matrix = doc;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    record() = TvrSpaceRecord{};
    if (c.persp) perspective_record(&record(), -1000.0, -10.0, c.ex, c.ey);
    TvrM4x3 base = scaled(c.zoom);
    base.matrix[3][2] = c.depth;
    tvrM4x3ComputeData(&base, 1, c.zoom);
    frame().modelling = base;
    frame().inverse_valid = 0;
    rs().base_saved = 0;
    // Cleared for each case, so that the check after the call sees only what this placement set.
    rs().pass_flags_word = 0;
    TvrPlacementDesc d;
    itvrPrimPlacementDefault(&d);
    d.alignment = scaled(c.size);
    for (int k = 0; k < 3; ++k) d.alignment.matrix[3][k] = c.O[k];
    tvrM4x3ComputeData(&d.alignment, 1, c.size);
    d.displace_in_target = c.displace;
    d.scale_in_target = c.scale;
    d.target_space = c.space;
    ASSERT_EQ(itvrApplyMSSpec(pad(), &d), TVR_OK);
    EXPECT_EQ(rs().pass_flags_word & 0x10000u, 0u);
    // One arm is a call returning by value, so the conditional yields a temporary; the const
    // reference keeps it alive to the end of the loop body.
    const TvrM4x3& T = c.space == TVR_SPACE_DOCUMENT ? doc : scaled(1.0);
    // The anchor: the target point itself, or the model point as drawn.
    double want[3], got[3], unit[3];
    if (c.displace) {
      // The document anchor (2, 1, -100) becomes (2 * 2 + 5, 2 * 1 + 6, 2 * -100) = (9, 8, -200)
      // in window units.
      tvrV1x3MultM4x3(c.O, &T, want);
    } else {
      // The placement has replaced the frame's matrix, so the expected place of a model anchor is
      // worked out on a copy of the frame that gets the base back.
      TvrSpaceFrame model = frame();
      model.modelling = base;
      to_window(model, record(), c.O, want);
    }
    const double origin[3] = {0, 0, 0}, x1[3] = {1, 0, 0};
    to_window(frame(), record(), origin, got);
    // The tolerance grows with the value, since depths here reach -900 and pass through a
    // projection and its inverse.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9 * (1 + std::fabs(want[k]))) << k;
    // One local unit across the screen at the anchor.
    to_window(frame(), record(), x1, unit);
    const double across = std::hypot(unit[0] - got[0], unit[1] - got[1]);
    if (c.scale) {
      EXPECT_NEAR(across, c.size * T.scale, 1e-9);
    } else {
      // A model size shrinks with depth: s base units at the anchor's depth.
      double anchor[3];
      tvrV1x3MultM4x3(origin, &frame().modelling, anchor);
      // For the window anchor at depth -500 the camera depth is 10000 / (-1010 + 500), about
      // -19.6. The factor is then -10 / -19.6 = 0.51, and size 2 under zoom 1 covers 1.02 window
      // units.
      EXPECT_NEAR(across, c.size * c.zoom * (c.persp ? -10.0 / anchor[2] : 1.0), 1e-9);
    }
  }
}

TEST_F(MsPlacement, PerspectiveWithoutDepthsDrawsNothing) {
  TvrPlacementDesc d;
  itvrPrimPlacementDefault(&d);
  d.alignment = scaled(1.0);
  d.scale_in_target = 1;
  d.target_space = TVR_SPACE_WINDOW;
  for (const double z0 : {0.0, -10.0}) {
    for (const double f : {0.0, -1000.0}) {
      // Skips the one pair in which both depths are given; the other three each lack the near
      // depth, the far depth or both.
      if (z0 != 0.0 && f != 0.0) continue;
      SCOPED_TRACE(z0 - f);
      // The matrices are built from good depths first, as zero depths would divide by zero there.
      // Only the box is then overwritten, so the missing depths are what the placement has to
      // notice.
      perspective_record(&record(), -1000.0, -10.0, 0, 0);
      record().box[4] = f, record().box[5] = z0;
      rs().pass_flags_word = 0;
      EXPECT_EQ(itvrApplyMSSpec(pad(), &d), TVR_OK);
      EXPECT_NE(rs().pass_flags_word & 0x10000u, 0u);
    }
  }
  // An anchor at the depth the projection sends to infinity has no place.
  perspective_record(&record(), -1000.0, -10.0, 0, 0);
  // The anchor is now a window point that has to be taken back through from_device, where w is (z0
  // + f - z) / f.
  d.displace_in_target = 1;
  d.alignment.matrix[3][2] = -1010.0;  // z0 + f: w = 0
  rs().pass_flags_word = 0;
  EXPECT_EQ(itvrApplyMSSpec(pad(), &d), TVR_OK);
  EXPECT_NE(rs().pass_flags_word & 0x10000u, 0u);
}

TEST_F(MsPlacement, LaterPassesHideTargetPlacementsUnlessNothingIsMarked) {
  TvrPlacementDesc d;
  itvrPrimPlacementDefault(&d);
  d.alignment = scaled(1.0);
  d.target_space = TVR_SPACE_WINDOW;
  struct Case {
    int32_t pass_kind;
    int16_t no_mark;
    bool hidden;
  };
  for (const Case& c : {Case{1, 0, false}, Case{2, 0, true}, Case{2, 1, false}, Case{1, 1, false}}) {
    // The trace number joins both inputs: 21 is pass kind 2 with no_mark 1.
    SCOPED_TRACE(c.pass_kind * 10 + c.no_mark);
    rs().pass_kind = c.pass_kind;
    rs().no_mark = c.no_mark;
    rs().pass_flags_word = 0;
    EXPECT_EQ(itvrApplyMSSpec(pad(), &d), TVR_OK);
    EXPECT_EQ((rs().pass_flags_word & 0x10000u) != 0, c.hidden);
  }
}

TEST_F(MsPlacement, HandlersClearTheDrawMarker) {
  TvrPrimLine line{};
  line.obj_type = TVR_T_PRIM_LINE;
  line.p2[0] = 1;
  TvrPrimSymbolRef ref{};
  ref.obj_type = TVR_T_PRIM_SYMBOLREF;
  TvrSegment symbol{};
  ref.symbol = &symbol;
  itvrPrimPlacementDefault(&ref.propc);
  // The marker is raised by hand before each call, so a 0 afterwards shows that the handler itself
  // cleared it.
  rs().draw_marker = 1;
  EXPECT_EQ(itvrPrimLineDisplay(&line, pad()), 0);
  EXPECT_EQ(rs().draw_marker, 0);
  ASSERT_EQ(recorded().size(), 1u);
  rs().draw_marker = 1;
  EXPECT_EQ(itvrPrimSymbolrefDisplay(&ref, pad()), 0);
  EXPECT_EQ(rs().draw_marker, 0);
  // A record the pass filter passes over leaves it.
  rs().draw_marker = 1;
  rs().pass_flags_word = 0x10000;
  // The handler returns 0 here as well, so the return value does not tell a drawn record from one
  // passed over; the marker does.
  EXPECT_EQ(itvrPrimLineDisplay(&line, pad()), 0);
  EXPECT_EQ(rs().draw_marker, 1);
  rs().pass_flags_word = 0;
}

class Symbols : public RecordingPipe {
 protected:
  void SetUp() override {
    RecordingPipe::SetUp();
    // Each object is made from the one before it: model, scheme, GPU, segment. A failed ASSERT
    // ends SetUp, and the test body is then not run, so no test meets a null segment_.
    ASSERT_EQ(TvrModelCreate(u"sym_model", &model_), TVR_OK);
    ASSERT_EQ(TvrModelFindMdlscheme(model_, nullptr, &scheme_), TVR_OK);
    ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 1, &gpu_), TVR_OK);
    ASSERT_EQ(TvrGPUCreateSegment(gpu_, 1, &segment_), TVR_OK);
    frame().clip_state = 0;
  }
  TvrModel* model_ = nullptr;
  TvrMdlscheme* scheme_ = nullptr;
  TvrGPU* gpu_ = nullptr;
  TvrSegment* segment_ = nullptr;
};

TEST_F(Symbols, SelfReferenceStopsAtTheFullStack) {
  TvrPrimdataGroup* g = nullptr;
  ASSERT_EQ(TvrSegmentGetPrimdata(segment_, 16.0, &g), TVR_OK);
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  ASSERT_EQ(TvrRDCreateLine(g, a, b), TVR_OK);
  // The segment refers to itself, so without a limit the walk would never end. The line comes
  // before the reference in the group and gives one recorded call for each level entered.
  ASSERT_EQ(TvrRDCreateSymbolRef(g, 0, 0, 0, TVR_SPACE_NULL, nullptr, segment_), TVR_OK);
  ASSERT_EQ(TvrPrimdataGroupUpdate(g, 0), TVR_OK);
  void* data = nullptr;
  itvrSegmentGetPrimdataByKey(segment_, 16.0, &data);
  ASSERT_NE(data, nullptr);
  TvrSpaceFrame* before = pad()->window->current_frame;
  // Running out of levels is not an error for the caller: the status is OK and each level entered
  // has been left again.
  EXPECT_EQ(itvrDisplayPrimData(pad(), data), TVR_OK);
  EXPECT_EQ(pad()->window->current_frame, before);
  // One line per level of nesting, bounded by the stack.
  EXPECT_GE(recorded().size(), 2u);
  EXPECT_LE(recorded().size(), static_cast<size_t>(TVR_SPACE_FRAMES));
  // A status of at most 2000 left by the walk is cleared so that it does not carry over into a
  // later test; a higher one stays.
  if (tvrGetStatus() != TVR_OK && tvrGetStatus() <= 2000) tvrSetStatus(TVR_OK, nullptr);
}

TEST_F(Symbols, ReferencesDrawOnlyTheModesTheFrameDraws) {
  TvrPrimdataGroup* g = nullptr;
  ASSERT_EQ(TvrSegmentGetPrimdata(segment_, 16.0, &g), TVR_OK);
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  ASSERT_EQ(TvrRDCreateLine(g, a, b), TVR_OK);
  ASSERT_EQ(TvrPrimdataGroupUpdate(g, 0), TVR_OK);
  struct Case {
    const char* name;
    // Bit 1 leaves out model space and bit 2 the target spaces. A reference counts as target space
    // through its own target_space or through a placement already in force.
    uint8_t hidden;      // modes the frame leaves out
    uint32_t target;
    int16_t placed;      // a target-space placement already in force
    int32_t space;       // of the frame the reference is drawn in
    bool drawn;
    int16_t placed_after;
  };
  const Case kCases[] = {
      {"model reference, both drawn", 0, TVR_SPACE_NULL, 0, TVR_SPACE_SEGMENT, true, 0},
      {"model reference, model hidden", 1, TVR_SPACE_NULL, 0, TVR_SPACE_SEGMENT, false, 0},
      {"window reference, model hidden", 1, TVR_SPACE_WINDOW, 0, TVR_SPACE_SEGMENT, true, 1},
      {"window reference, target spaces hidden", 2, TVR_SPACE_WINDOW, 0, TVR_SPACE_SEGMENT, false, 0},
      {"model reference under a placement, target spaces hidden", 2, TVR_SPACE_NULL, 1,
       TVR_SPACE_SEGMENT, false, 1},
      {"inside a symbol: no check", 3, TVR_SPACE_WINDOW, 0, TVR_SPACE_SYMBOL, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrPrimSymbolRef ref{};
    ref.obj_type = TVR_T_PRIM_SYMBOLREF;
    ref.symbol = segment_;
    itvrPrimPlacementDefault(&ref.propc);
    ref.propc.target_space = c.target;
    frame().modes_hidden = c.hidden;
    frame().space = c.space;
    rs().placed_elsewhere = c.placed;
    recorded().clear();
    TvrSpaceFrame* before = pad()->window->current_frame;
    EXPECT_EQ(itvrPrimSymbolrefDisplay(&ref, pad()), 0);
    EXPECT_EQ(pad()->window->current_frame, before);
    // The segment holds a single line, so one recorded call means that the reference was drawn.
    EXPECT_EQ(recorded().size(), c.drawn ? 1u : 0u);
    // The value turns to 1 only where a window reference is drawn in a segment's frame. A
    // reference left out, or drawn inside a symbol, leaves the value it found.
    EXPECT_EQ(rs().placed_elsewhere, c.placed_after);
  }
  frame().modes_hidden = 0;
  frame().space = 0;
  rs().placed_elsewhere = 0;
}

}  // namespace
