// Selection paths, selected items, the hit-array order and highlight items.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_select.h"
#include "tvr/tvrtoolkit/scene/tvr_symbol.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"

namespace {

// A model's scheme and a view's picture, each with a GPU and a segment; a
// scene node showing the scheme; a GPU in no container.
class SelectTest : public LibraryTest {
 protected:
  // Each step uses what an earlier one made: scheme from model, GPU from scheme, segment from GPU.
  // A failed ASSERT ends SetUp there and gtest then skips the test body, so no test works on a
  // half-built fixture. TearDown still runs in that case.
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(TvrModelCreate(u"part", &model_), TVR_OK);
    ASSERT_EQ(TvrModelFindMdlscheme(model_, nullptr, &scheme_), TVR_OK);
    ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 1, &scheme_gpu_), TVR_OK);
    ASSERT_EQ(TvrGPUCreateSegment(scheme_gpu_, 1, &scheme_seg_), TVR_OK);
    // Three unequal sides let a test tell the axes apart. PathDataLevelsCopiesAndBoxes later
    // expects 2 and 3 back from this box.
    const double box[6] = {0, 0, 0, 1, 2, 3};
    ASSERT_EQ(TvrSegmentAddToOutline(scheme_seg_, box), TVR_OK);
    ASSERT_EQ(itvrGPUComputeOutline(scheme_gpu_, 0), TVR_OK);
    ASSERT_EQ(itvrViewCreate(u"front", &view_), TVR_OK);
    ASSERT_EQ(TvrGCCreateGPU(view_->picture, 1, 0, 2, &pic_gpu_), TVR_OK);
    ASSERT_EQ(TvrGPUCreateSegment(pic_gpu_, 1, &pic_seg_), TVR_OK);
    ASSERT_EQ(TvrGPUCreate(1, 0, 3, &loose_gpu_), TVR_OK);
    ASSERT_EQ(TvrSceneCreate(u"main", &scene_), TVR_OK);
    // The sync hangs the model's node under the scene's root, so it has to come before
    // children.array[0] is read below.
    ASSERT_EQ(TvrSceneSyncWithModel(scene_, model_, nullptr), TVR_OK);
    TvrNode* root = nullptr;
    ASSERT_EQ(TvrSceneGetRootNode(scene_, &root), TVR_OK);
    node_ = static_cast<TvrNode*>(root->children.array[0]);
  }
  // The view and the loose GPU are deleted here, before the base's teardown. A test that deletes
  // view_ itself must leave a new view in it.
  void TearDown() override {
    EXPECT_EQ(itvrViewDelete(view_), TVR_OK);
    EXPECT_EQ(TvrGPUDelete(loose_gpu_), TVR_OK);
    LibraryTest::TearDown();
  }
  // EXPECT is used because ASSERT cannot stand in a function that returns a value. A caller that
  // passes bad arguments therefore gets a recorded failure and carries on.
  TvrGS* path(int32_t gstype, void* object, int32_t id, TvrNode* node) {
    TvrGS* gs = nullptr;
    EXPECT_EQ(TvrGSCreate(gstype, object, id, node, &gs), TVR_OK);
    return gs;
  }
  TvrModel* model_ = nullptr;
  TvrMdlscheme* scheme_ = nullptr;
  TvrGPU* scheme_gpu_ = nullptr;
  TvrSegment* scheme_seg_ = nullptr;
  TvrView* view_ = nullptr;
  TvrGPU* pic_gpu_ = nullptr;
  TvrSegment* pic_seg_ = nullptr;
  TvrGPU* loose_gpu_ = nullptr;
  TvrScene* scene_ = nullptr;
  TvrNode* node_ = nullptr;
};

TEST_F(SelectTest, ArgumentsMustNameATarget) {
  // A live object of another type behind a node pointer: the node argument has to be refused by
  // the object's own type, with TVR_WRONG_TYPE.
  auto* not_node = reinterpret_cast<TvrNode*>(pic_gpu_);
  TvrSegment* symbol = nullptr;  // a segment of the symbol library, in no GPU
  ASSERT_EQ(itvrSymbolCreate(itvrGetContext(), 9, &symbol), TVR_OK);
  // An id of -1 stands for no id. The rows pin one rule per gstype: 0 takes a node and no object,
  // 2 a container, 3 a GPU, 4 a segment without an id, 5 a segment with one. A target in a scheme
  // needs a node as well, while a picture given as container refuses one.
  struct Case {
    const char* name;
    int32_t gstype;
    void* object;
    int32_t id;
    TvrNode* node;
    TvrStatus want;
  } const kCases[] = {
      {"gstype 6", 6, nullptr, -1, node_, TVR_FAILED},
      {"negative gstype", -1, nullptr, -1, node_, TVR_FAILED},
      {"subtree", 0, nullptr, -1, node_, TVR_OK},
      {"subtree without node", 0, nullptr, -1, nullptr, TVR_FAILED},
      {"subtree of a GPU", 0, nullptr, -1, not_node, TVR_WRONG_TYPE},
      {"subtree with object", 0, pic_gpu_, -1, node_, TVR_FAILED},
      {"node GPUs with id", 1, nullptr, 3, node_, TVR_FAILED},
      {"picture", 2, view_->picture, -1, nullptr, TVR_OK},
      {"picture with node", 2, view_->picture, -1, node_, TVR_FAILED},
      {"scheme", 2, scheme_, -1, node_, TVR_OK},
      {"scheme without node", 2, scheme_, -1, nullptr, TVR_FAILED},
      {"node as container", 2, node_, -1, node_, TVR_OK},
      {"view is no container", 2, view_, -1, nullptr, TVR_FAILED},
      {"no container", 2, nullptr, -1, nullptr, TVR_FAILED},
      {"GPU of a picture", 3, pic_gpu_, -1, nullptr, TVR_OK},
      {"GPU of a scheme", 3, scheme_gpu_, -1, node_, TVR_OK},
      {"GPU of a scheme without node", 3, scheme_gpu_, -1, nullptr, TVR_FAILED},
      {"GPU in no container", 3, loose_gpu_, -1, nullptr, TVR_FAILED},
      {"segment as GPU", 3, pic_seg_, -1, nullptr, TVR_WRONG_TYPE},
      {"segment", 4, pic_seg_, -1, nullptr, TVR_OK},
      {"segment with id", 4, pic_seg_, 7, nullptr, TVR_FAILED},
      {"primitive without id", 5, pic_seg_, -1, nullptr, TVR_FAILED},
      {"primitive", 5, pic_seg_, 7, nullptr, TVR_OK},
      {"primitive of a scheme", 5, scheme_seg_, 7, node_, TVR_OK},
      {"primitive, node not a node", 5, scheme_seg_, 7, not_node, TVR_WRONG_TYPE},
      {"GPU as segment", 4, pic_gpu_, -1, nullptr, TVR_WRONG_TYPE},
      {"symbol segment", 4, symbol, -1, nullptr, TVR_FAILED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(itvrGSCheckArgs(c.gstype, c.object, c.id, c.node), c.want);
    // The output starts as a non-null pointer, so the null check in the refused branch proves that
    // a failed create clears it. Started at null, the check would also pass if nothing was
    // written.
    TvrGS* gs = reinterpret_cast<TvrGS*>(this);
    EXPECT_EQ(TvrGSCreate(c.gstype, c.object, c.id, c.node, &gs), c.want);
    if (c.want == TVR_OK) {
      // A new path starts with its level equal to its gstype.
      int32_t level = -1;
      EXPECT_EQ(TvrGSGetLevel(gs, &level), TVR_OK);
      EXPECT_EQ(level, c.gstype);
      EXPECT_EQ(TvrGSDelete(gs), TVR_OK);
    } else {
      EXPECT_EQ(gs, nullptr);
    }
  }
  // The accepted paths were deleted in the loop, so a count above 0 would mean that a refused
  // create left an object behind.
  EXPECT_EQ(itvrInstanceCount(TVR_T_GS), 0);
  // These are the arguments of the accepted "subtree" row, which leaves the null output as the one
  // reason to refuse.
  EXPECT_EQ(TvrGSCreate(0, nullptr, -1, node_, nullptr), TVR_NULL_OUTPUT);
}

TEST_F(SelectTest, PathDataLevelsCopiesAndBoxes) {
  TvrGS* gs = path(3, scheme_gpu_, -1, node_);
  // Each output may be left out, as the calls below do in turn, but not all four at once.
  EXPECT_EQ(TvrGSGetData(gs, nullptr, nullptr, nullptr, nullptr), TVR_NULL_OUTPUT);
  void* object = nullptr;
  TvrNode* node = nullptr;
  ASSERT_EQ(TvrGSGetData(gs, nullptr, &object, nullptr, &node), TVR_OK);
  EXPECT_EQ(object, scheme_gpu_);
  EXPECT_EQ(node, node_);
  // The level may be lowered but not raised above the gstype: this path has gstype 3, so 4 is
  // refused and 1 is taken.
  EXPECT_EQ(TvrGSSetLevel(gs, 4), TVR_FAILED);
  EXPECT_EQ(TvrGSSetLevel(gs, 1), TVR_OK);
  double box[6] = {};
  // Entries 3 to 5 hold the upper corner, so 4 and 5 are the y of 2 and the z of 3 that SetUp put
  // into the segment's outline.
  ASSERT_EQ(TvrGSGetBox(gs, box), TVR_OK);
  EXPECT_EQ(box[4], 2.0);
  EXPECT_EQ(box[5], 3.0);
  // Set data refuses what the check refuses and keeps the old target.
  EXPECT_EQ(TvrGSSetData(gs, 4, pic_seg_, 7, nullptr), TVR_FAILED);
  ASSERT_EQ(TvrGSGetData(gs, nullptr, &object, nullptr, nullptr), TVR_OK);
  EXPECT_EQ(object, scheme_gpu_);
  // A successful set also resets the level. It was lowered to 1 above and is checked below to be
  // 5, the new gstype.
  ASSERT_EQ(TvrGSSetData(gs, 5, pic_seg_, 7, nullptr), TVR_OK);
  int32_t gstype = 0, id = 0, level = 0;
  ASSERT_EQ(TvrGSGetData(gs, &gstype, nullptr, &id, nullptr), TVR_OK);
  EXPECT_EQ(gstype, 5);
  EXPECT_EQ(id, 7);
  ASSERT_EQ(TvrGSGetLevel(gs, &level), TVR_OK);
  EXPECT_EQ(level, 5);
  // gstype 5 has no box: nothing is written.
  for (double& v : box) v = -7;
  // The answer is TVR_OK although the array is untouched, so the status alone does not tell a
  // caller whether a box was found.
  ASSERT_EQ(TvrGSGetBox(gs, box), TVR_OK);
  EXPECT_EQ(box[0], -7);

  TvrDocument* d = nullptr;
  ASSERT_EQ(itvrDocumentCreate(itvrGetContext(), u"page", &d), TVR_OK);
  ASSERT_EQ(itvrDocumentMgrAppend(d), TVR_OK);
  TvrViewref* ref = nullptr;
  ASSERT_EQ(TvrDocumentAddView(d, view_, &ref), TVR_OK);
  // d is a valid object, just not a view reference, so the refusal comes from its type. The window
  // setter is given the same wrong object below.
  EXPECT_EQ(TvrGSSetViewref(gs, d), TVR_WRONG_TYPE);
  ASSERT_EQ(TvrGSSetViewref(gs, ref), TVR_OK);
  EXPECT_EQ(TvrGSSetWindow(gs, d), TVR_WRONG_TYPE);
  TvrGS* copy = nullptr;
  // The copy takes over the view reference. No item holds either path, hence TVR_NOT_FOUND for the
  // holder, and each path is deleted on its own.
  ASSERT_EQ(TvrGSCopy(gs, &copy), TVR_OK);
  void* got = nullptr;
  EXPECT_EQ(TvrGSGetViewref(copy, &got), TVR_OK);
  EXPECT_EQ(got, ref);
  EXPECT_EQ(TvrGSGetViewref(copy, nullptr), TVR_OK);
  EXPECT_EQ(TvrGSGetHolder(copy, &got), TVR_NOT_FOUND);
  EXPECT_EQ(TvrGSDelete(copy), TVR_OK);
  EXPECT_EQ(TvrGSDelete(gs), TVR_OK);
}

TEST_F(SelectTest, SelectedItemsHoldTheirPath) {
  TvrGS* gs = path(4, pic_seg_, -1, nullptr);
  const double p[3] = {1, 2, 3}, w[3] = {4, 5, 6}, v[3] = {0, 0, 1};
  TvrSelectedItem* item = nullptr;
  // The refusal must come before the path is taken: the next call uses the same gs and has to
  // succeed.
  EXPECT_EQ(itvrSelectedItemCreate(gs, 10, p, w, v, -0.5, nullptr), TVR_INVALID);
  ASSERT_EQ(itvrSelectedItemCreate(gs, 10, p, w, v, -0.5, &item), TVR_OK);
  EXPECT_EQ(gs->hh.hdr.ref_count, 1);
  EXPECT_EQ(item->hh.hdr.ref_count, 1);
  void* holder = nullptr;
  // While the item holds the path, the path names the item as its holder, refuses its own deletion
  // with TVR_IN_USE and cannot be given to a second item.
  EXPECT_EQ(TvrGSGetHolder(gs, &holder), TVR_OK);
  EXPECT_EQ(holder, item);
  EXPECT_EQ(TvrGSDelete(gs), TVR_IN_USE);
  TvrSelectedItem* second = nullptr;
  EXPECT_EQ(itvrSelectedItemCreate(gs, 10, p, w, v, -0.5, &second), TVR_FAILED);
  TvrGS* got = nullptr;
  ASSERT_EQ(TvrSelectedItemGetGS(item, &got), TVR_OK);
  EXPECT_EQ(got, gs);
  int32_t criterion = 0;
  ASSERT_EQ(TvrSelectedItemGetCriterion(item, &criterion), TVR_OK);
  EXPECT_EQ(criterion, 10);
  double out[3];
  // p, w and v differ in the entries read here (3 from p, 4 from w, 1 from v), so a getter that
  // returned the wrong triple would be noticed.
  ASSERT_EQ(TvrSelectedItemGetPoint(item, out), TVR_OK);
  EXPECT_EQ(out[2], 3.0);
  ASSERT_EQ(TvrSelectedItemGetWorldPoint(item, out), TVR_OK);
  EXPECT_EQ(out[0], 4.0);
  ASSERT_EQ(TvrSelectedItemGetWorldVector(item, out), TVR_OK);
  EXPECT_EQ(out[2], 1.0);
  EXPECT_EQ(TvrSelectedItemGetWorldVector(item, nullptr), TVR_NULL_OUTPUT);
  // Deleting the item deletes the path it holds, which is why the path count drops to 0 without a
  // TvrGSDelete. Neither gs nor got may be used after this.
  EXPECT_EQ(TvrSelectedItemDelete(item), TVR_OK);
  EXPECT_EQ(itvrInstanceCount(TVR_T_GS), 0);
  EXPECT_EQ(itvrInstanceCount(TVR_T_SELECTEDITEM), 0);
}

TEST_F(SelectTest, HitsAreOrderedByCriterionThenDepth) {
  // The hits come in mixed order. Criterion 10 occurs three times, with two depths only 1e-12
  // apart, and criterion 25 twice, so the depth rule and the tie rule are both reached.
  struct Hit {
    int32_t criterion;
    double depth;
  } const kHits[] = {{10, -0.9}, {25, -0.1}, {10, -0.95}, {13, 0.0}, {25, -0.3},
                     {10, -0.9 + 1e-12}, {20, -0.5}};
  std::vector<TvrSelectedItem*> items;
  // Insert starts from a null array and a count of 0, updates both through the pointers and puts
  // each item at its sorted place.
  TvrArray hits = nullptr;
  int32_t count = 0;
  for (const Hit& h : kHits) {
    TvrSelectedItem* item = nullptr;
    // A path takes only one holder, so each hit gets a path of its own. The points and the vector
    // may be null.
    ASSERT_EQ(itvrSelectedItemCreate(path(4, pic_seg_, -1, nullptr), h.criterion, nullptr,
                                     nullptr, nullptr, h.depth, &item),
              TVR_OK);
    items.push_back(item);
    ASSERT_EQ(itvrSelectedItemInsert(&hits, &count, item), TVR_OK);
  }
  ASSERT_EQ(count, 7);
  auto at = [&](int i) { return static_cast<TvrSelectedItem*>(hits[i]); };
  // The larger criterion comes first, and within one criterion the smaller depth. For 25 that puts
  // -0.3 before -0.1, and for 10 it puts -0.95 before the two hits near -0.9.
  const int32_t kCriteria[] = {25, 25, 20, 13, 10, 10, 10};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(at(i)->criterion, kCriteria[i]) << i;
  EXPECT_EQ(at(0)->depth_key, -0.3);
  EXPECT_EQ(at(4)->depth_key, -0.95);
  // Keys within 1e-9 are ordered by identity, never equal.
  EXPECT_LT(at(5), at(6));
  // Only an item compared with itself gives 0, and swapping the arguments flips the sign. Sorting
  // relies on both for a single possible order.
  EXPECT_EQ(itvrSelectedItemCompare(at(5), at(5)), 0);
  EXPECT_NE(itvrSelectedItemCompare(at(5), at(6)), 0);
  EXPECT_EQ(itvrSelectedItemCompare(at(5), at(6)), -itvrSelectedItemCompare(at(6), at(5)));
  // Sorting a shuffled copy gives the same order.
  std::vector<void*> shuffled(hits, hits + count);
  // The fixed seed makes the shuffle repeatable with a given standard library.
  std::mt19937 rng(31);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  itvrSelectedItemSort(shuffled.data(), count);
  // Since no two items compare equal, the sorted copy can be checked pointer by pointer, ties
  // included.
  for (int i = 0; i < count; ++i) EXPECT_EQ(shuffled[i], hits[i]) << i;
  // Each item takes its path along. From here on hits holds stale pointers, so at() must not be
  // called again.
  for (TvrSelectedItem* item : items) EXPECT_EQ(TvrSelectedItemDelete(item), TVR_OK);
  TvrArrayFree(&hits);
}

TEST_F(SelectTest, HighlightListsTakePathsThatFitThem) {
  // A view's list takes the path with a node, a picture's list the one without. The first two
  // refusals below swap them; the next two name a scene and a room, which have no list.
  TvrGS* with_node = path(3, scheme_gpu_, -1, node_);
  TvrGS* without = path(3, pic_gpu_, -1, nullptr);
  TvrHiliteItem* item = nullptr;
  EXPECT_EQ(TvrHiliteItemCreate(view_, without, &item), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrHiliteItemCreate(view_->picture, with_node, &item), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrHiliteItemCreate(scene_, without, &item), TVR_WRONG_TYPE);  // no list
  EXPECT_EQ(TvrHiliteItemCreate(view_->room, without, &item), TVR_WRONG_TYPE);
  // Owner and path fit each other here, so only the null output is at fault, and with_node stays
  // free for the create that follows.
  EXPECT_EQ(TvrHiliteItemCreate(view_, with_node, nullptr), TVR_NULL_OUTPUT);
  TvrHiliteItem *in_view = nullptr, *in_picture = nullptr;
  ASSERT_EQ(TvrHiliteItemCreate(view_, with_node, &in_view), TVR_OK);
  ASSERT_EQ(TvrHiliteItemCreate(view_->picture, without, &in_picture), TVR_OK);
  EXPECT_EQ(in_view->hh.p_host_object, view_);
  EXPECT_EQ(in_view->hh.hdr.ref_count, 1);
  // A held path takes no second item.
  EXPECT_EQ(TvrHiliteItemCreate(view_, with_node, &item), TVR_FAILED);
  EXPECT_EQ(TvrGSDelete(with_node), TVR_IN_USE);
  int32_t count = 0;
  TvrArray items = nullptr;
  // The array is the caller's to free. It holds one item because in_picture is in the picture's
  // own list, not in the view's.
  ASSERT_EQ(TvrHiliteGetItems(view_, &count, &items), TVR_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(items[0], in_view);
  TvrArrayFree(&items);
  EXPECT_EQ(TvrHiliteGetItems(scene_, &count, nullptr), TVR_WRONG_TYPE);

  TvrGS* gs = nullptr;
  ASSERT_EQ(TvrHiliteItemGetGS(in_view, &gs), TVR_OK);
  EXPECT_EQ(gs, with_node);
  double m[12];
  // An item starts without a placement, and reading one answers TVR_NOT_FOUND.
  EXPECT_EQ(TvrHiliteItemGetPlacement(in_view, m), TVR_NOT_FOUND);
  // The first nine values are a 3 by 3 matrix, the last three a shift. This matrix has determinant
  // -1, a mirror image, and the refusal must leave the flag at 0.
  const double reflecting[12] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_NE(TvrHiliteItemSetPlacement(in_view, reflecting), TVR_OK);
  EXPECT_EQ(in_view->placement_flag, 0);
  const double moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
  ASSERT_EQ(TvrHiliteItemSetPlacement(in_view, moved), TVR_OK);
  ASSERT_EQ(TvrHiliteItemGetPlacement(in_view, m), TVR_OK);
  EXPECT_EQ(m[11], 7.0);
  // A null placement removes the one set before.
  ASSERT_EQ(TvrHiliteItemSetPlacement(in_view, nullptr), TVR_OK);
  EXPECT_EQ(TvrHiliteItemGetPlacement(in_view, m), TVR_NOT_FOUND);
  int16_t word = 0;
  ASSERT_EQ(TvrHiliteItemSetWord(in_view, 12), TVR_OK);
  ASSERT_EQ(TvrHiliteItemGetWord(in_view, &word), TVR_OK);
  EXPECT_EQ(word, 12);

  // Deletion looks in the list of the owner it is given. The picture does not have this item, so
  // the item stays and the next call can still delete it.
  EXPECT_EQ(TvrHiliteItemDelete(view_->picture, in_view), TVR_NOT_FOUND);
  EXPECT_EQ(TvrHiliteItemDelete(view_, in_view), TVR_OK);
  // What remains is in_picture with its path; with_node went with in_view.
  EXPECT_EQ(itvrInstanceCount(TVR_T_HILITE_ITEM), 1);
  EXPECT_EQ(itvrInstanceCount(TVR_T_GS), 1);
  // The rest goes with its owner: clearing, or deleting the view.
  ASSERT_EQ(TvrHiliteItemCreate(view_, path(0, nullptr, -1, node_), &item), TVR_OK);
  // Clearing empties the view's own list only. The item in the picture stays until the view is
  // deleted below.
  EXPECT_EQ(TvrHiliteClear(view_), TVR_OK);
  EXPECT_EQ(view_->hilites.count, 0);
  EXPECT_EQ(TvrHiliteClear(scene_), TVR_WRONG_TYPE);
  // A camera of the view is a container with a list of its own and takes a path without a node.
  ASSERT_EQ(TvrHiliteItemCreate(view_->cameras[1], path(2, view_->cameras[1], -1, nullptr), &item),
            TVR_OK);
  // This takes the items of both the picture and the camera, with their paths, so the two counts
  // reach 0.
  ASSERT_EQ(itvrViewDelete(view_), TVR_OK);
  EXPECT_EQ(itvrInstanceCount(TVR_T_HILITE_ITEM), 0);
  EXPECT_EQ(itvrInstanceCount(TVR_T_GS), 0);
  // TearDown deletes view_, so it needs a live view again. pic_gpu_ and pic_seg_ belonged to the
  // old view and are stale now.
  ASSERT_EQ(itvrViewCreate(u"again", &view_), TVR_OK);
}

TEST_F(SelectTest, TheSelectionOptionSwitchesTextPicking) {
  EXPECT_EQ(itvrGetSelectionOption(), 1);
  itvrSetSelectionOption(0);
  EXPECT_EQ(itvrGetSelectionOption(), 0);
  // The value found at the start is put back.
  itvrSetSelectionOption(1);
}

}  // namespace
