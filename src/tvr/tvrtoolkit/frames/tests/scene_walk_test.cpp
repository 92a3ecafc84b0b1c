// The scene node walk of frames on the small scene of scene_test_util.h:
// models not loaded yet are moved forward in the background queue, and
// texture placements take their outline from the geometry they cover.
#include <gtest/gtest.h>

#include "tvr/tvrtoolkit/frames/tests/scene_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/frames/tvr_traverse.h"

namespace {

class SceneWalk : public scene_test::SceneTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(itvrBGQFlush(), TVR_OK);
    (void)itvrBGQResume();  // a test may end paused: none is left behind
    SceneTest::TearDown();
  }
  int32_t priority(TvrMdlref* ref) {
    int32_t p = -1000;
    EXPECT_EQ(itvrBGQGetTaskPriority(ref, &p), TVR_OK);
    return p;
  }
};

TEST_F(SceneWalk, VisiblePlaceholdersAreRequestedByDepth) {
  ASSERT_EQ(itvrBGQSuspend(), TVR_OK);
  // A model reference of the part still showing the placeholder, shown by
  // a child node of the part's node.
  TvrMdlref* ref = nullptr;
  ASSERT_EQ(itvrBGQQueueModel(u"not loaded", scheme_, 40, nullptr, nullptr, &ref, nullptr),
            TVR_OK);
  TvrMdlscheme* placeholder = nullptr;
  ASSERT_EQ(TvrModelFindMdlscheme(static_cast<TvrModel*>(itvrGetContext()->placeholder_model),
                                  nullptr, &placeholder),
            TVR_OK);
  TvrNode* child = nullptr;
  ASSERT_EQ(TvrNodeCreateChild(node_, ref, nullptr, placeholder, &child), TVR_OK);
  ASSERT_GT(node_->placeholder_children, 0);

  draw();
  // One frame below the walk's start: ahead of every other task.
  EXPECT_EQ(priority(ref), 1 - 65);
  int32_t count = 0;
  ASSERT_EQ(itvrBGQGetTaskCount(&count), TVR_OK);
  EXPECT_EQ(count, 1);
  // A node outside the view requests nothing.
  ASSERT_EQ(itvrBGQMarkRunnable(), TVR_OK);
  const int32_t idle = priority(ref);
  const double away[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1.0e6, 0, 0};
  ASSERT_EQ(TvrNodeSetTransform(node_, away), TVR_OK);
  ASSERT_EQ(TvrWindowStartFrame(w_), TVR_OK);
  record_on(w_->current);
  ASSERT_EQ(itvrWindowDrawDocument(w_, nullptr), TVR_OK);
  ASSERT_EQ(TvrWindowEndFrame(w_), TVR_OK);
  EXPECT_EQ(priority(ref), idle);
  // Shut-down frees the placeholder model before the scenes: the node goes first.
  ASSERT_EQ(TvrNodeDelete(child), TVR_OK);
}

TEST_F(SceneWalk, StalePlacementsTakeTheOutlineOfTheirGeometry) {
  TvrTexplace* planar = nullptr;
  TvrTexplace* unused = nullptr;
  ASSERT_EQ(TvrTexplaceCreate(&planar), TVR_OK);
  ASSERT_EQ(TvrTexplaceCreate(&unused), TVR_OK);
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(TvrTexplaceSetProjection(planar, TVR_TEXGEN_PLANAR, identity), TVR_OK);
  ASSERT_EQ(TvrTexplaceSetProjection(unused, TVR_TEXGEN_PLANAR, identity), TVR_OK);
  TvrSurfprop* sp = nullptr;
  TvrSurfprop* elsewhere = nullptr;
  ASSERT_EQ(TvrSurfpropCreate(&sp), TVR_OK);
  ASSERT_EQ(TvrSurfpropCreate(&elsewhere), TVR_OK);
  ASSERT_EQ(TvrSurfpropSetTexrefs(sp, 1, &planar), TVR_OK);
  ASSERT_EQ(TvrSurfpropSetTexrefs(elsewhere, 1, &unused), TVR_OK);
  // Only the square's segment wears the property.
  square_seg_->p_surfprops[0] = sp;
  ASSERT_EQ(planar->UVOutlineValid, 0);
  w_->texture_refresh = 1;
  draw();
  EXPECT_EQ(w_->texture_refresh, 0);
  EXPECT_EQ(planar->UVOutlineValid, 1);
  float u = 0, v = 0;
  const float corner[3] = {-0.6f, -0.1f, 0};
  ASSERT_EQ(itvrTexplaceProjectVertex(planar, corner, &u, &v), TVR_OK);
  EXPECT_FLOAT_EQ(planar->UVOutline.umin, u);
  EXPECT_FLOAT_EQ(planar->UVOutline.vmin, v);
  const float far_corner[3] = {-0.4f, 0.1f, 0};
  ASSERT_EQ(itvrTexplaceProjectVertex(planar, far_corner, &u, &v), TVR_OK);
  EXPECT_FLOAT_EQ(planar->UVOutline.umax, u);
  EXPECT_FLOAT_EQ(planar->UVOutline.vmax, v);
  // A placement no geometry in view wears stays stale.
  EXPECT_EQ(unused->UVOutlineValid, 0);
  square_seg_->p_surfprops[0] = nullptr;
  ASSERT_EQ(TvrSurfpropSetTexrefs(sp, 0, nullptr), TVR_OK);
  ASSERT_EQ(TvrSurfpropSetTexrefs(elsewhere, 0, nullptr), TVR_OK);
  ASSERT_EQ(TvrTexplaceDelete(planar), TVR_OK);
  ASSERT_EQ(TvrTexplaceDelete(unused), TVR_OK);
}

}  // namespace
