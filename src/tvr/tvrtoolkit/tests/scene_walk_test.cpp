// The scene node walk of frames on the small scene of scene_test_util.h:
// models not loaded yet are moved forward in the background queue.
#include <gtest/gtest.h>

#include "tvr/tvrtoolkit/tests/scene_test_util.h"
#include "tvr/tvrtoolkit/tvr_bgq.h"
#include "tvr/tvrtoolkit/tvr_traverse.h"

namespace {

class SceneWalk : public scene_test::SceneTest {
 protected:
  void TearDown() override {
    itvrBGQFlush();
    itvrBGQResume();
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

}  // namespace
