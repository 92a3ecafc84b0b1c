// GPU drawing through whole frames: a memory window showing a document
// whose scene node shows a model through a model reference, the model's
// GPU holding recorded primitives, drawn onto a recording device and onto
// the software device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvr/tvrtoolkit/draw/tests/pipe_test_util.h"
#include "tvr/tvrtoolkit/activity/tests/window_scene_util.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

TvrStatus rec_polylines(TvrPad*, const float*, const int32_t*, int32_t) {
  recorded().push_back(recdev::call("polylines"));
  return TVR_OK;
}
TvrStatus rec_segments(TvrPad*, const float*, int32_t) {
  recorded().push_back(recdev::call("segments"));
  return TVR_OK;
}

// A polyline and a tri-strip set (one strip of four vertices facing the
// viewer), shifted along x.
int record_geometry(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  const double dx = *static_cast<double*>(user);
  const double line[9] = {dx - 0.2, 0, 0, dx, 0.2, 0, dx + 0.2, 0, 0};
  if (TvrRDCreatePolyline(g, 3, line) != TVR_OK) return 1;
  return scene_util::record_strip_square(g, dx, 0.1);
}
// Three points, marking the second GPU.
int record_points(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  const double dx = *static_cast<double*>(user);
  const double p[9] = {dx, 0, 0, dx + 0.1, 0, 0, dx, 0.1, 0};
  return TvrRDCreateMultiPoint(g, 3, p) == TVR_OK ? 0 : 1;
}

class GpuFrames : public scene_util::SceneWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SceneWindowTest::SetUp());
    TvrNode* root = nullptr;
    ASSERT_EQ(TvrSceneGetRootNode(scene_, &root), TVR_OK);
    // The assembly's scheme refers to the part; the node shows the part
    // through that reference.
    TvrModel* assembly = nullptr;
    TvrMdlscheme*& top = top_;
    ASSERT_EQ(TvrModelCreate(u"assembly", &assembly), TVR_OK);
    ASSERT_EQ(TvrModelFindMdlscheme(assembly, nullptr, &top), TVR_OK);
    ASSERT_EQ(TvrModelCreate(u"part", &part_), TVR_OK);
    ASSERT_EQ(TvrModelFindMdlscheme(part_, nullptr, &scheme_), TVR_OK);
    TvrMdlref* ref = nullptr;
    ASSERT_EQ(TvrMdlschemeCreateMdlref(top, 1, nullptr, part_, &ref), TVR_OK);
    TvrNode* top_node = nullptr;
    ASSERT_EQ(TvrNodeCreateChild(root, nullptr, nullptr, top, &top_node), TVR_OK);
    ASSERT_EQ(TvrNodeCreateChild(top_node, ref, nullptr, scheme_, &node_), TVR_OK);
  }

  TvrGPU* add_gpu(int32_t id, TvrSegmentRecordFn fn, double dx, int32_t occlude = 0,
                  TvrMdlscheme* scheme = nullptr, int32_t kind = 0) {
    return scene_util::add_recorded_gpu(scheme ? scheme : scheme_, kind, occlude, id, fn, &dx);
  }

  // One frame onto the recording device; the operations it reached.
  std::vector<std::string> draw() {
    recorded().clear();
    EXPECT_EQ(TvrWindowStartFrame(w_), TVR_OK);
    TvrPad* pad = w_->current;
    TvrSpaceFrame* base = w_->current_frame;
    pad->ops.draw_line = recdev::line;
    pad->ops.draw_polyline = recdev::polyline;
    pad->ops.draw_polylines = rec_polylines;
    pad->ops.draw_segments = rec_segments;
    pad->ops.draw_points = recdev::points;
    pad->ops.draw_triangle = recdev::triangle;
    pad->ops.draw_triangles = nullptr;
    pad->ops.draw_polygon = recdev::polygon;
    EXPECT_EQ(TvrWindowDraw(w_), TVR_OK);
    EXPECT_EQ(w_->current_frame, base);
    EXPECT_EQ(TvrWindowEndFrame(w_), TVR_OK);
    std::vector<std::string> ops;
    for (const RecordedCall& c : recorded())
      if (ops.empty() || ops.back() != c.op) ops.push_back(c.op);
    return ops;
  }

  TvrModel* part_ = nullptr;
  TvrMdlscheme* scheme_ = nullptr;
  TvrMdlscheme* top_ = nullptr;
  TvrNode* node_ = nullptr;
};

TEST_F(GpuFrames, RecordedPrimitivesReachTheDevice) {
  add_gpu(1, record_geometry, 0.0);
  // Each once: the recording keeps lines in one pending record that ends
  // the group, so the strip set comes first.
  EXPECT_EQ(draw(), (std::vector<std::string>{"strips", "polylines"}));
  // A second frame draws the same.
  EXPECT_EQ(draw(), (std::vector<std::string>{"strips", "polylines"}));
}

// A level-of-detail GPU (kind 1) drawn for the top node stands for its
// subtree: the part below is not walked.
TEST_F(GpuFrames, NodeLevelStandsForTheSubtree) {
  add_gpu(1, record_geometry, 0.0);
  TvrGPU* level = add_gpu(2, record_points, 0.0, 0, top_, 1);
  EXPECT_EQ(draw(), (std::vector<std::string>{"points"}));
  ASSERT_EQ(TvrGCRemoveGPU(top_, level), TVR_OK);
  ASSERT_EQ(TvrGPUDelete(level), TVR_OK);
  EXPECT_EQ(draw(), (std::vector<std::string>{"strips", "polylines"}));
}

TEST_F(GpuFrames, GpuOutsideTheViewVolumeIsCulled) {
  struct Case {
    const char* name;
    double dx;
    int32_t occlude;
    int16_t enabled;
    bool drawn;
  };
  const Case kCases[] = {
      {"inside", 0.0, 0, 1, true},
      {"far to the side", 1.0e6, 0, 1, false},
      {"unoccluded class: drawn in the second pass", 0.0, 1, 1, true},
      {"unoccluded class outside", 1.0e6, 1, 1, false},
      {"disabled", 0.0, 0, 0, false},
  };
  add_gpu(1, record_geometry, 0.0);
  int32_t id = 2;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrGPU* marker = add_gpu(id++, record_points, c.dx, c.occlude);
    ASSERT_EQ(TvrGPUSetEnabled(marker, c.enabled), TVR_OK);
    bool points = false;
    for (const std::string& op : draw()) points |= op == "points";
    EXPECT_EQ(points, c.drawn);
    ASSERT_EQ(TvrGCRemoveGPU(scheme_, marker), TVR_OK);
    ASSERT_EQ(TvrGPUDelete(marker), TVR_OK);
  }
}

// The software device in place of the null device for one frame: the
// tri-strip set lands in the pixels of an image of the window's size.
TEST_F(GpuFrames, SoftwareDeviceDrawsTheStripSet) {
  add_gpu(1, record_geometry, 0.0);
  ASSERT_EQ(TvrWindowStartFrame(w_), TVR_OK);
  TvrPad* pad = w_->current;
  const TvrPadOps null_ops = pad->ops;
  const TvrCapabilities null_caps = pad->caps;
  const int32_t width = w_->matrices.width, height = w_->matrices.height;
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
  ASSERT_EQ(TvrImageSetData(image, TVR_PIXEL_ARGB, width, height, nullptr), TVR_OK);
  for (int32_t i = 0; i < width * height; ++i) image->image[i] = 0;
  ASSERT_EQ(itvrSoftshadeInitActivityFunctions(pad), TVR_OK);
  pad->caps.depth_mask = 0xFFFFFFFFu;
  pad->caps.depth_words[0] = 4294;
  pad->fb.buffer = image;
  ASSERT_EQ(tvri_soft_bind_device_window(pad), TVR_OK);
  pad->ops.reset_state(pad);
  tvri_soft_opacity() = 1.0;
  EXPECT_EQ(TvrWindowDraw(w_), TVR_OK);
  int32_t lit = 0;
  for (int32_t i = 0; i < width * height; ++i) lit += (image->image[i] & 0xFFFFFFu) != 0;
  // The strip covers 0.2 x 0.2 units of a window 2 units wide: some pixels,
  // far from all.
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, width * height / 4);
  pad->ops = null_ops;
  pad->caps = null_caps;
  pad->fb.buffer = nullptr;
  EXPECT_EQ(TvrWindowEndFrame(w_), TVR_OK);
  tvri_soft_reset_module();
  TvrImageDelete(image);
}

}  // namespace
