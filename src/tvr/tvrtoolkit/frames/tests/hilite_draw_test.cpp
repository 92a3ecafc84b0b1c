// Highlighted items in frames and the direct display of GPUs and segments,
// on the small scene of scene_test_util.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tvr/tvrtoolkit/frames/tests/scene_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/frames/tvr_routing.h"

namespace {

// Checks highlight items and direct display by the names of the device calls they cause.
// highlight() builds a target below the scene node and enters an item for it in the view's list;
// draw() then renders the scene and records the calls, which ops() reduces to names. Items stay in
// the list until deleted, so each test that adds one deletes it before the next draw that should
// be plain. The direct display tests bypass the list and swap the pad's operations for recording
// ones themselves.
class Highlights : public scene_test::SceneTest {
 protected:
  TvrView* view() {
    auto* doc = static_cast<TvrDocument*>(w_->document);
    return static_cast<TvrViewref*>(doc->viewrefs.array[0])->view;
  }
  // An item of the view's list for a target below the scene node.
  TvrHiliteItem* highlight(int32_t gstype, void* object, int32_t id, int16_t word = 0) {
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. Callers therefore
    // check the result for null themselves.
    TvrGS* gs = nullptr;
    EXPECT_EQ(TvrGSCreate(gstype, object, id, node_, &gs), TVR_OK);
    TvrHiliteItem* item = nullptr;
    EXPECT_EQ(TvrHiliteItemCreate(view(), gs, &item), TVR_OK);
    // The word is set only on an item that exists; a failed creation is returned as null.
    if (item) {
      EXPECT_EQ(TvrHiliteItemSetWord(item, word), TVR_OK);
    }
    return item;
  }
};

// One drawing without items: the square gives the strips, the line's GPU gives the line and the
// points. Every expected list that includes layer 0 starts with these three.
const std::vector<std::string> kPlain = {"strips", "line", "points"};

TEST_F(Highlights, ItemsAreDrawnAgainInTheirLayer) {
  struct Case {
    const char* name;
    int32_t gstype;
    int object;  // 0 the line's GPU, 1 its segment, 2 the square's GPU, 3 the scheme
    // -1 takes the whole object. Otherwise it is the mark of one primitive in the segment: 7 finds
    // the line, 8 the points.
    int32_t id;
    // 0 puts the item in layer 1 and 1 puts it in layer 0. With both layers on the two look the
    // same; only the cases with mode 0x2 tell them apart.
    int16_t word;
    // One bit per layer: 0x3 draws both, 0x2 leaves out layer 0 and with it the plain picture.
    uint32_t selection_mode;
    std::vector<std::string> ops;
  };
  const Case kCases[] = {
      {"a GPU in layer 1", 3, 0, -1, 0, 0x3, {"strips", "line", "points", "line", "points"}},
      {"a GPU in layer 0", 3, 0, -1, 1, 0x3, {"strips", "line", "points", "line", "points"}},
      {"layer 1 alone draws only the item", 3, 0, -1, 0, 0x2, {"line", "points"}},
      {"a layer-0 item is not drawn in layer 1", 3, 0, -1, 1, 0x2, {}},
      {"one primitive by its mark", 5, 1, 8, 0, 0x3, {"strips", "line", "points", "points"}},
      {"the other primitive", 5, 1, 7, 0, 0x3, {"strips", "line", "points", "line"}},
      {"another GPU", 3, 2, -1, 0, 0x3, {"strips", "line", "points", "strips"}},
      {"the whole scheme", 2, 3, -1, 0, 0x3,
       {"strips", "line", "points", "strips", "line", "points"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    void* objects[4] = {line_, line_seg_, square_, scheme_};
    TvrHiliteItem* item = highlight(c.gstype, objects[c.object], c.id, c.word);
    ASSERT_NE(item, nullptr);
    w_->selection_mode = c.selection_mode;
    EXPECT_EQ(ops(draw()), c.ops);
    // The item goes before the second drawing, which must match the plain one with all layers on.
    // This also keeps one case's item out of the next.
    ASSERT_EQ(TvrHiliteItemDelete(view(), item), TVR_OK);
    w_->selection_mode = 0xFFFFFFFFu;
    EXPECT_EQ(ops(draw()), kPlain);
  }
}

TEST_F(Highlights, ItemColourAndPlacementReachTheDevice) {
  TvrHiliteItem* item = highlight(3, line_, -1);
  ASSERT_NE(item, nullptr);
  TvrColorref* red = nullptr;
  ASSERT_EQ(TvrColorrefCreateRGB(u"hilite red", 1.0, 0.0, 0.0, &red), TVR_OK);
  // The item itself is the object that takes the colour, so the line's own colour in the scene
  // stays as it was.
  ASSERT_EQ(TvrPCSetColorref(item, red, 1, 2), TVR_OK);
  // Nine rotation entries, here the identity, then the translation; 0.25 is its y.
  const double shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.0, 0.25, 0};
  ASSERT_EQ(TvrHiliteItemSetPlacement(item, shift), TVR_OK);
  const std::vector<RecordedCall> calls = draw();
  ASSERT_EQ(ops(calls), (std::vector<std::string>{"strips", "line", "points", "line",
                                                   "points"}));
  // The list just asserted fixes the positions: index 1 is the line of the plain picture, index 3
  // the same line drawn again for the item.
  const RecordedCall& plain = calls[1];
  const RecordedCall& lit = calls[3];
  ASSERT_EQ(plain.points.size(), lit.points.size());
  EXPECT_NE(lit.colors[0], plain.colors[0]);
  // The item's placement replaces the path's: the line moves up by 0.25.
  EXPECT_NEAR(lit.points[1] - plain.points[1], 0.25, 1e-5);
  ASSERT_EQ(TvrHiliteItemDelete(view(), item), TVR_OK);
}

// Level decides how much of the path is routed: 0 the subtree, 1 the node, 2 the scheme, 3 the
// GPU, 4 the segment, 5 the primitive. The deeper the level, the more fields are filled in, while
// at the shallow end flags drop out: level 2 has node_only and no_node_gpus, level 1 only
// node_only, level 0 none.
TEST_F(Highlights, RoutingFollowsThePathLevel) {
  struct Case {
    const char* name;
    int32_t gstype;
    int object;  // 0 the line's GPU, 1 its segment, 3 the scheme
    int32_t id;
    int32_t level;
    bool gpu, segment, mark, node_only, no_scheme, no_node;
  };
  const Case kCases[] = {
      {"a scheme GPU", 3, 0, -1, 3, true, false, false, true, false, true},
      {"a segment routes its GPU", 4, 1, -1, 4, true, true, false, true, false, true},
      {"a primitive", 5, 1, 8, 5, true, true, true, true, false, true},
      {"a primitive shown as its GPU", 5, 1, 8, 3, true, false, false, true, false, true},
      {"the scheme", 2, 3, -1, 2, false, false, false, true, false, true},
      {"the node's GPUs", 2, 3, -1, 1, false, false, false, true, false, false},
      {"the subtree", 2, 3, -1, 0, false, false, false, false, false, false},
  };
  TvrPad* pad = w_->current;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Index 2 stays null since no case uses the square; the numbering then matches the table of
    // the drawing test.
    void* objects[4] = {line_, line_seg_, nullptr, scheme_};
    TvrHiliteItem* item = highlight(c.gstype, objects[c.object], c.id);
    ASSERT_NE(item, nullptr);
    // The level may lie above the target. A primitive at level 3 keeps only its GPU, without
    // segment or mark.
    ASSERT_EQ(TvrGSSetLevel(item->gs, c.level), TVR_OK);
    ASSERT_EQ(itvrSetRoutingdata(pad, item), TVR_OK);
    const TvrRouting& r = pad->routing;
    EXPECT_EQ(r.item, item);
    EXPECT_EQ(r.start_node, node_);
    EXPECT_EQ(r.gpu, c.gpu ? static_cast<void*>(line_) : nullptr);
    EXPECT_EQ(r.segment, c.segment ? static_cast<void*>(line_seg_) : nullptr);
    EXPECT_EQ(r.by_mark != 0, c.mark);
    // The mark is compared only when by_mark says that it counts.
    if (c.mark) {
      EXPECT_EQ(r.mark, c.id);
    }
    EXPECT_EQ(r.node_only != 0, c.node_only);
    EXPECT_EQ(r.no_scheme_gpus != 0, c.no_scheme);
    EXPECT_EQ(r.no_node_gpus != 0, c.no_node);
    // A null item clears the routing. Doing so before the deletion means the pad holds no pointer
    // to the item when it goes.
    ASSERT_EQ(itvrSetRoutingdata(pad, nullptr), TVR_OK);
    EXPECT_EQ(pad->routing.gpu, nullptr);
    EXPECT_EQ(pad->routing.item, nullptr);
    ASSERT_EQ(TvrHiliteItemDelete(view(), item), TVR_OK);
  }
}

// Direct display: one GPU of the window drawn alone, outside frames.
TEST_F(Highlights, DisplayGpuDrawsItAloneAndLeavesNoItem) {
  TvrGPU* own = nullptr;
  TvrSegment* seg = nullptr;
  // These GPUs belong to the window and to no model scheme, which is what direct display asks for;
  // the refusal test below passes scheme GPUs instead.
  ASSERT_EQ(TvrGCCreateGPU(w_, 0, 0, 9, &own), TVR_OK);
  ASSERT_EQ(TvrGPUCreateSegment(own, 1, &seg), TVR_OK);
  double dx = 0.0;
  ASSERT_EQ(TvrSegmentRecordPrimdata(seg, 16.0, scene_test::record_line_point, &dx), TVR_OK);
  // The second GPU holds a square, so its strips cannot be mistaken for the line and points of the
  // first.
  TvrGPU* other = nullptr;
  TvrSegment* other_seg = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(w_, 0, 0, 10, &other), TVR_OK);
  ASSERT_EQ(TvrGPUCreateSegment(other, 1, &other_seg), TVR_OK);
  ASSERT_EQ(TvrSegmentRecordPrimdata(other_seg, 16.0, scene_test::record_square, &dx), TVR_OK);

  TvrPad* pad = w_->current;
  // The pad's operations are kept because record_on replaces them; they go back once the recorded
  // calls have been checked.
  const TvrPadOps saved = pad->ops;
  record_on(pad);
  const TvrSpaceFrame* base = w_->current_frame;
  // The record grows with every call, so it is cleared before each display.
  recorded().clear();
  EXPECT_EQ(TvrWindowDisplayGPU(w_, nullptr, own, nullptr, nullptr), TVR_OK);
  EXPECT_EQ(ops(recorded()), (std::vector<std::string>{"line", "points"}));
  recorded().clear();
  EXPECT_EQ(TvrWindowDisplaySegment(w_, nullptr, other_seg, nullptr, nullptr), TVR_OK);
  EXPECT_EQ(ops(recorded()), (std::vector<std::string>{"strips"}));
  // A matrix in front moves what is drawn.
  recorded().clear();
  // Row-vector layout: the translation sits in the last row, and 0.5 is its y.
  const double up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5, 0, 1};
  EXPECT_EQ(TvrWindowDisplayGPU(w_, nullptr, own, nullptr, up), TVR_OK);
  ASSERT_FALSE(recorded().empty());
  // The line's first point was recorded at y = -0.2, so the shift brings it to 0.3.
  EXPECT_NEAR(recorded()[0].points[1], 0.5 - 0.2, 1e-5);
  pad->ops = saved;
  EXPECT_EQ(w_->current_frame, base);
  // A matrix no placement record can hold is refused, not fatal.
  const double sheared[16] = {1, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(TvrWindowDisplayGPU(w_, nullptr, own, nullptr, sheared), TVR_INVALID);
  // Starting from -1 shows that the call wrote the count. The check comes after the refused
  // display too, so a failure must leave no item behind either.
  int32_t count = -1;
  ASSERT_EQ(TvrHiliteGetItems(w_, &count, nullptr), TVR_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(pad->routing.gpu, nullptr);
}

TEST_F(Highlights, DisplayRefusesWhatItCannotPlace) {
  struct Case {
    const char* name;
    // Untyped so that a case can pass an object of the wrong kind. The static_cast below checks
    // nothing, which leaves the called function to notice the type.
    void* gpu;      // for TvrWindowDisplayGPU, or null
    void* segment;  // for TvrWindowDisplaySegment, or null
    TvrStatus expected;
  };
  const Case kCases[] = {
      {"a GPU of a model scheme", line_, nullptr, TVR_INVALID},
      {"not a GPU", line_seg_, nullptr, TVR_WRONG_TYPE},
      {"a null GPU", nullptr, nullptr, TVR_FAILED},
      {"a segment of a scheme GPU", nullptr, line_seg_, TVR_INVALID},
      {"not a segment", nullptr, line_, TVR_WRONG_TYPE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A non-null segment selects the segment call. With both null the GPU call runs, so the null
    // case covers that function only.
    const TvrStatus rc =
        c.segment ? TvrWindowDisplaySegment(w_, nullptr, static_cast<TvrSegment*>(c.segment),
                                            nullptr, nullptr)
                  : TvrWindowDisplayGPU(w_, nullptr, static_cast<TvrGPU*>(c.gpu), nullptr,
                                        nullptr);
    EXPECT_EQ(rc, c.expected);
  }
}

}  // namespace
