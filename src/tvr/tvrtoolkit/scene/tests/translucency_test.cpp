// A node whose children still show the placeholder scheme draws its own
// scheme translucent until they merge.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"

namespace {

// One node, top_, shows the assembly's scheme. The tests hang children under it that show either
// the part's scheme, which counts as loaded, or the placeholder, which counts as loading, and then
// read which surface property scheme_ carries.
class TranslucencyTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(TvrModelCreate(u"assembly", &model_), TVR_OK);
    ASSERT_EQ(TvrModelCreate(u"part", &part_), TVR_OK);
    ASSERT_EQ(TvrModelFindMdlscheme(model_, nullptr, &scheme_), TVR_OK);
    ASSERT_EQ(TvrModelFindMdlscheme(part_, nullptr, &part_scheme_), TVR_OK);
    ASSERT_EQ(TvrMdlschemeCreateMdlref(scheme_, 1, nullptr, part_, &ref_), TVR_OK);
    // The placeholder model belongs to the library's context. The fixture only borrows it and does
    // not delete it.
    auto* ph = static_cast<TvrModel*>(itvrGetContext()->placeholder_model);
    ASSERT_EQ(TvrModelFindMdlscheme(ph, nullptr, &placeholder_), TVR_OK);
    ASSERT_EQ(TvrSceneCreate(u"s", &scene_), TVR_OK);
    ASSERT_EQ(TvrNodeCreateChild(scene_->root, nullptr, nullptr, scheme_, &top_), TVR_OK);
  }
  // All children made here share one reference, so the scheme passed in is the only thing that
  // decides whether a child counts as loading.
  TvrNode* child(TvrMdlscheme* scheme) {
    TvrNode* n = nullptr;
    EXPECT_EQ(TvrNodeCreateChild(top_, ref_, nullptr, scheme, &n), TVR_OK);
    return n;
  }
  // Returns what scheme_ carries at this moment, its own property or the replacement, so a pointer
  // comparison tells the two apart.
  TvrSurfprop* front() {
    void* sp = nullptr;
    TvrPCGetSurfprop(scheme_, 0, &sp, nullptr, nullptr);
    return static_cast<TvrSurfprop*>(sp);
  }
  // -1 means that there is no property or no appearance to read. It lies outside the values from 0
  // to 0.8 that the tests expect.
  double transparency() {
    TvrSurfprop* sp = front();
    double t = -1;
    if (sp && sp->p_appearance) TvrAppearanceGetTransparency(sp->p_appearance, &t);
    return t;
  }
  TvrModel* model_ = nullptr;
  TvrModel* part_ = nullptr;
  TvrMdlscheme* scheme_ = nullptr;
  TvrMdlscheme* part_scheme_ = nullptr;
  TvrMdlscheme* placeholder_ = nullptr;
  TvrMdlref* ref_ = nullptr;
  TvrScene* scene_ = nullptr;
  TvrNode* top_ = nullptr;
};

TEST_F(TranslucencyTest, TwoOfTenLoadingThenMerged) {
  // The scheme's own surface property, with its use and push values.
  TvrSurfprop* own = nullptr;
  ASSERT_EQ(TvrSurfpropCreate(&own), TVR_OK);
  TvrAppearance* paint = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"paint", &paint), TVR_OK);
  TvrAppearanceSetDiffuse(paint, 0.1, 0.2, 0.3, 1.0);
  ASSERT_EQ(TvrSurfpropSetAppearance(own, paint), TVR_OK);
  ASSERT_EQ(TvrPCSetSurfprop(scheme_, 0, own, 1, 2), TVR_OK);
  // A baseline taken before a replacement exists; the end of the test compares against it to see
  // that the replacement was deleted.
  int32_t listed = 0;
  TvrSurfpropMgrGetList(&listed, nullptr);

  // The transparency is 1 minus the share of loading children: 2 of 10 gives 1 - 0.2 = 0.8.
  for (int i = 0; i < 8; ++i) child(part_scheme_);
  TvrNode* loading[2] = {child(placeholder_), child(placeholder_)};
  EXPECT_EQ(top_->translucent, 1);
  TvrSurfprop* replacement = front();
  ASSERT_NE(replacement, own);
  EXPECT_NEAR(transparency(), 0.8, 1e-12);
  // A copy of the own appearance, every flag set.
  EXPECT_EQ(replacement->p_appearance->diffuse[2], 0.3);
  EXPECT_EQ(replacement->p_appearance->transparency_cmmask, 0xFFFFFFFFu);
  int32_t use = 0, push = 0;
  void* sp = nullptr;
  // The replacement must be set with the use and push values of the own property, 1 and 2.
  EXPECT_EQ(TvrPCGetSurfprop(scheme_, 0, &sp, &use, &push), TVR_OK);
  EXPECT_EQ(use, 1);
  EXPECT_EQ(push, 2);

  // One child is still loading, so the same replacement object stays in place and no new one is
  // made.
  EXPECT_EQ(itvrNodeChangeMdlscheme(loading[0], part_scheme_), TVR_OK);
  EXPECT_EQ(front(), replacement);
  EXPECT_NEAR(transparency(), 0.8, 1e-12);  // 1 of 10 is raised to 0.2
  // With the last placeholder gone the scheme gets back the very object it had before, together
  // with its use and push values.
  EXPECT_EQ(itvrNodeChangeMdlscheme(loading[1], part_scheme_), TVR_OK);
  EXPECT_EQ(top_->translucent, 0);
  EXPECT_EQ(front(), own);
  EXPECT_EQ(TvrPCGetSurfprop(scheme_, 0, &sp, &use, &push), TVR_OK);
  EXPECT_EQ(use, 1);
  EXPECT_EQ(push, 2);
  int32_t after = 0;
  TvrSurfpropMgrGetList(&after, nullptr);
  EXPECT_EQ(after, listed);  // the replacement is gone
  // No entry under this name may stay on the scheme once its own property is back.
  void* backup = nullptr;
  EXPECT_NE(TvrObjectGetAppdataPointer(scheme_, u"TVR_BACKUP_SURFPROP", &backup), TVR_OK);
}

// The same with the loads on the worker: the host's merge ends the translucency.
TEST_F(TranslucencyTest, ThreadChildrenLoadedOnTheWorkerEndIt) {
  TvrSurfprop* own = nullptr;
  ASSERT_EQ(TvrSurfpropCreate(&own), TVR_OK);
  ASSERT_EQ(TvrPCSetSurfprop(scheme_, 0, own, 1, 2), TVR_OK);
  // The queue is held so that no load can finish before the 2 of 4 state has been checked. Without
  // this the 0.5 below would depend on timing.
  ASSERT_EQ(itvrBGQSuspend(), TVR_OK);
  for (int i = 0; i < 2; ++i) child(part_scheme_);
  const char16_t* names[2] = {u"bolt", u"nut"};
  for (int i = 0; i < 2; ++i) {
    TvrMdlref* ref = nullptr;
    // The reference is there at once, before the model is loaded. The node made from it shows the
    // placeholder until the merge.
    ASSERT_EQ(itvrBGQQueueModel(names[i], scheme_, 10 + i, nullptr, nullptr, &ref, nullptr), TVR_OK);
    TvrNode* n = nullptr;
    ASSERT_EQ(TvrNodeCreateChild(top_, ref, nullptr, placeholder_, &n), TVR_OK);
  }
  EXPECT_EQ(top_->translucent, 1);
  EXPECT_NEAR(transparency(), 0.5, 1e-12);  // 2 of 4 still loading
  ASSERT_EQ(itvrBGQResume(), TVR_OK);
  // The limit turns a load that never arrives into a failed check below instead of an endless
  // loop.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (top_->translucent && std::chrono::steady_clock::now() < end) {
    int32_t merged = 0;
    // Finished loads are merged inside this call, on the test's thread. As long as the node is
    // still translucent afterwards, the scheme must not show its own property.
    ASSERT_EQ(TvrBackgroundSynchronize(&merged), TVR_OK);
    if (top_->translucent) {  // each frame draws it translucent
      EXPECT_NE(front(), own);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(top_->translucent, 0);
  EXPECT_EQ(top_->placeholder_children, 0);
  EXPECT_EQ(front(), own);
}

TEST_F(TranslucencyTest, AllLoadingWithoutOwnSurfaceProperty) {
  TvrNode* kids[10];
  // All 10 of 10 are loading, so the transparency is 1 - 1 = 0. The scheme has no property of its
  // own to copy in this test.
  for (auto& k : kids) k = child(placeholder_);
  EXPECT_EQ(top_->placeholder_children, 10);
  EXPECT_NEAR(transparency(), 0.0, 1e-12);
  // Without an own one the default's values 0 and 3 go with the copy.
  int32_t use = -1, push = -1;
  void* sp = nullptr;
  EXPECT_EQ(TvrPCGetSurfprop(scheme_, 0, &sp, &use, &push), TVR_OK);
  EXPECT_EQ(use, 0);
  EXPECT_EQ(push, 3);
  // Deleting loading children changes both numbers of the share: 10 of 10 becomes 1 of 1, and the
  // result stays 0.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(TvrNodeDelete(kids[i]), TVR_OK);
  EXPECT_NEAR(transparency(), 0.0, 1e-12);  // 1 of 1
  // With no child left the translucency ends. There was no own property to put back, so the scheme
  // must again have none, hence TVR_NOT_FOUND.
  EXPECT_EQ(TvrNodeDelete(kids[9]), TVR_OK);
  EXPECT_EQ(TvrPCGetSurfprop(scheme_, 0, &sp, nullptr, nullptr), TVR_NOT_FOUND);
}

}  // namespace
