// A small scene for frame tests: a memory window showing a document of one
// view, whose scene node shows a part with two GPUs: a square of two
// triangles centred on (-0.5, 0) and, centred on (0.5, 0), a vertical line
// (primitive id 7) with a point above it at (0.5, 0.4) (id 8). Model units
// are window units. Draws onto a recording device and picks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvr/tvrtoolkit/draw/tests/pipe_test_util.h"
#include "tvr/tvrtoolkit/activity/tests/window_scene_util.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_select.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/frames/tvr_winselect.h"

namespace scene_test {

// A square of two triangles facing the viewer, centred on (dx, 0).
inline int record_square(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  return scene_util::record_strip_square(g, *static_cast<double*>(user), 0.1);
}
// Two identified primitives: a vertical line at dx (id 7), a point above it (id 8).
inline int record_line_point(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  const double dx = *static_cast<double*>(user);
  const double a[3] = {dx, -0.2, 0}, b[3] = {dx, 0.2, 0};
  if (TvrRDSetPrimId(g, 7) != TVR_OK || TvrRDCreateLine(g, a, b) != TVR_OK) return 1;
  const double p[3] = {dx, 0.4, 0};
  return TvrRDSetPrimId(g, 8) == TVR_OK && TvrRDCreateMultiPoint(g, 1, p) == TVR_OK ? 0 : 1;
}

class SceneTest : public scene_util::SceneWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SceneWindowTest::SetUp());
    TvrNode* root = nullptr;
    ASSERT_NO_FATAL_FAILURE(scene_util::new_part(scene_, &root, &scheme_, &part_));
    ASSERT_EQ(TvrNodeCreateChild(root, nullptr, nullptr, scheme_, &node_), TVR_OK);
    square_ = add_gpu(1, record_square, -0.5, &square_seg_);
    line_ = add_gpu(2, record_line_point, 0.5, &line_seg_);
  }
  void TearDown() override {
    clear();
    SceneWindowTest::TearDown();
  }

  TvrGPU* add_gpu(int32_t id, TvrSegmentRecordFn fn, double dx, TvrSegment** seg) {
    return scene_util::add_recorded_gpu(scheme_, 0, 0, id, fn, &dx, seg);
  }

  // The items of one pick, deleted after their data was read.
  struct Hit {
    int32_t gstype;
    void* object;
    int32_t prim_id;
    TvrNode* node;
    int32_t criterion;
    double depth_key;
    void* window;
  };
  std::vector<Hit> pick(double x, double y, int32_t level, double aperture = 0.02) {
    const double p[2] = {x, y};
    EXPECT_EQ(TvrWindowSelect(w_, p, aperture, level, &count_, &holder_), TVR_OK);
    std::vector<Hit> hits;
    for (int32_t i = 0; i < count_; ++i) {
      auto* item = static_cast<TvrSelectedItem*>(holder_[i]);
      TvrGS* gs = nullptr;
      EXPECT_EQ(TvrSelectedItemGetGS(item, &gs), TVR_OK);
      Hit h{};
      EXPECT_EQ(TvrGSGetData(gs, &h.gstype, &h.object, &h.prim_id, &h.node), TVR_OK);
      EXPECT_EQ(TvrSelectedItemGetCriterion(item, &h.criterion), TVR_OK);
      EXPECT_EQ(TvrGSGetWindow(gs, &h.window), TVR_OK);
      h.depth_key = item->depth_key;
      hits.push_back(h);
    }
    clear();
    return hits;
  }
  void clear() {
    if (!holder_) return;
    for (int32_t i = 0; i < count_; ++i)
      TvrSelectedItemDelete(static_cast<TvrSelectedItem*>(holder_[i]));
    count_ = 0;
    TvrArrayFree(&holder_);
  }

  // The recording entries on the window's current activity.
  static void record_on(TvrPad* pad) {
    pad->ops.draw_line = rec_line;
    pad->ops.draw_polyline = recdev::polyline;
    pad->ops.draw_points = recdev::points;
    pad->ops.draw_triangle = recdev::triangle;
    pad->ops.draw_triangles = nullptr;
    pad->ops.draw_polygon = recdev::polygon;
  }
  // Lines placed by the frame's modelling matrix, with the frame's colour.
  static TvrStatus rec_line(TvrPad* pad, const float* a, const float* b) {
    const TvrSpaceFrame* f = pad->window ? pad->window->current_frame : nullptr;
    float pa[3] = {a[0], a[1], a[2]}, pb[3] = {b[0], b[1], b[2]};
    if (f) {
      tvrPointfMultM4x3(pa, &f->modelling, pa);
      tvrPointfMultM4x3(pb, &f->modelling, pb);
    }
    recdev::line(pad, pa, pb);
    recorded().back().colors = {f ? static_cast<uint32_t>(f->attributes.color) : 0u};
    return TVR_OK;
  }
  // One frame; the drawing calls it reached, in order.
  std::vector<RecordedCall> draw() {
    recorded().clear();
    EXPECT_EQ(TvrWindowStartFrame(w_), TVR_OK);
    record_on(w_->current);
    EXPECT_EQ(TvrWindowDraw(w_), TVR_OK);
    EXPECT_EQ(TvrWindowEndFrame(w_), TVR_OK);
    return recorded();
  }
  static std::vector<std::string> ops(const std::vector<RecordedCall>& calls) {
    std::vector<std::string> out;
    for (const RecordedCall& c : calls) out.push_back(c.op);
    return out;
  }

  TvrModel* part_ = nullptr;
  TvrMdlscheme* scheme_ = nullptr;
  TvrNode* node_ = nullptr;
  TvrGPU* square_ = nullptr;
  TvrGPU* line_ = nullptr;
  TvrSegment* square_seg_ = nullptr;
  TvrSegment* line_seg_ = nullptr;
  TvrArray holder_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace scene_test
