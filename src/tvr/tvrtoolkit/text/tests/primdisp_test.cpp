// Playback of recorded primitive data through the display handlers and the
// pipelines onto a recording device, and the level-of-detail choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/draw/tests/pipe_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/draw/tvr_playback.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/draw/tvr_primdisp.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/draw/tvr_stripset.h"

namespace {

constexpr double kPi = 3.141592653589793;

// n counts segments, not points. Each segment is two points of three floats, so 6 * n floats are
// copied, and two segments give 12.
TvrStatus rec_segments(TvrPad*, const float* pts, int32_t n) {
  RecordedCall c = recdev::call("segments");
  c.points.assign(pts, pts + 6 * n);
  recorded().push_back(c);
  return TVR_OK;
}
// counts holds the points of each polyline, so the length of pts is known only from their sum.
// Counts of 2 and 3 give 5 points and 15 floats. The recorded call keeps the points in one run
// without the breaks between polylines, so a test can check how many came through but not where
// each one ended.
TvrStatus rec_polylines(TvrPad*, const float* pts, const int32_t* counts, int32_t n) {
  RecordedCall c = recdev::call("polylines");
  int32_t total = 0;
  for (int32_t i = 0; i < n; ++i) total += counts[i];
  c.points.assign(pts, pts + 3 * total);
  recorded().push_back(c);
  return TVR_OK;
}
TvrStatus rec_points(TvrPad*, int32_t n, const float* pts) {
  RecordedCall c = recdev::call("points");
  c.points.assign(pts, pts + 3 * n);
  recorded().push_back(c);
  return TVR_OK;
}
// A device that hands its polyline sets to the pipeline.
TvrStatus rec_polyline_set(TvrPad* pad, const TvrPolylineSet* set, const TvrPrimAttrArray*,
                           uint32_t mask, int16_t styled) {
  // The marker goes in before the pipeline runs, so it stands ahead of whatever the pipeline draws
  // from the set. A test can then tell from its absence that the set was never handed to the
  // device whole.
  recorded().push_back(recdev::call("polyline set"));
  return itvrPipeRenderPolylineSet(pad, set, mask, styled);
}

// Fixture for playing recorded data back. SetUp builds the chain of model, scheme, GPU and segment
// and routes the line and point entries of the device to the recorders above. A test records into
// segment_, plays block() through itvrDisplayPrimData or calls one display handler directly, and
// then inspects recorded(). The pad, the current frame and the render state are the inputs that
// the tests vary.
class Playback : public RecordingPipe {
 protected:
  void SetUp() override {
    RecordingPipe::SetUp();
    ASSERT_EQ(TvrModelCreate(u"play_model", &model_), TVR_OK);
    ASSERT_EQ(TvrModelFindMdlscheme(model_, nullptr, &scheme_), TVR_OK);
    ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 1, &gpu_), TVR_OK);
    ASSERT_EQ(TvrGPUCreateSegment(gpu_, 1, &segment_), TVR_OK);
    // Set after RecordingPipe::SetUp has run, so that these are the entries in effect when a test
    // starts. Tests that need strips or coloured edges add their own entries on top.
    pad()->ops.draw_segments = rec_segments;
    pad()->ops.draw_polylines = rec_polylines;
    pad()->ops.draw_points = rec_points;
    pad()->ops.draw_polyline_set = rec_polyline_set;
    planes(0);
  }
  // Records one primitive of every line, point and arc kind after a colour.
  void record_all() {
    // The ASSERT lines leave only this helper when they fail, and the calling test goes on. Tests
    // that depend on the data therefore check block() or the recorded calls themselves.
    TvrPrimdataGroup* g = nullptr;
    // The key 16.0 must be the one that block() looks up, otherwise the recorded data would not be
    // found for playback.
    ASSERT_EQ(TvrSegmentGetPrimdata(segment_, 16.0, &g), TVR_OK);
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 0};
    const double seg[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const double pts[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    // A polyline of two points and one of a single point, three points in all as in pts. The
    // single point makes no segment, so the playback sees one segment from this call.
    const int32_t counts[2] = {2, 1};
    ASSERT_EQ(TvrRDSetColor(g, 1, 0, 0), TVR_OK);
    ASSERT_EQ(TvrRDCreateLine(g, a, b), TVR_OK);
    ASSERT_EQ(TvrRDCreateMultiline(g, 2, seg), TVR_OK);
    ASSERT_EQ(TvrRDCreateMultiPolyline(g, 2, counts, pts), TVR_OK);
    ASSERT_EQ(TvrRDCreateMultiPoint(g, 3, pts), TVR_OK);
    ASSERT_EQ(TvrRDCreateArc(g, nullptr, 1.0, 0.0, kPi), TVR_OK);
    ASSERT_EQ(TvrRDCreateEllipticArc(g, nullptr, 2.0, 1.0, 0.0, kPi), TVR_OK);
    // Closes the recording. It comes after the last record and before anyone fetches the block for
    // playback.
    ASSERT_EQ(TvrPrimdataGroupUpdate(g, 0), TVR_OK);
  }
  // Looks the data up on every call instead of keeping a pointer. The result stays null if the
  // lookup stores nothing, which callers can test for.
  void* block() {
    void* data = nullptr;
    itvrSegmentGetPrimdataByKey(segment_, 16.0, &data);
    return data;
  }
  // The names of the recorded calls in the order they were made, so that one comparison checks
  // both which calls came and their sequence.
  std::vector<std::string> ops() const {
    std::vector<std::string> out;
    for (const RecordedCall& c : recorded()) out.push_back(c.op);
    return out;
  }
  // Defined further down, because it needs record_square, which is only declared there.
  void* square_block();
  TvrModel* model_ = nullptr;
  TvrMdlscheme* scheme_ = nullptr;
  TvrGPU* gpu_ = nullptr;
  TvrSegment* segment_ = nullptr;
};

TEST_F(Playback, EveryKindReachesTheDevice) {
  record_all();
  ASSERT_NE(block(), nullptr);
  const int32_t before = frame().attributes.color;
  EXPECT_EQ(itvrDisplayPrimData(pad(), block()), TVR_OK);
  EXPECT_NE(frame().attributes.color, before);  // the colour record took effect
  // The recording keeps the colour, the arcs, one multi-line for the line,
  // the two segments and the two-point polyline, and the points.
  const std::vector<std::string> direct = {"polyline", "polyline", "segments", "points"};
  ASSERT_EQ(ops(), direct);
  // Four segments of two points each: one from the line, two from the multi-line and one from the
  // two-point polyline, so 24 floats. The arcs were recorded last but come first in the playback,
  // so the expected order is not the order of the recording calls.
  EXPECT_EQ(recorded()[2].points.size(), 6u * 4);
  // The arc: 30 steps over half a turn, ending at (-1, 0).
  const RecordedCall& arc = recorded()[0];
  // 30 steps have 31 ends, which makes 93 floats. Index 90 is therefore the x of the last point
  // and index 91 its y.
  ASSERT_EQ(arc.points.size(), 3u * 31);
  EXPECT_NEAR(arc.points[90], -1.0f, 1e-5);
  EXPECT_NEAR(arc.points[91], 0.0f, 1e-5);
  // The elliptic arc from 0 to pi: half the ellipse, (2, 0) to (-2, 0).
  const RecordedCall& half = recorded()[1];
  // The number of points on the elliptic arc is not fixed by this test, so the last point is found
  // from the size of the call.
  const size_t n = half.points.size() / 3;
  EXPECT_NEAR(half.points[0], 2.0f, 1e-5);
  EXPECT_NEAR(half.points[3 * (n - 1)], -2.0f, 1e-5);
  // No y below zero means that the arc runs over the upper half. Both end points would look the
  // same if it went round the lower half instead.
  for (size_t i = 0; i < n; ++i) EXPECT_GE(half.points[3 * i + 1], -1e-5f);
}

// Calls the handler directly with a record on the stack, so neither the segment nor its block
// takes part. The points handed to the device are in the frame's model space, which is why a point
// that belongs to the base space has to be taken back through the frame's transform.
TEST_F(Playback, MultispaceLineKeepsItsFirstPointInTheBaseSpace) {
  TvrPrimLine line{TVR_T_PRIM_MULTISPACELINE, {1, 2, 3}, {4, 5, 6}};
  pad()->ops.draw_polyline = recdev::polyline;
  struct Case {
    const char* name;
    int16_t in_placement, elsewhere;
    float p1[3], p2[3];
  };
  // The frame doubles and moves by (1, 0, 0); the base is the identity.
  const Case kCases[] = {
      {"no specification: as recorded", 0, 0, {1, 2, 3}, {4, 5, 6}},
      {"a placement: the first point taken back", 1, 0, {0, 1, 1.5f}, {4, 5, 6}},
      {"a specified space: the second point at its depth", 1, 1, {0, 1, 1.5f}, {4, 5, 1.5f}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tvrM4x3Identity(&frame().modelling);
    for (int k = 0; k < 3; ++k) frame().modelling.matrix[k][k] = 2;
    // Row 3 holds the translation, so the frame maps x to 2x + 1, y to 2y and z to 2z. Taking the
    // first point (1, 2, 3) back gives ((1 - 1) / 2, 2 / 2, 3 / 2) = (0, 1, 1.5), and 1.5 is then
    // the depth that the second point takes in the last case.
    frame().modelling.matrix[3][0] = 1;
    tvrM4x3ComputeData(&frame().modelling, 1, 0.0);
    // The modelling matrix has just been rewritten, so an inverse kept from before must not count
    // as valid for it.
    frame().inverse_valid = 0;
    tvrM4x3Identity(&rs().base_matrix);
    rs().base_saved = 1;
    rs().in_placement = c.in_placement;
    rs().placed_elsewhere = c.elsewhere;
    // Calls pile up in recorded() for the whole test. Without the clear, the size check and index
    // 0 would refer to an earlier case.
    recorded().clear();
    EXPECT_EQ(itvrPrimMultispacelineDisplay(&line, pad()), TVR_OK);
    ASSERT_EQ(recorded().size(), 1u);
    const std::vector<float>& pts = recorded()[0].points;
    ASSERT_EQ(pts.size(), 6u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(pts[k], c.p1[k]);
      EXPECT_FLOAT_EQ(pts[3 + k], c.p2[k]);
    }
  }
  rs().in_placement = rs().placed_elsewhere = rs().base_saved = 0;
  tvrM4x3Identity(&frame().modelling);
}

TEST_F(Playback, PassFilterClipPlanesAndStyles) {
  record_all();
  struct Case {
    const char* name;
    uint32_t pass_word;
    uint32_t clip_state;
    double width;
    bool any;
  };
  const Case kCases[] = {
      {"another pass: nothing drawn", 0x4, 0, 0, false},
      {"a clip plane: every piece cut at x = 0.5", 0x1, 0x1, 0, true},
      {"wide lines: quadrilaterals", 0x1, 0, 0.1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    // The same block is played in every case. Only the pass word, the clip state and the width
    // decide whether and how it is drawn, so a difference in the calls comes from the handlers and
    // not from the data.
    rs().pass_flags_word = c.pass_word;
    planes(c.clip_state);
    frame().attributes.line_too_wide = c.width > 0;
    frame().attributes.line_width_units = c.width;
    // The plane keeps points where -x + 0.5 is not negative. A point at x = 0 gives 0.5 and stays,
    // one at x = 1 gives -0.5 and is cut away. It is set in each case but matters only where the
    // clip state names plane 0.
    plane(0, -1, 0, 0, 0.5);
    EXPECT_EQ(itvrDisplayPrimData(pad(), block()), TVR_OK);
    EXPECT_EQ(!recorded().empty(), c.any);
    for (const RecordedCall& r : recorded()) {
      // Points are left out of both checks, since this test is about lines and arcs. With a plane
      // in play a set must not reach the device whole, and no vertex may lie beyond the cut.
      if (c.clip_state && r.op != "points") {
        EXPECT_NE(r.op, "polyline set");
        for (size_t i = 0; i < r.points.size(); i += 3) EXPECT_LE(r.points[i], 0.5f + 1e-5f);
      }
      // Wide lines are made into areas in software, so no line call may remain: each quadrilateral
      // arrives as triangles.
      if (c.width > 0 && r.op != "points") {
        EXPECT_EQ(r.op, "triangle");
      }
    }
  }
}

TEST_F(Playback, DamagedRecordEndsThePlayback) {
  record_all();
  // The multi-line (fourth record) with a length of 0, one not a multiple of
  // 8, then one past the end.
  std::vector<void*> records;
  // The callback collects the address of each record and returns 0, which lets the walk go on to
  // the next one, as the count of five below confirms. The records are the colour, the two arcs,
  // the multi-line and the points.
  itvrPrimdataForEach(
      block(),
      [](void* r, void* c) {
        static_cast<std::vector<void*>*>(c)->push_back(r);
        return 0;
      },
      &records);
  ASSERT_EQ(records.size(), 5u);
  auto* head = static_cast<TvrPrimRecordHead*>(records[3]);
  ASSERT_EQ(head->obj_type, TVR_T_PRIM_MULTI_LINE);
  // The records are addresses within the live block, so the bad lengths are written into the data
  // that is played. The true length is kept here and put back after the loop, so that a later walk
  // over the block finds its records again.
  const int32_t size = head->size;
  // A length of 0 would never move on to the next record, 12 breaks the alignment to 8, and 1 <<
  // 20 is 1048576 bytes, far beyond this small block.
  for (int32_t bad : {0, 12, 1 << 20}) {
    SCOPED_TRACE(bad);
    recorded().clear();
    head->size = bad;
    EXPECT_EQ(itvrDisplayPrimData(pad(), block()), TVR_OK);
    // The two arcs stand before the damaged record and are still drawn. The multi-line itself and
    // the points after it are not, and the playback still returns TVR_OK.
    EXPECT_EQ(ops(), (std::vector<std::string>{"polyline", "polyline"}));
  }
  head->size = size;
}

TEST_F(Playback, ArcAnglesOutOfRange) {
  struct Case {
    const char* name;
    float a1, a2;
    size_t calls;
    float first_x, first_y;
  };
  // A NaN compares false with everything, so a plain range check such as a < 0 or a > limit does
  // not catch it. The case makes sure that such an angle draws nothing.
  const float nan = std::nanf("");
  const Case kCases[] = {
      {"no number: nothing", nan, 1, 0, 0, 0},
      {"infinite: nothing", 0, INFINITY, 0, 0, 0},
      {"negative start brought into range", static_cast<float>(-kPi / 2), 0, 1, 0, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    TvrPrimArc arc{};
    arc.obj_type = TVR_T_PRIM_ARC;
    arc.size = sizeof arc;
    arc.radius = 1;
    arc.angle1 = c.a1;
    arc.angle2 = c.a2;
    arc.bounding_radius = 1;
    EXPECT_EQ(itvrPrimArcDisplay(&arc, pad()), 0);
    ASSERT_EQ(recorded().size(), c.calls);
    // The cases that draw nothing have no first call to look at. For the start at -pi / 2 the
    // first point is (cos, sin) = (0, -1), which shows that bringing the angle into range did not
    // move the start.
    if (c.calls) {
      EXPECT_NEAR(recorded()[0].points[0], c.first_x, 1e-5);
      EXPECT_NEAR(recorded()[0].points[1], c.first_y, 1e-5);
    }
    // The points cached while drawing hang on this record, which lives on the stack and belongs to
    // no segment. The test has to release them itself before the record goes out of scope.
    rlsmem_and_null(&arc.cache.points);
  }
}

TEST_F(Playback, ArcStepsMergeUnderTheTolerance) {
  struct Case {
    const char* name;
    double tolerance;
    double span;
    size_t points;
  };
  const Case kCases[] = {
      {"no tolerance: every cached step", 0.0, kPi, 31},
      {"generous: ten steps a chord", 1.0, kPi, 4},
      {"five steps, generous: one chord", 1.0, kPi / 6, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    // The tolerance sets how far a chord may stray from the arc. The cached steps are 6 degrees
    // each, so half a turn has 30 of them: merged ten at a time they leave 3 chords and 4 points.
    // A span of pi / 6 has only 5 steps, fewer than ten, and becomes one chord with 2 points.
    pad()->caps.tolerance = c.tolerance;
    TvrPrimArc arc{};
    arc.obj_type = TVR_T_PRIM_ARC;
    arc.size = sizeof arc;
    arc.radius = 1;
    arc.angle2 = static_cast<float>(c.span);
    arc.bounding_radius = 1;
    EXPECT_EQ(itvrPrimArcDisplay(&arc, pad()), 0);
    ASSERT_EQ(recorded().size(), 1u);
    ASSERT_EQ(recorded()[0].points.size(), 3 * c.points);
    // The last point is the arc's end whatever the merging.
    EXPECT_NEAR(recorded()[0].points[3 * c.points - 3], std::cos(c.span), 1e-5);
    rlsmem_and_null(&arc.cache.points);
  }
}

// These tests call the level selection directly with segments and levels built on the stack, so
// they need neither a pad nor recorded data.
class LodChoice : public LibraryTest {};

TEST_F(LodChoice, OversizeViewTakesTheFinestLevel) {
  char buffers[3][16] = {};
  // Each block points at a buffer of its own, which makes the returned address identify the level.
  // The contents of the buffers do not matter.
  TvrMemBlock blocks[3] = {};
  for (int i = 0; i < 3; ++i) blocks[i].position = buffers[i];
  struct Case {
    const char* name;
    std::vector<uint8_t> states;  // per level, sizes 3, 2, 1 (finest first)
    double threshold;
    int expect;  // index of the level returned, -1 none
    bool requested = false;  // the finest level asked for
  };
  const Case kCases[] = {
      {"larger than every level: the finest", {0, 0, 0}, 100, 0},
      {"one level", {0}, 9, 0},
      {"a level passes: the ordinary choice decides", {0, 0, 0}, 8, -1},
      {"the finest not built: requested, nothing yet", {1, 0, 0}, 100, -1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, because the selection writes to the levels: asking for one changes
    // its state.
    TvrLodEntry levels[3] = {};
    for (size_t i = 0; i < c.states.size(); ++i) {
      // The keys are 3, 2 and 1. The thresholds compare with the square of a key: the finest level
      // has 9, so a threshold of 8 lets it pass and this function leaves the choice to the
      // ordinary one, while at 9 or 100 no level passes and the finest is taken.
      levels[i].key = static_cast<float>(3 - i);
      levels[i].state = c.states[i];
      levels[i].block = &blocks[i];
    }
    TvrSegment s{};
    s.lod_datas = levels;
    s.num_primdatas = static_cast<uint16_t>(c.states.size());
    void* got = itvrSelectOversizeLevel(&s, c.threshold);
    int index = -1;
    for (int i = 0; i < 3; ++i)
      if (got && got == itvrMemMgrData(levels[i].block)) index = i;
    EXPECT_EQ(index, c.expect);
    // State 2 marks a level as requested. Only the case that starts with the finest level in state
    // 1 may end there; a level already built, in state 0, must not be asked for again.
    EXPECT_EQ(levels[0].state == 2, c.requested);
  }
}

// Here the keys rise with the index, so index 2 is the finest, the reverse of the test above. An
// ordinary segment falls back to a built level when none passes. With kind 1 there is no such
// fallback, and a level that does not pass yields nothing.
TEST_F(LodChoice, BuiltLevelsOnly) {
  char buffers[3][16] = {};
  TvrMemBlock blocks[3] = {};
  for (int i = 0; i < 3; ++i) blocks[i].position = buffers[i];
  struct Case {
    const char* name;
    std::vector<uint8_t> states;  // per level, sizes 1, 2, 3
    double threshold;
    int expect;  // index of the level returned, -1 none
    int32_t kind = 0;  // 1: a GPU standing for a whole node
  };
  const Case kCases[] = {
      {"one built level", {0}, 100, 0},
      {"one level requested: nothing", {2}, 0, -1},
      {"finest passing built level", {0, 0, 0}, 3, 2},
      {"none passes: the first built", {0, 0, 0}, 100, 0},
      {"none built: nothing, not the last as it stands", {2, 2, 2}, 0, -1},
      {"default after unbuilt levels", {2, 0, 2}, 100, 1},
      {"node GPU: a built level that does not pass is not drawn", {0}, 100, -1, 1},
      {"node GPU: finest passing built level", {0, 0, 0}, 3, 2, 1},
      {"node GPU: none passes: nothing", {0, 0, 0}, 100, -1, 1},
      {"node GPU: an unbuilt passing level gives way to a coarser one", {0, 0, 2}, 3, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrLodEntry levels[3] = {};
    for (size_t i = 0; i < c.states.size(); ++i) {
      // Keys 1, 2 and 3 have the squares 1, 4 and 9. At a threshold of 3 the last two pass and the
      // finest of them is taken. If that one is not built, key 2 is the next choice, since 4 is
      // still above 3. At 100 none passes.
      levels[i].key = static_cast<float>(i + 1);
      levels[i].state = c.states[i];
      levels[i].block = &blocks[i];
    }
    TvrSegment s{};
    s.lod_datas = levels;
    s.num_primdatas = static_cast<uint16_t>(c.states.size());
    // Which level came back, by its block.
    void* got = itvrSelectLodLevel(nullptr, &s, c.kind, c.threshold);
    int index = -1;
    for (int i = 0; i < 3; ++i)
      if (got && got == itvrMemMgrData(levels[i].block)) index = i;
    // Checked apart from the index, since an index of -1 alone would not tell a null result from
    // an address that belongs to no level.
    EXPECT_EQ(got == nullptr, c.expect < 0);
    EXPECT_EQ(index, c.expect);
  }
}

}  // namespace

namespace {

// A device without its own triangle path: strip sets go to the pipeline.
TvrStatus strips_to_pipeline(TvrPad* pad, const TvrTriStripSet* set, const TvrStripAttributes* sa,
                             uint32_t mask) {
  const TvrPipeStrips strips = itvrPipeStripsOf(set);
  return itvrPipeRenderTriStrips(pad, &strips, sa, mask);
}

// One unit square strip of four vertices at depth z, facing -z (towards a
// viewer looking along +z).
void record_square(TvrSegment* segment, double z) {
  TvrPrimdataGroup* g = nullptr;
  ASSERT_EQ(TvrSegmentGetPrimdata(segment, 16.0, &g), TVR_OK);
  // Each vertex is six numbers, the position and then the normal (0, 0, -1). The order (0, 0), (0,
  // 1), (1, 0), (1, 1) zigzags across the square, so the four vertices of the strip make two
  // triangles.
  const double v[24] = {0, 0, z, 0, 0, -1, 0, 1, z, 0, 0, -1,
                        1, 0, z, 0, 0, -1, 1, 1, z, 0, 0, -1};
  const double* vertices[1] = {v};
  const int32_t counts[1] = {4};
  ASSERT_EQ(TvrRDStripTriangles(g, 0, 1, counts, vertices, nullptr, nullptr, nullptr), TVR_OK);
  ASSERT_EQ(TvrPrimdataGroupUpdate(g, 0), TVR_OK);
}

TEST_F(Playback, TriStripSetThroughTheStripPipeline) {
  record_square(segment_, 0);
  pad()->ops.draw_polygon = strips_to_pipeline;
  struct Case {
    const char* name;
    uint32_t clip_state;
    size_t triangles;
  };
  const Case kCases[] = {{"whole", 0, 2}, {"cut at x = 0.5: the kept parts only", 0x1, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    planes(c.clip_state);
    plane(0, -1, 0, 0, 0.5);
    EXPECT_EQ(itvrDisplayPrimData(pad(), block()), TVR_OK);
    size_t triangles = 0;
    for (const RecordedCall& r : recorded())
      if (r.op == "triangle") ++triangles;
    // Uncut, both bounds are 2, so the number is exact. For the cut square only a range is asked:
    // one triangle keeps two corners and becomes a quadrilateral, the other keeps one and stays a
    // triangle, which gives 2 + 1 = 3 when the quadrilateral is split in two. How the pieces are
    // split is left open.
    EXPECT_GE(triangles, c.clip_state ? 2u : c.triangles);
    EXPECT_LE(triangles, c.triangles);
    for (const RecordedCall& r : recorded())
      for (size_t i = 0; c.clip_state && i < r.points.size(); i += 3)
        EXPECT_LE(r.points[i], 0.5f + 1e-5f);
  }
}

}  // namespace

#include "tvr/tvrtoolkit/text/tvr_primdisp_text.h"

namespace {

TEST_F(Playback, TextPolylinesAttributesAndImages) {
  const uint32_t counts[2] = {2, 3};
  const float pts[15] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0};
  EXPECT_EQ(itvrPrimMultiPolylineSetupAndDisplay(pad(), counts, 2, pts), 0);
  ASSERT_EQ(ops(), std::vector<std::string>{"polylines"});
  EXPECT_EQ(recorded()[0].points.size(), 15u);
  // Another pass: nothing.
  recorded().clear();
  // A pass word that does not fit this data: the call still returns 0, but nothing may reach the
  // device.
  rs().pass_flags_word = 0x4;
  EXPECT_EQ(itvrPrimMultiPolylineSetupAndDisplay(pad(), counts, 2, pts), 0);
  EXPECT_TRUE(recorded().empty());

  TvrPrimDouble height{TVR_T_PRIM_TEXT_HEIGHT, 7.5};
  EXPECT_EQ(itvrPrimTextHeightDisplay(&height, pad()), 0);
  EXPECT_EQ(frame().attributes.text_height, 7.5);

  // The pass word is cleared first, so that the image reference is not skipped for its pass. The
  // record carries no image, and the handler reports that through the library status while its own
  // return value stays 0.
  rs().pass_flags_word = 0;
  TvrPrimImageref image{};
  image.obj_type = TVR_T_PRIM_IMAGEREF;
  EXPECT_EQ(itvrPrimImagerefDisplay(&image, pad()), 0);
  EXPECT_EQ(tvrGetStatus(), TVR_FAILED_WITH_MESSAGE);
  // The failure was the expected result, so the status is set back and does not show up in a later
  // check.
  tvrSetStatus(TVR_OK, nullptr);
}

}  // namespace

namespace {

TvrStatus rec_edges(TvrPad*, intptr_t, const float* rgb, int32_t count, const float* vertices,
                    int16_t one_color, const uint32_t* colors) {
  // count is the number of points, two for each edge. The colour array therefore has count / 2
  // entries, while 3 * count floats are copied.
  RecordedCall c = recdev::call("edges");
  c.points.assign(vertices, vertices + 3 * count);
  // A single colour arrives as three values from 0 to 1 and is packed as 0xRRGGBB, so (1, 0, 0)
  // becomes 0xff0000. The top byte stays 0 on this path. Entries of the array are kept as they
  // come, so an expected 0x7f in the top byte also shows that the edges were drawn from the array.
  if (one_color || !colors)
    c.colors = {static_cast<uint32_t>(std::lround(rgb[0] * 255)) << 16 |
                static_cast<uint32_t>(std::lround(rgb[1] * 255)) << 8 |
                static_cast<uint32_t>(std::lround(rgb[2] * 255))};
  else
    c.colors.assign(colors, colors + count / 2);
  recorded().push_back(c);
  return TVR_OK;
}

// The primitive data of a second segment holding the square at depth 2.
void* Playback::square_block() {
  // EXPECT is used because the ASSERT macros work only in functions that return void. Callers that
  // cannot go on without the data check the returned pointer themselves.
  TvrSegment* square = nullptr;
  EXPECT_EQ(TvrGPUCreateSegment(gpu_, 2, &square), TVR_OK);
  record_square(square, 2);
  void* data = nullptr;
  itvrSegmentGetPrimdataByKey(square, 16.0, &data);
  EXPECT_NE(data, nullptr);
  return data;
}

TEST_F(Playback, DrawingMarksTheWindowUnlessNothingIsMarked) {
  record_all();
  void* strips = square_block();
  ASSERT_NE(strips, nullptr);
  for (const int16_t no_mark : {0, 1}) {
    SCOPED_TRACE(no_mark);
    // Lines and strips are drawn through different handlers, so each kind of data has to show the
    // marking for itself.
    for (void* data : {block(), strips}) {
      recorded().clear();
      rs().no_mark = no_mark;
      pad()->window->dirty = 0;
      EXPECT_EQ(itvrDisplayPrimData(pad(), data), TVR_OK);
      EXPECT_FALSE(recorded().empty());
      EXPECT_EQ(pad()->window->dirty, no_mark ? 0 : 1);
    }
  }
  // Nothing drawn (under a hiding target placement): nothing marked.
  rs().no_mark = 0;
  pad()->window->dirty = 0;
  // With this pass word the strips are not drawn although marking is allowed. The window must stay
  // unmarked, so the mark depends on something really being drawn and not on the playback having
  // run.
  rs().pass_flags_word = 0x10000;
  EXPECT_EQ(itvrDisplayPrimData(pad(), strips), TVR_OK);
  EXPECT_EQ(pad()->window->dirty, 0);
  rs().pass_flags_word = 0;
}

// A frame whose classes failed the class-mask test draws none of its lines,
// points, arcs or strips, and marks nothing; the attributes still apply.
TEST_F(Playback, FramesWithInvisibleClassesDrawNothing) {
  record_all();
  void* strips = square_block();
  ASSERT_NE(strips, nullptr);
  pad()->ops.draw_polygon = recdev::polygon;
  frame().classes_visible = 0;
  const int32_t before = frame().attributes.color;
  for (void* data : {block(), strips}) {
    recorded().clear();
    pad()->window->dirty = 0;
    EXPECT_EQ(itvrDisplayPrimData(pad(), data), TVR_OK);
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(pad()->window->dirty, 0);
  }
  EXPECT_NE(frame().attributes.color, before);
  // The same two blocks are played again with the classes visible. That they now draw shows that
  // the empty result above came from the class test and not from the data or the device entries.
  frame().classes_visible = 1;
  for (void* data : {block(), strips}) {
    recorded().clear();
    EXPECT_EQ(itvrDisplayPrimData(pad(), data), TVR_OK);
    EXPECT_FALSE(recorded().empty());
  }
}

TEST_F(Playback, TransparentSurfacesWaitOnlyWhenDrawingMarks) {
  record_square(segment_, 2);
  rs().transparency_mode = 1;
  rs().front_alpha = 0.5;
  for (const int16_t no_mark : {0, 1}) {
    SCOPED_TRACE(no_mark);
    recorded().clear();
    // Begin and End enclose each round, so the count belongs to that round alone. When drawing
    // marks the window, the half-transparent set is put aside, one set waiting and no call made.
    // When nothing is to be marked, it goes to the device at once and none waits.
    itvrDeferredStripsBegin(pad());
    rs().no_mark = no_mark;
    EXPECT_EQ(itvrDisplayPrimData(pad(), block()), TVR_OK);
    EXPECT_EQ(itvrDeferredStripsCount(pad()), no_mark ? 0 : 1);
    EXPECT_EQ(ops(), no_mark ? std::vector<std::string>{"strips"} : std::vector<std::string>{});
    itvrDeferredStripsEnd(pad());
  }
  rs().no_mark = 0;
  rs().transparency_mode = 0;
  rs().front_alpha = 1.0;
}

TEST_F(Playback, FramesDrawOnlyTheirModellingSpaceModes) {
  record_all();
  void* strips = square_block();
  struct Case {
    const char* name;
    // Bit 1 hides what is drawn in model space and bit 2 what is drawn in a target space. With the
    // value 2 the same data is drawn without a placement and hidden under one; with 1 it is the
    // other way round, except for lines that are not tested at all.
    uint8_t hidden;
    int16_t placed;      // under a target-space placement
    uint32_t clip_state;
    double width;
    bool lines, surfaces;
  };
  // Lines are tested only while planes or styling are in play; strip sets
  // always.
  const Case kCases[] = {
      {"both drawn", 0, 0, 0x1, 0, true, true},
      {"model hidden, no planes: lines drawn", 1, 0, 0, 0, true, false},
      {"model hidden", 1, 0, 0x1, 0, false, false},
      {"target spaces hidden, model drawn", 2, 0, 0x1, 0, true, true},
      {"target spaces hidden under a placement", 2, 1, 0x1, 0, false, false},
      {"model hidden under a placement", 1, 1, 0x1, 0, true, true},
      {"a width counts as a target space", 2, 0, 0, 0.1, false, true},
  };
  pad()->ops.draw_polygon = recdev::polygon;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    frame().modes_hidden = c.hidden;
    rs().placed_elsewhere = c.placed;
    planes(c.clip_state);
    // The three width fields are set together. The first is the width as an attribute, the others
    // are what the drawing goes by: whether the line must be widened in software, and by how much.
    frame().attributes.line_width = c.width;
    frame().attributes.line_too_wide = c.width > 0;
    frame().attributes.line_width_units = c.width;
    // Keeps x <= 5, while the data reaches no further than x = 2 on the ellipse. The plane is in
    // play but cuts nothing, so a missing line can only come from the hidden modes.
    plane(0, -1, 0, 0, 5);
    recorded().clear();
    EXPECT_EQ(itvrDisplayPrimData(pad(), block()), TVR_OK);
    bool lines = false;
    for (const RecordedCall& r : recorded()) lines = lines || r.op != "points";
    EXPECT_EQ(lines, c.lines);
    // Cleared between the two playbacks, or the calls for the lines would count as surfaces too.
    recorded().clear();
    EXPECT_EQ(itvrDisplayPrimData(pad(), strips), TVR_OK);
    EXPECT_EQ(!recorded().empty(), c.surfaces);
  }
  frame().modes_hidden = 0;
  rs().placed_elsewhere = 0;
  frame().attributes.line_width = 0;
  frame().attributes.line_too_wide = 0;
  frame().attributes.line_width_units = 0;
}

// Plane 0 keeps x <= 0.5 and crosses every line, arc and the square. The
// segment's classification decides in model space; a width or a target
// space is tested against the frame's own planes.
TEST_F(Playback, SegmentClassificationDecidesWhatIsTested) {
  record_all();
  void* strips = square_block();
  constexpr uint32_t kWithin = TVR_CLIP_STATE_WITHIN;
  struct Case {
    const char* name;
    uint32_t planes, classified;  // the frame's clip state, the segment's
    int16_t placed;               // under a target-space placement: mode 2
    int16_t styled;               // patterned in software
    double width;
    bool lines, cut, surfaces;
  };
  // Two inputs are set against each other: the planes active in the frame, and how the segment was
  // classified against them. Without the within bit a segment counts as partly classified,
  // whatever plane bits it carries. A width or a target-space placement makes the lines go by the
  // frame's planes, so they are cut even where the classification says within.
  const Case kCases[] = {
      {"classified crossing the plane: cut", 0x1, kWithin | 0x1, 0, 0, 0, true, true, true},
      {"classified within it: drawn whole", 0x1, kWithin, 0, 0, 0, true, false, true},
      {"partly classified with a plane: nothing", 0x1, 0x1, 0, 0, 0, false, false, false},
      {"partly classified, no plane: lines as they are, no strips", 0, 0, 0, 0, 0, true, false,
       false},
      {"partly classified and styled: nothing", 0, 0, 0, 1, 0, false, false, false},
      {"partly classified with a width: the frame's planes", 0x1, 0x1, 0, 0, 0.1, true, true,
       false},
      {"a width within the segment's planes: still the frame's", 0x1, kWithin, 0, 0, 0.1, true,
       true, true},
      {"target space, partly classified: the frame's planes", 0x1, 0x1, 1, 0, 0, true, true,
       true},
      {"target space, classified within: the frame's planes", 0x1, kWithin, 1, 0, 0, true, true,
       true},
  };
  pad()->ops.draw_polygon = strips_to_pipeline;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both clip fields are written directly, because the cases need them to disagree.
    frame().clip_state = c.planes;
    frame().clip_state_in_use = c.classified;
    rs().placed_elsewhere = c.placed;
    frame().attributes.line_style_window_units = c.styled;
    frame().attributes.line_width = c.width;
    frame().attributes.line_too_wide = c.width > 0;
    frame().attributes.line_width_units = c.width;
    plane(0, -1, 0, 0, 0.5);
    recorded().clear();
    EXPECT_EQ(itvrDisplayPrimData(pad(), block()), TVR_OK);
    bool lines = false;
    float right = -1e9f;  // the largest x drawn
    for (const RecordedCall& r : recorded()) {
      if (r.op == "points" || r.op == "apply") continue;
      lines = true;
      for (size_t i = 0; i < r.points.size(); i += 3) right = std::max(right, r.points[i]);
    }
    EXPECT_EQ(lines, c.lines);
    // Without any line, right would still be -1e9 and would pass for cut. The comparison works
    // both ways: an uncut drawing must reach beyond 0.5, as the ellipse does with x = 2, and a cut
    // one must not.
    if (lines) {
      EXPECT_EQ(right <= 0.5f + 1e-5f, c.cut);
    }
    recorded().clear();
    EXPECT_EQ(itvrDisplayPrimData(pad(), strips), TVR_OK);
    bool surfaces = false;
    for (const RecordedCall& r : recorded()) surfaces = surfaces || r.op == "triangle";
    EXPECT_EQ(surfaces, c.surfaces);
  }
  planes(0);
  rs().placed_elsewhere = 0;
  frame().attributes.line_style_window_units = 0;
  frame().attributes.line_width = 0;
  frame().attributes.line_too_wide = 0;
  frame().attributes.line_width_units = 0;
}

// A plane the window's top activity clips on its device but this one does
// not, wholly missed by the arcs, in a target space: lines go out as they
// are; arcs of a partly classified segment are still tested and dropped.
TEST_F(Playback, ArcsOfAPartlyClassifiedSegmentAreStillTested) {
  record_all();
  struct Case {
    const char* name;
    uint32_t classified;
    size_t arcs;
  };
  // Both cases have the same plane and geometry. No arc reaches x = -5, the ellipse ending at x =
  // -2, so an arc that is tested vanishes. The two arcs drawn in the first case thus show that the
  // test was skipped there.
  const Case kCases[] = {{"classified within every plane", TVR_CLIP_STATE_WITHIN, 2},
                         {"partly classified", 0x1, 0}};
  static TvrPad top;  // the window keeps its address
  top = TvrPad{};
  top.clip_plane_mask = 0x1;
  top.blocks[TVR_PAD_DRAW_BLOCK].placed_elsewhere = 1;  // the frame's planes
  window().current = &top;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    frame().clip_state = 0x1;
    frame().clip_state_in_use = c.classified;
    plane(0, -1, 0, 0, -5);  // x <= -5
    recorded().clear();
    EXPECT_EQ(itvrDisplayPrimData(pad(), block()), TVR_OK);
    size_t arcs = 0, segments = 0;
    for (const RecordedCall& r : recorded()) {
      arcs += r.op == "polyline";
      segments += r.op == "segments";
    }
    EXPECT_EQ(arcs, c.arcs);
    EXPECT_GT(segments, 0u);  // the lines, uncut, by the device
  }
  window().current = pad();
  planes(0);
}

TEST_F(Playback, SilhouettesOnlyMarkerSuppressesColouredEdges) {
  TvrPrimdataGroup* g = nullptr;
  ASSERT_EQ(TvrSegmentGetPrimdata(segment_, 16.0, &g), TVR_OK);
  // One strip of three vertices with a colour on each of its three edges.
  double v[9] = {0, 0, 2, 1, 0, 2, 0, 1, 2};
  int32_t colors[3] = {0xff0000, 0x00ff00, 0x0000ff};
  double* items[1] = {v};
  int32_t* edges[1] = {colors};
  TvrPrimAttrArray d{};
  // The flags name exactly the arrays that are filled in below. A strip of n vertices has 2n - 3
  // edges, so three vertices need three colours.
  d.flags = TVR_ATT_POSITIONS | TVR_ATT_EDGE_VALUES2;
  d.positions = items;
  d.edge_values2 = edges;
  const int32_t counts[1] = {3};
  ASSERT_EQ(TvrRDCreateTriStripSetWithAtt(g, 0, -1, 1, counts, &d), TVR_OK);
  ASSERT_EQ(TvrPrimdataGroupUpdate(g, 0), TVR_OK);
  pad()->ops.draw_colored_segments = rec_edges;
  struct Case {
    const char* name;
    int16_t marker;
    int32_t type1;  // visible colour of edge type 1
    std::vector<uint32_t> colors;  // of the edges drawn
  };
  const Case kCases[] = {
      {"every edge in its own colour", 0, -1, {0x7fff0000, 0x7f00ff00, 0x7f0000ff}},
      {"silhouettes only without a type-1 colour: none", 2, -1, {}},
      {"silhouettes only: every edge in the type-1 colour", 2, 0x123456,
       {0x7f123456, 0x7f123456, 0x7f123456}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    frame().edge_display = c.marker;
    // A value of -1 means that edge type 1 has no visible colour of its own. The silhouettes-only
    // marker then leaves nothing to draw; with a colour set, it replaces the colours stored on the
    // edges.
    frame().slots.kind[7].value = c.type1;
    recorded().clear();
    EXPECT_EQ(itvrDisplayPrimData(pad(), block()), TVR_OK);
    // The colours are gathered over all calls, so the result does not depend on how the edges are
    // spread over calls to the device.
    std::vector<uint32_t> got;
    for (const RecordedCall& r : recorded())
      if (r.op == "edges") got.insert(got.end(), r.colors.begin(), r.colors.end());
    EXPECT_EQ(got, c.colors);
  }
  frame().edge_display = 0;
}

// Arcs in a perspective view: the radius on the screen shrinks by z0 / z
// for a centre deeper than the reference depth, so a deeper arc takes
// fewer points for the same tolerance.
TEST_F(Playback, ArcsInPerspectiveShrinkWithDepth) {
  record().perspective = 1;
  record().box[4] = -1000.0;
  record().box[5] = -10.0;  // z0
  // Two merged steps span 12 degrees, and their chord strays from the arc by r * (1 - cos 6°),
  // about 0.0055 for radius 1. That is too much in the parallel view. At depth -100 the radius
  // shows as 10 / 100 = 0.1, the error falls to 0.00055 and the steps merge in pairs: 15 chords,
  // 16 points. Three steps would stray by 0.0012.
  pad()->caps.tolerance = 0.001;
  struct Case {
    const char* name;
    bool perspective;
    double depth;
    size_t arc_points;  // half a turn of radius 1
  };
  // 30 cached steps; a tenth of the radius merges two steps a chord.
  const Case kCases[] = {
      {"parallel: every step", false, -100, 31},
      {"at a tenth of the size", true, -100, 16},
      {"nearer than z0: as in the model", true, -5, 31},
  };
  size_t ellipse_near = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    record().perspective = c.perspective;
    tvrM4x3Identity(&frame().modelling);
    frame().modelling.matrix[3][2] = c.depth;
    tvrM4x3ComputeData(&frame().modelling, 1, 1.0);
    TvrPrimArc arc{};
    arc.obj_type = TVR_T_PRIM_ARC;
    arc.size = sizeof arc;
    arc.radius = 1;
    arc.angle2 = static_cast<float>(kPi);
    arc.bounding_radius = 1;
    TvrPrimEllipticArc ellipse{};
    ellipse.obj_type = TVR_T_PRIM_ELLIPTIC_ARC;
    ellipse.size = sizeof ellipse;
    ellipse.r_major = 10;
    ellipse.r_minor = 5;
    ellipse.angle2 = static_cast<float>(2 * kPi);
    ellipse.bounding_radius = 10;
    recorded().clear();
    EXPECT_EQ(itvrPrimArcDisplay(&arc, pad()), 0);
    EXPECT_EQ(itvrPrimEllipticArcDisplay(&ellipse, pad()), 0);
    ASSERT_EQ(recorded().size(), 2u);
    EXPECT_EQ(recorded()[0].points.size(), 3 * c.arc_points);
    const size_t ellipse_points = recorded()[1].points.size() / 3;
    // The parallel case has to come first in the table, since it sets the number of points that
    // the perspective cases are compared with. The ellipse also covers the case nearer than z0:
    // the arc is already at its 31 cached points there and could not show an enlargement.
    if (!c.perspective) ellipse_near = ellipse_points;
    if (c.perspective && c.depth < -10) {
      EXPECT_LT(ellipse_points, ellipse_near);
    } else {
      EXPECT_EQ(ellipse_points, ellipse_near);
    }
    rlsmem_and_null(&arc.cache.points);
  }
  record() = TvrSpaceRecord{};
  tvrM4x3Identity(&frame().modelling);
  pad()->caps.tolerance = 0;
}

// Large points under a perspective composite: the disc is made in device
// space, where a point twice as deep shows half its size, and taken back
// through the inverse with the same division.
TEST_F(Playback, LargePointsThroughAPerspectiveComposite) {
  // Device (x / z, y / z, 1 + 1 / z); its inverse.
  TvrM4x4 m, n;
  // Points are row vectors, so the first matrix gives z + 1 for the depth and z as the divisor.
  // The point (1, 1, 4) becomes (0.25, 0.25, 1.25). The second matrix divides by 1.25 - 1 = 0.25
  // and returns (1, 1, 4).
  tvrM4x4Identity(&m);
  m.matrix[2][2] = 1, m.matrix[2][3] = 1, m.matrix[3][2] = 1, m.matrix[3][3] = 0;
  tvrM4x4Identity(&n);
  n.matrix[2][2] = 0, n.matrix[2][3] = 1, n.matrix[3][2] = 1, n.matrix[3][3] = -1;
  tvrM4x4ComputeData(&m);
  tvrM4x4ComputeData(&n);
  rs().model_to_device = m;
  rs().device_to_model = n;
  frame().attributes.point_too_large = 1;
  // The size is a diameter in device space, so the radius there is 0.1. Back in the model it grows
  // with the depth: 0.2 for the point at z = 2 and 0.4 for the one at z = 4.
  frame().attributes.point_size_units = 0.2;
  const float pts[6] = {0, 0, 2, 1, 1, 4};
  TvrPrimMultiPoint r{};
  r.obj_type = TVR_T_PRIM_MULTI_POINT;
  r.count = 2;
  r.pts = const_cast<float*>(pts);
  r.bounding_radius = 2;
  r.bounding_center[2] = 3;
  EXPECT_EQ(itvrPrimMultiPointDisplay(&r, pad()), 0);
  ASSERT_FALSE(recorded().empty());
  for (const RecordedCall& t : recorded()) {
    ASSERT_EQ(t.op, "triangle");
    // Every vertex on its point's depth, the disc's rim at 0.1 x z from it.
    const float* centre = t.points[2] < 3 ? pts : pts + 3;
    for (size_t v = 0; v < 3; ++v) {
      const float* p = &t.points[3 * v];
      EXPECT_NEAR(p[2], centre[2], 1e-4);
      const double d = std::hypot(p[0] - centre[0], p[1] - centre[1]);
      // A vertex of the triangle may be the centre of the disc itself. Only vertices away from the
      // centre are measured as rim.
      if (d > 1e-6) {
        EXPECT_NEAR(d, 0.1 * centre[2], 1e-4);
      }
    }
  }
  // A point in the eye plane stays finite.
  const float eye[3] = {0.5f, 0.5f, 0};
  // At z = 0 the divisor of the composite is 0, so a plain division would give infinite or
  // undefined coordinates. The test does not ask for the point to be drawn, only that whatever is
  // drawn has finite coordinates.
  r.count = 1;
  r.pts = const_cast<float*>(eye);
  recorded().clear();
  EXPECT_EQ(itvrPrimMultiPointDisplay(&r, pad()), 0);
  for (const RecordedCall& t : recorded())
    for (float x : t.points) EXPECT_TRUE(std::isfinite(x));
  frame().attributes.point_too_large = 0;
  tvrM4x4Identity(&rs().model_to_device);
  tvrM4x4Identity(&rs().device_to_model);
}

}  // namespace

#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"

namespace {

TEST_F(Playback, AttributeHandlersByStylePassAndFrameOverrides) {
  TvrSurfprop* sp = nullptr;
  ASSERT_EQ(TvrSurfpropCreate(&sp), TVR_OK);
  TvrPrimWord color{TVR_T_PRIM_ECOLOR, 0x7f123456};
  TvrPrimWord classes{TVR_T_PRIM_CLASS_MASK, 0xffffffff};
  TvrPrimSize width{TVR_T_PRIM_LINEWIDTH, 2.0f, TVR_SPACE_WINDOW};
  TvrPrimSurfprop front{TVR_T_PRIM_SURFPROP, 0, sp};
  struct Case {
    const char* name;
    int32_t sub_pass;
    int32_t held;  // slot the frame holds locked, -1 none
    bool color, width, surfprop;
  };
  const Case kCases[] = {
      {"first pass", 0, -1, true, true, true},
      {"extra style pass: class masks only", 1, -1, false, false, false},
      {"colour held by the frame", 0, TVR_PROP_COLORREF, false, true, true},
      {"front surface property held", 0, TVR_PROP_SURFPROP_FRONT, true, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The attributes are set to values that the records do not carry, so a changed field proves
    // that the handler wrote it. Without this, a value from an earlier case would pass for a new
    // one.
    frame().attributes.color = 0;
    frame().attributes.line_width = 0;
    frame().attributes.front_surfprop = nullptr;
    frame().change_bits = 0;
    // A locked slot means that the frame's own value wins, and the record with the same attribute
    // must leave it alone. The lock is taken off at the end of the case, otherwise it would carry
    // over into the next.
    if (c.held >= 0) frame().slots.kind[c.held].state = TVR_PUSH_LOCKED;
    rs().sub_pass = c.sub_pass;
    EXPECT_EQ(itvrPrimEcolorDisplay(&color, pad()), 0);
    EXPECT_EQ(itvrPrimLineWidthDisplay(&width, pad()), 0);
    EXPECT_EQ(itvrPrimSurfpropDisplay(&front, pad()), 0);
    EXPECT_EQ(itvrPrimClassMaskDisplay(&classes, pad()), 0);
    EXPECT_EQ(frame().attributes.color != 0, c.color);
    EXPECT_EQ(frame().attributes.line_width == 2.0, c.width);
    EXPECT_EQ(frame().attributes.front_surfprop == sp, c.surfprop);
    // This holds in every case, the extra style pass included: the class mask is the one attribute
    // that pass still takes in.
    EXPECT_NE(frame().change_bits & TVR_FC_CLASS_MASK, 0);
    if (c.held >= 0) frame().slots.kind[c.held].state = 0;
  }
  rs().sub_pass = 0;
  // The frame may still hold the surface property from the last case. Its pointer is cleared
  // before the property is deleted, so that it does not refer to freed memory.
  frame().attributes.front_surfprop = nullptr;
  TvrSurfpropDelete(sp);
}

}  // namespace

namespace {

// With a routed mark only the primitives from that id record to the next
// id are drawn; attribute records take effect wherever they are.
TEST_F(Playback, RoutedMarkDrawsItsPartOnly) {
  TvrPrimdataGroup* g = nullptr;
  ASSERT_EQ(TvrSegmentGetPrimdata(segment_, 16.0, &g), TVR_OK);
  // Each line ends on a different axis, so the non-zero coordinate of its end point tells which of
  // the three was drawn: 0 for the first, 1 for the one after id 7 and 2 for the one after id 8.
  const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  ASSERT_EQ(TvrRDCreateLine(g, o, x), TVR_OK);
  ASSERT_EQ(TvrRDSetPrimId(g, 7), TVR_OK);
  ASSERT_EQ(TvrRDCreateLine(g, o, y), TVR_OK);
  ASSERT_EQ(TvrRDSetPrimId(g, 8), TVR_OK);
  ASSERT_EQ(TvrRDSetColor(g, 0, 1, 0), TVR_OK);
  ASSERT_EQ(TvrRDCreateLine(g, o, z), TVR_OK);
  ASSERT_EQ(TvrPrimdataGroupUpdate(g, 0), TVR_OK);
  struct Case {
    const char* name;
    int16_t by_mark;
    int32_t mark;
    std::vector<float> ends;  // the lines drawn, by the end point's non-zero axis
    bool colored;             // the colour record took effect
  };
  const Case kCases[] = {
      {"no routing: everything", 0, 0, {0, 1, 2}, true},
      {"mark 7: up to the next id, which ends the playback", 1, 7, {1}, false},
      {"mark 8: to the end", 1, 8, {2}, true},
      {"a mark no record carries: attributes only", 1, 9, {}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    pad()->routing.by_mark = c.by_mark;
    pad()->routing.mark = c.mark;
    // Starts at 0 so that the colour record shows. It stands after id 8: with mark 7 the playback
    // ends at that id and never reaches it, while with mark 9 all records are passed and the
    // colour is taken although no line is drawn.
    frame().attributes.color = 0;
    recorded().clear();
    EXPECT_EQ(itvrDisplayPrimData(pad(), block()), TVR_OK);
    std::vector<float> ends;
    for (const RecordedCall& r : recorded()) {
      ASSERT_EQ(r.points.size(), 6u);
      for (int k = 0; k < 3; ++k)
        if (r.points[3 + k] != 0) ends.push_back(static_cast<float>(k));
    }
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(frame().attributes.color != 0, c.colored);
  }
  pad()->routing = TvrRouting{};
}

}  // namespace

namespace {

// What a handler hands the device's apply_state: the changed groups of its
// apply mask, lines and points unlit, untextured and not pulled forward; a
// software width and large points fill opaque front faces and put the
// screen door back afterwards.
TEST_F(Playback, HandlersApplyTheirMasks) {
  const TvrPrimLine line{TVR_T_PRIM_LINE, {0, 0, 2}, {1, 0, 2}};
  const float pts[3] = {0, 0, 2};
  TvrPrimMultiPoint points{};
  points.obj_type = TVR_T_PRIM_MULTI_POINT;
  points.count = 1;
  points.pts = const_cast<float*>(pts);
  points.bounding_center[2] = 2;
  struct Case {
    const char* name;
    bool point, wide, large;
    int16_t blend_lines;
    uint32_t applied;  // the groups handed to apply_state
  };
  // Every case starts lit, textured, pulled forward, blended, seen through a
  // screen door of 50 and with both faces, with a new colour.
  const Case kCases[] = {
      {"line", false, false, false, 0, 0x21000},
      {"blended line", false, false, false, 1, 0x20000},
      {"wide line", false, true, false, 0, 0x9800},
      {"point", true, false, false, 0, 0x20000},
      {"large point", true, false, true, 0, 0x8800},
  };
  // The device is said to take every group, so the mask handed to it is limited only by what has
  // changed and by what the handler itself applies.
  pad()->caps.applied_groups = 0xffffffff;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The change bits are set again in every case, because applying them clears them. A case that
    // started with none pending would have nothing to hand over.
    rs().device_change_bits = 0x1 | 0x2 | 0x10 | TVR_DC_COLOR;
    pad()->applied_state = 0;
    rs().blend_mode = 1;
    rs().transparency = 50;
    rs().lit_sides = rs().face_selection = 3;
    rs().transparency_flags = c.blend_lines ? 0x10 : 0;
    frame().attributes.line_too_wide = c.wide;
    frame().attributes.line_width_units = c.wide ? 0.1 : 0;
    frame().attributes.point_too_large = c.large;
    frame().attributes.point_size_units = c.large ? 0.2 : 0;
    recorded().clear();
    if (c.point)
      EXPECT_EQ(itvrPrimMultiPointDisplay(&points, pad()), 0);
    else
      EXPECT_EQ(itvrPrimLineDisplay(const_cast<TvrPrimLine*>(&line), pad()), 0);
    ASSERT_FALSE(recorded().empty());
    // The state must reach the device before the first drawing call, or the primitive would be
    // drawn with the settings of the one before.
    EXPECT_EQ(recorded()[0].op, "apply");
    EXPECT_EQ(static_cast<uint32_t>(recorded()[0].number), c.applied);
    // 0x13 is 0x1, 0x2 and 0x10 together, the three changes set above next to the colour. None of
    // them may stay pending after the handler has run.
    EXPECT_EQ(rs().device_change_bits & 0x13u, 0u);
    EXPECT_EQ(rs().transparency, 50);
    // These two are filled as areas, and for that the handler changes the screen door for the time
    // of the drawing. The value is back at 50, but the device still has the other one, so the
    // change bit has to stay set for the next apply.
    if (c.wide || c.large) {
      EXPECT_EQ(rs().lit_sides, 1);
      EXPECT_NE(rs().device_change_bits & TVR_DC_TRANSPARENCY, 0u);  // put back
    }
    EXPECT_GT(recorded().size(), 1u);  // and drawn
  }
  frame().attributes.line_too_wide = 0;
  frame().attributes.line_width_units = 0;
  frame().attributes.point_too_large = 0;
  frame().attributes.point_size_units = 0;
  rs().transparency_flags = 0;
}

}  // namespace
