// A window showing a document of two views of the small scene of
// scene_test_util.h, one with a render room whose wall mirrors and takes
// shadows, a highlighted item and picks, frame after frame under the rate
// control (events reaching their callbacks: activity/tests/events_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/frames/tests/scene_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/frames/tvr_renderroom.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

int record_wall(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  const double a[3] = {-0.9, -0.9, -0.3}, b[3] = {0.9, 0.9, -0.3};
  return TvrRDCreateLine(g, a, b) == TVR_OK ? 0 : 1;
}

// The names of the crash-level reports made while frames are drawn (a
// projected shadow's matrix has no inverse; nothing may report that).
std::vector<std::string> g_crashes;
int note_crash(const char* name, const char*) {
  g_crashes.push_back(name ? name : "");
  return 0;
}

class TwoViews : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    old_callback_ = dbg_err_set_crash_callback(note_crash);
    old_reports_ = dbg_err_reports_enabled();
    old_code_ = dbg_code_set(1);
    dbg_err_set_stop_mode(1);
    dbg_err_set_reports(1);
    g_crashes.clear();
  }
  void TearDown() override {
    dbg_err_set_crash_callback(old_callback_);
    dbg_err_set_reports(old_reports_);
    dbg_err_set_stop_mode(-1);
    dbg_code_set(old_code_);
    SceneTest::TearDown();
  }
  DbgErrCrashCallback old_callback_ = nullptr;
  int old_reports_ = 0, old_code_ = 0;

  static TvrStatus kind_polygon(TvrPad* pad, const TvrTriStripSet*, const TvrStripAttributes*,
                                uint32_t) {
    note(pad, "strips");
    return TVR_OK;
  }
  static TvrStatus kind_line(TvrPad* pad, const float*, const float*) {
    note(pad, "line");
    return TVR_OK;
  }
  static TvrStatus kind_points(TvrPad* pad, int32_t, const float*) {
    note(pad, "points");
    return TVR_OK;
  }
  static void note(TvrPad* pad, const char* op) {
    g_calls->push_back(std::to_string(pad->current_block->pass_kind) + " " + op);
  }
  static std::vector<std::string>* g_calls;
  std::vector<std::string> draw_kinds() {
    std::vector<std::string> calls;
    g_calls = &calls;
    EXPECT_EQ(TvrWindowStartFrame(w_), TVR_OK);
    TvrPad* pad = w_->current;
    pad->ops.draw_polygon = kind_polygon;
    pad->ops.draw_line = kind_line;
    pad->ops.draw_points = kind_points;
    base_ = w_->current_frame;
    EXPECT_EQ(TvrWindowDraw(w_), TVR_OK);
    EXPECT_EQ(w_->current_frame, base_);
    EXPECT_EQ(TvrWindowEndFrame(w_), TVR_OK);
    g_calls = nullptr;
    return calls;
  }
  TvrSpaceFrame* base_ = nullptr;
};
std::vector<std::string>* TwoViews::g_calls = nullptr;

TEST_F(TwoViews, RoomHighlightAndPicksFrameAfterFrame) {
  auto* doc = static_cast<TvrDocument*>(w_->document);
  TvrView* front = static_cast<TvrViewref*>(doc->viewrefs.array[0])->view;
  TvrScene* scene = front->scene;
  TvrView* side = nullptr;
  TvrViewref* side_ref = nullptr;
  ASSERT_EQ(TvrViewCreate(u"side", &side), TVR_OK);
  ASSERT_EQ(TvrViewSetScene(side, scene), TVR_OK);
  ASSERT_EQ(TvrDocumentAddView(doc, side, &side_ref), TVR_OK);
  const TvrViewMap small{0.5, 0, 0.0, 0.5};
  ASSERT_EQ(TvrViewrefSetViewport(side_ref, &small), TVR_OK);

  // The room's floor (wall 4, z = -0.3) faces the camera, mirrors and takes
  // the shadow of a lamp above it.
  TvrRenderRoom* room = front->room;
  ASSERT_NE(room, nullptr);
  room->wall_mask = 1 << 4;
  room->selected_wall = 4;
  const double box[6] = {-2, -2, -0.3, 2, 2, 2};
  ASSERT_EQ(TvrRenderRoomSetBox(room, box), TVR_OK);
  TvrGPU* walls = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(room, 1, 0, 50, &walls), TVR_OK);
  TvrSegment* floor = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(walls, 4, &floor), TVR_OK);
  ASSERT_EQ(TvrSegmentRecordPrimdata(floor, 16.0, record_wall, nullptr), TVR_OK);
  TvrSurfprop* sp = nullptr;
  TvrAppearance* look = nullptr;
  ASSERT_EQ(TvrSurfpropCreate(&sp), TVR_OK);
  ASSERT_EQ(TvrAppearanceCreate(u"mirror", &look), TVR_OK);
  ASSERT_EQ(TvrSurfpropSetAppearance(sp, look), TVR_OK);
  ASSERT_EQ(itvrSegmentSetSurfprop(floor, 0, sp), TVR_OK);
  ASSERT_EQ(TvrAppearanceSetReflection(look, 0.5), TVR_OK);
  TvrLight* lamp = nullptr;
  const double above[3] = {0, 0, 0.3}, below[3] = {0, 0, -1};
  ASSERT_EQ(TvrSpotLightCreate(front->studio, u"lamp", above, below, 0.5, &lamp), TVR_OK);
  ASSERT_EQ(TvrLightSetOption(lamp, 1), TVR_OK);
  w_->mirror_mode = 1;
  w_->shadow_mode = 1;

  // The line's GPU highlighted in the front view.
  TvrGS* gs = nullptr;
  ASSERT_EQ(TvrGSCreate(3, line_, -1, node_, &gs), TVR_OK);
  TvrHiliteItem* item = nullptr;
  ASSERT_EQ(TvrHiliteItemCreate(front, gs, &item), TVR_OK);

  ASSERT_EQ(TvrWindowSetRealTimeMode(w_, 1), TVR_OK);
  ASSERT_EQ(TvrWindowSetRealTimeFps(w_, 10, 0), TVR_OK);
  // Per drawing call: what it drew and the pass kind it was drawn in.
  const std::vector<std::string> want = {
      "256 line",                          // the mirror floor marked
      "1024 line",                         // the floor over its reflection
      "2 strips", "2 line", "2 points",    // the reflected part
      "1024 line",                         // the lit room, the reflecting floor again
      "512 line",                          // the shadow floor marked
      "4 strips", "4 line", "4 points",    // the shadow
      "8 line",                            // the room into the depth buffer
      "1 strips", "1 line", "1 points",    // the front view
      "1 strips", "1 line", "1 points",    // the side view
      "1 line", "1 points",                // the highlighted line
  };
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(draw_kinds(), want);
    EXPECT_EQ(w_->frame.previous_active, 1);  // the rate control ran
    EXPECT_EQ(g_crashes, std::vector<std::string>{});
  }

  // Picks in either view.
  struct Case {
    const char* name;
    double at[2];
    void* object;  // the hit segment, null for none
  };
  const Case kCases[] = {
      {"the square in the front view", {-0.5, 0.0}, square_seg_},
      {"the line in the front view", {0.5, 0.0}, line_seg_},
      {"the square in the side view", {-0.25, 0.5}, square_seg_},
      {"the line in the side view", {0.25, 0.5}, line_seg_},
      {"between the two", {0.0, 0.0}, nullptr},
      {"the side view's empty corner", {0.5, 0.5}, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Hit> hits = pick(c.at[0], c.at[1], 4);
    ASSERT_EQ(hits.size(), c.object ? 1u : 0u);
    if (c.object) {
      EXPECT_EQ(hits[0].object, c.object);
      EXPECT_EQ(hits[0].node, node_);
    }
  }
  ASSERT_EQ(TvrHiliteItemDelete(front, item), TVR_OK);
  // Library shutdown leaves a render room's GPUs (and their memory pages).
  ASSERT_EQ(TvrGPUDelete(walls), TVR_OK);
}

}  // namespace
