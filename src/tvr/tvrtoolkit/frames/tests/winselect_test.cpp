// Picking through whole visits of the small scene of scene_test_util.h.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/frames/tests/scene_test_util.h"

namespace {

using Picking = scene_test::SceneTest;

// Runs one table over picks of a single scene, so the level decides the answer. A hit's gstype
// equals the level asked for: 2 gives the scheme, 3 the GPU, 4 the segment. Level 5 still returns
// the segment as object but adds the primitive's id, here 7 or 8, and TVR_SEL_WITH_ID in the
// criterion; the other levels leave the id at -1.
TEST_F(Picking, FindsTheItemUnderThePoint) {
  struct Case {
    const char* name;
    double x, y;
    int32_t level;
    int hits;            // 0 or 1
    int32_t gstype;
    void* object;
    int32_t prim_id;
    int32_t criterion;
  };
  const Case kCases[] = {
      {"empty space", 0.0, 0.0, 3, 0, 0, nullptr, -1, 0},
      {"beside the square", -0.5, 0.2, 3, 0, 0, nullptr, -1, 0},
      {"the square's GPU", -0.5, 0.05, 3, 1, 3, square_, -1, TVR_SEL_TRISTRIP},
      {"the line's GPU", 0.51, 0.1, 3, 1, 3, line_, -1, TVR_SEL_LINE},
      {"the model scheme", -0.45, -0.05, 2, 1, 2, scheme_, -1, TVR_SEL_TRISTRIP},
      {"the line's segment", 0.5, -0.1, 4, 1, 4, line_seg_, -1, TVR_SEL_LINE},
      {"the line itself", 0.5, 0.0, 5, 1, 5, line_seg_, 7, TVR_SEL_LINE + TVR_SEL_WITH_ID},
      {"the point", 0.5, 0.41, 5, 1, 5, line_seg_, 8, TVR_SEL_POINT + TVR_SEL_WITH_ID},
      {"the point's segment", 0.5, 0.41, 4, 1, 4, line_seg_, -1, TVR_SEL_POINT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Hit> hits = pick(c.x, c.y, c.level);
    // Has to be an ASSERT: the checks below index hits[0], which does not exist when a pick
    // expected to hit finds nothing.
    ASSERT_EQ(static_cast<int>(hits.size()), c.hits);
    if (!c.hits) continue;
    EXPECT_EQ(hits[0].gstype, c.gstype);
    EXPECT_EQ(hits[0].object, c.object);
    EXPECT_EQ(hits[0].prim_id, c.prim_id);
    EXPECT_EQ(hits[0].node, node_);
    EXPECT_EQ(hits[0].criterion, c.criterion);
    EXPECT_EQ(hits[0].window, w_);
  }
}

// The view-reference form picks the same; its arguments are checked alike.
TEST_F(Picking, SelectItemsIsTheSamePick) {
  const double at[2] = {-0.5, 0.05};
  ASSERT_EQ(TvrWindowSelectItems(w_, nullptr, at, 0.02, 3, &count_, &holder_), TVR_OK);
  ASSERT_EQ(count_, 1);
  TvrGS* gs = nullptr;
  ASSERT_EQ(TvrSelectedItemGetGS(static_cast<TvrSelectedItem*>(holder_[0]), &gs), TVR_OK);
  EXPECT_EQ(gs->object, square_);
  clear();
  // With the same fixture outputs, a null point gives TVR_INVALID and a null count gives
  // TVR_NULL_OUTPUT, so callers can tell a bad input from a missing output.
  EXPECT_EQ(TvrWindowSelectItems(w_, nullptr, nullptr, 0.02, 3, &count_, &holder_),
            TVR_INVALID);
  EXPECT_EQ(TvrWindowSelectItems(w_, nullptr, at, 0.02, 3, nullptr, &holder_), TVR_NULL_OUTPUT);
  TvrArrayFree(&holder_);
}

// A wide aperture takes the line and the point above it: the point's kind
// comes first whatever the depths.
TEST_F(Picking, ItemsComeInCriterionOrder) {
  // The 0.15 is the aperture. The table test above hits the point from y = 0.41, so from y = 0.3
  // it takes a wide aperture to reach it as well as the line.
  const std::vector<Hit> hits = pick(0.5, 0.3, 5, 0.15);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].prim_id, 8);
  EXPECT_EQ(hits[0].criterion, TVR_SEL_POINT + TVR_SEL_WITH_ID);
  EXPECT_EQ(hits[1].prim_id, 7);
  EXPECT_EQ(hits[1].criterion, TVR_SEL_LINE + TVR_SEL_WITH_ID);
}

// Two faces of one segment under the point: one item, keyed by the front one.
int record_two_faces(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  // Records the far face first and the near one second, so an answer that kept the first face
  // found would give the wrong depth. Each vertex is six doubles, position then normal.
  for (double z : {0.3, 0.5}) {
    const double v[24] = {-0.1, 0.4, z, 0, 0, 1, -0.1, 0.6, z, 0, 0, 1,
                          0.1,  0.4, z, 0, 0, 1, 0.1,  0.6, z, 0, 0, 1};
    const double* vertices[1] = {v};
    const int32_t counts[1] = {4};
    if (TvrRDStripTriangles(g, 0, 1, counts, vertices, nullptr, nullptr, nullptr) != TVR_OK)
      return 1;
  }
  return 0;
}

TEST_F(Picking, OneItemPerTargetAtItsFrontHit) {
  TvrSegment* seg = nullptr;
  TvrGPU* faces = add_gpu(3, record_two_faces, 0.0, &seg);
  const std::vector<Hit> hits = pick(0.0, 0.5, 4);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].object, seg);
  // The key is the negated z: the faces at 0.3 and 0.5 give -0.3 and -0.5, and the smaller key is
  // the one in front.
  EXPECT_NEAR(hits[0].depth_key, -0.5, 1e-6);
  // The GPU outside the picked square is not reached at all.
  ASSERT_EQ(TvrGPUSetEnabled(faces, 0), TVR_OK);
  EXPECT_TRUE(pick(0.0, 0.5, 4).empty());
}

// Shapes of the picking rules, each recorded in a GPU of its own.
int record_arc(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  return TvrRDCreateArc(g, nullptr, 0.3, 4.0, 5.0) == TVR_OK ? 0 : 1;  // centred on the origin
}
// The line is 0.01 long, shorter than the 0.02 aperture used below. Picked at its middle, x =
// 0.005, it must report the end at x = 0 and not the picked position.
int record_short_line(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  const double a[3] = {0.0, 0.6, 0}, b[3] = {0.01, 0.6, 0};
  return TvrRDCreateLine(g, a, b) == TVR_OK ? 0 : 1;
}
int record_edge_on(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  // In the plane x = 0.2, seen edge on.
  const double v[24] = {0.2, -0.1, -0.1, 1, 0, 0, 0.2, 0.1, -0.1, 1, 0, 0,
                        0.2, -0.1, 0.1,  1, 0, 0, 0.2, 0.1, 0.1,  1, 0, 0};
  const double* vertices[1] = {v};
  const int32_t counts[1] = {4};
  return TvrRDStripTriangles(g, 0, 1, counts, vertices, nullptr, nullptr, nullptr) == TVR_OK ? 0
                                                                                            : 1;
}
// One strip zig-zagging over x in [-0.3, 0.3], y in [0.6, 0.7], long enough
// that the record may keep its vertex array instead of a copy.
int record_long_strip(TvrPrimdataGroup* g, bool hand_over) {
  const int32_t n = 6000;
  auto* v = static_cast<float*>(getmem(n * 24));
  for (int32_t k = 0; k < n; ++k) {
    // Vertices come in pairs sharing an x: k = 0 and 1 lie at -0.3, and each later pair 0.0002
    // further right, up to 0.2998 for k = 5999. The parity of k picks y = 0.6 or 0.7.
    v[6 * k] = -0.3f + 0.6f * static_cast<float>(k / 2) / (n / 2);
    v[6 * k + 1] = 0.6f + 0.1f * static_cast<float>(k % 2);
    v[6 * k + 5] = 1.0f;
  }
  TvrStripAttributes sa{};
  sa.directives = 0x1000C;
  sa.flags = TVR_ATT_NORMALS;
  sa.interleaved = v;
  sa.vertex_owner = hand_over ? &v : nullptr;
  TvrStripOptions o{0, -1, 3, 0, 10, 0};
  const TvrStatus rc = itvrRDCreateTriStripSetFromAttributes(g, &o, 1, &n, &sa);
  // Null exactly when the array was handed over. In the copying case v still belongs to this
  // function, which has to release it.
  EXPECT_EQ(v == nullptr, hand_over);
  rlsmem(v);
  return rc == TVR_OK ? 0 : 1;
}
// The case table holds plain record functions, so this wrapper and the next one each fix one value
// of hand_over.
int record_long_strip_kept(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  return record_long_strip(g, true);
}
int record_long_strip_copied(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  return record_long_strip(g, false);
}

// Each shape gets a GPU with a fresh id from 10 upwards and is disabled after its pick, so no
// earlier shape can answer for a later one. The arc spans 4 to 5 radians: 4.5 lies on it, at about
// (-0.063, -0.293), while 1.0 lies on the same circle outside the span.
TEST_F(Picking, ShapesFollowTheirRules) {
  struct Case {
    const char* name;
    TvrSegmentRecordFn fn;
    double x, y;
    bool hit;
    int32_t criterion;
    double point[3];  // the hit point when hit
  };
  const Case kCases[] = {
      {"an arc inside its angles", record_arc, 0.3 * std::cos(4.5), 0.3 * std::sin(4.5), true,
       TVR_SEL_ARC, {0.3 * std::cos(4.5), 0.3 * std::sin(4.5), 0}},
      {"the arc's circle outside its angles", record_arc, 0.3 * std::cos(1.0),
       0.3 * std::sin(1.0), false, 0, {0, 0, 0}},
      {"inside the arc's circle", record_arc, 0.0, -0.1, false, 0, {0, 0, 0}},
      {"a short line snaps to its first end", record_short_line, 0.005, 0.6, true, TVR_SEL_LINE,
       {0.0, 0.6, 0}},
      {"a triangle seen edge on", record_edge_on, 0.2, 0.0, false, 0, {0, 0, 0}},
      {"a long strip holding a copy", record_long_strip_copied, 0.001, 0.65, true,
       TVR_SEL_TRISTRIP, {0.001, 0.65, 0}},
      {"a long strip keeping the array it was given", record_long_strip_kept, 0.001, 0.65, true,
       TVR_SEL_TRISTRIP, {0.001, 0.65, 0}},
  };
  int32_t id = 10;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrSegment* seg = nullptr;
    TvrGPU* gpu = add_gpu(id++, c.fn, 0.0, &seg);
    const double p[2] = {c.x, c.y};
    ASSERT_EQ(TvrWindowSelect(w_, p, 0.02, 4, &count_, &holder_), TVR_OK);
    int hits = 0;
    for (int32_t i = 0; i < count_; ++i) {
      auto* item = static_cast<TvrSelectedItem*>(holder_[i]);
      TvrGS* gs = nullptr;
      ASSERT_EQ(TvrSelectedItemGetGS(item, &gs), TVR_OK);
      // The small scene is still enabled, so items of other segments are skipped and only those of
      // the shape under test are counted.
      if (gs->object != seg) continue;
      ++hits;
      int32_t criterion = 0;
      double point[3];
      ASSERT_EQ(TvrSelectedItemGetCriterion(item, &criterion), TVR_OK);
      ASSERT_EQ(TvrSelectedItemGetPoint(item, point), TVR_OK);
      EXPECT_EQ(criterion, c.criterion);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(point[k], c.point[k], 1e-5) << k;
    }
    EXPECT_EQ(hits, c.hit ? 1 : 0);
    clear();
    ASSERT_EQ(TvrGPUSetEnabled(gpu, 0), TVR_OK);
  }
}

}  // namespace
