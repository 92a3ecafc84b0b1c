// Picking through whole visits of the small scene of scene_test_util.h.
#include <gtest/gtest.h>

#include <vector>

#include "tvr/tvrtoolkit/tests/scene_test_util.h"

namespace {

using Picking = scene_test::SceneTest;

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
      {"empty space", 0.0, 0.0, 3, 0},
      {"beside the square", -0.5, 0.2, 3, 0},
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

// A wide aperture takes the line and the point above it: the point's kind
// comes first whatever the depths.
TEST_F(Picking, ItemsComeInCriterionOrder) {
  const std::vector<Hit> hits = pick(0.5, 0.3, 5, 0.15);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].prim_id, 8);
  EXPECT_EQ(hits[0].criterion, TVR_SEL_POINT + TVR_SEL_WITH_ID);
  EXPECT_EQ(hits[1].prim_id, 7);
  EXPECT_EQ(hits[1].criterion, TVR_SEL_LINE + TVR_SEL_WITH_ID);
}

// Two faces of one segment under the point: one item, keyed by the front one.
int record_two_faces(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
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
  EXPECT_NEAR(hits[0].depth_key, -0.5, 1e-6);
  // The GPU outside the picked square is not reached at all.
  ASSERT_EQ(TvrGPUSetEnabled(faces, 0), TVR_OK);
  EXPECT_TRUE(pick(0.0, 0.5, 4).empty());
}

}  // namespace
