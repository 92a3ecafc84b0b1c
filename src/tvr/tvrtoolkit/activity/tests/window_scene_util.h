// Scenes shown by a window, for the window tests: a document of one view
// of a scene, a model under its root, GPUs with one recorded segment, a
// small memory window that shows one; and
// the export tests' document: one model with one GPU, an unlit square
// tri-strip of side 2 x kSquareHalf at the centre and a polyline above it,
// on a solid blue background, with a count of the pixels of one colour in
// an image.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace scene_util {

// A new document of one view of an empty scene, shown by the window, which
// holds the document; its objects belong to the library. Each output may be
// null; ref is the view's place in the document.
inline void show_new_scene(TvrWindow* w, TvrDocument** doc_out, TvrView** view_out,
                           TvrScene** scene_out, TvrViewref** ref_out = nullptr) {
  TvrDocument* doc = nullptr;
  TvrView* view = nullptr;
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrDocumentCreate(u"sheet", &doc), TVR_OK);
  ASSERT_EQ(TvrViewCreate(u"front", &view), TVR_OK);
  ASSERT_EQ(TvrSceneCreate(u"scene", &scene), TVR_OK);
  ASSERT_EQ(TvrViewSetScene(view, scene), TVR_OK);
  ASSERT_EQ(TvrDocumentAddView(doc, view, ref_out), TVR_OK);
  ASSERT_EQ(TvrWindowSetDocument(w, doc), TVR_OK);
  if (doc_out) *doc_out = doc;
  if (view_out) *view_out = view;
  if (scene_out) *scene_out = scene;
}

// The scene's root node and a new model "part" with its scheme, for nodes
// to show. part_out may be null.
inline void new_part(TvrScene* scene, TvrNode** root, TvrMdlscheme** scheme,
                     TvrModel** part_out = nullptr) {
  ASSERT_EQ(TvrSceneGetRootNode(scene, root), TVR_OK);
  TvrModel* part = nullptr;
  ASSERT_EQ(TvrModelCreate(u"part", &part), TVR_OK);
  ASSERT_EQ(TvrModelFindMdlscheme(part, nullptr, scheme), TVR_OK);
  if (part_out) *part_out = part;
}

// A GPU of the scheme whose one segment (id 1) `fn` records, handed `user`;
// null if it could not be made. seg_out may be null.
inline TvrGPU* add_recorded_gpu(TvrMdlscheme* scheme, int32_t kind, int32_t occlude, int32_t id,
                                TvrSegmentRecordFn fn, void* user,
                                TvrSegment** seg_out = nullptr) {
  TvrGPU* gpu = nullptr;
  TvrSegment* seg = nullptr;
  EXPECT_EQ(TvrGCCreateGPU(scheme, kind, occlude, id, &gpu), TVR_OK);
  EXPECT_EQ(TvrGPUCreateSegment(gpu, 1, &seg), TVR_OK);
  EXPECT_EQ(TvrSegmentRecordPrimdata(seg, 16.0, fn, user), TVR_OK);
  if (seg_out) *seg_out = seg;
  return gpu;
}

// One strip of four vertices facing the viewer: a square of side 2 x half
// centred on (dx, 0). 0 when recorded, as a record function returns.
inline int record_strip_square(TvrPrimdataGroup* g, double dx, double half) {
  const double v[24] = {dx - half, -half, 0, 0, 0, 1, dx - half, half, 0, 0, 0, 1,
                        dx + half, -half, 0, 0, 0, 1, dx + half, half, 0, 0, 0, 1};
  const double* vertices[1] = {v};
  const int32_t counts[1] = {4};
  return TvrRDStripTriangles(g, 0, 1, counts, vertices, nullptr, nullptr, nullptr) == TVR_OK ? 0
                                                                                            : 1;
}

// A started library, a screen of 1300 x 1000 pixels and a memory window of
// 2.0 x 1.5 units showing a new scene, for nodes under its root.
class SceneWindowTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(TvrMemWindowCreate(&w_, 2.0, 1.5, 0), TVR_OK);
    ASSERT_NO_FATAL_FAILURE(show_new_scene(w_, nullptr, nullptr, &scene_));
  }
  void TearDown() override {
    LibraryTest::TearDown();
    itvrSetScreenSize(TVR_SCREEN_DEFAULT_WIDTH, TVR_SCREEN_DEFAULT_HEIGHT);
  }

  TvrWindow* w_ = nullptr;
  TvrScene* scene_ = nullptr;
};

// A started library, a screen of 1300 x 1000 pixels (13 x 10 units) and a
// memory window of 1.0 x 0.8 units (100 x 80 pixels) on the null device;
// show_scene gives it a document with one view.
class MemWindowTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(TvrMemWindowCreate(&w_, 1.0, 0.8, 0), TVR_OK);
    pad_ = w_->current;
    ASSERT_NE(pad_, nullptr);
  }
  void TearDown() override {
    if (w_) TvrWindowDelete(w_);
    itvrSetScreenSize(TVR_SCREEN_DEFAULT_WIDTH, TVR_SCREEN_DEFAULT_HEIGHT);
    LibraryTest::TearDown();
  }
  // The window shows a new scene; its activity draws that view.
  void show_scene() {
    ASSERT_NO_FATAL_FAILURE(show_new_scene(w_, &doc_, &view_, &scene_, &ref_));
    pad_->view_ref = ref_;
  }
  TvrSpaceFrame* top() const { return w_->current_frame; }

  TvrWindow* w_ = nullptr;
  TvrPad* pad_ = nullptr;
  TvrDocument* doc_ = nullptr;
  TvrView* view_ = nullptr;
  TvrScene* scene_ = nullptr;
  TvrViewref* ref_ = nullptr;
};

// 12 doubles, row after row, of a rotation about z by a and a translation.
inline void placement(double a, double tx, double ty, double tz, double* out) {
  const double m[12] = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1,
                        tx, ty, tz};
  std::memcpy(out, m, sizeof m);
}

constexpr double kSquareHalf = 0.1;  // window units
// The background; the square is unlit (black), the polyline white.
constexpr uint32_t kBlue = 0x0000FF, kBlack = 0, kWhite = 0xFFFFFF;

inline int record_square(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  const double line[9] = {-0.3, 0.4, 0, 0, 0.5, 0, 0.3, 0.4, 0};
  if (TvrRDCreatePolyline(g, 3, line) != TVR_OK) return 1;
  return record_strip_square(g, 0.0, kSquareHalf);
}

// Gives the window the document; its objects belong to the library. The
// model's scheme for further GPUs.
inline void show_square(TvrWindow* w, TvrMdlscheme** scheme_out = nullptr) {
  TvrScene* scene = nullptr;
  ASSERT_NO_FATAL_FAILURE(show_new_scene(w, nullptr, nullptr, &scene));
  TvrNode* root = nullptr;
  TvrMdlscheme* scheme = nullptr;
  ASSERT_NO_FATAL_FAILURE(new_part(scene, &root, &scheme));
  TvrNode* node = nullptr;
  ASSERT_EQ(TvrNodeCreateChild(root, nullptr, nullptr, scheme, &node), TVR_OK);
  ASSERT_NE(add_recorded_gpu(scheme, 0, 0, 1, record_square, nullptr), nullptr);
  if (scheme_out) *scheme_out = scheme;
  ASSERT_EQ(TvrWindowSetBackgroundType(w, 0), TVR_OK);
  ASSERT_EQ(TvrWindowSetBackgroundColor(w, 0.0, 0.0, 1.0), TVR_OK);
}

// Pixels of one colour, and where their middle lies (row 0 the bottom).
struct Coverage {
  int64_t count = 0;
  double cx = 0, cy = 0;
};
inline Coverage pixels_of(const TvrImage* image, uint32_t colour) {
  Coverage c;
  for (int32_t y = 0; y < image->height; y++)
    for (int32_t x = 0; x < image->width; x++) {
      if ((image->image[int64_t{y} * image->width + x] & 0xFFFFFF) != colour) continue;
      c.count++;
      c.cx += x;
      c.cy += y;
    }
  if (c.count) {
    c.cx /= c.count;
    c.cy /= c.count;
  }
  return c;
}

// An image of the window at `factor` pixels a unit: blue around, the black
// square of its size at the middle, the white polyline above.
inline void expect_square_image(const TvrImage* image, double factor) {
  const double side = 2 * kSquareHalf * factor;
  Coverage square = pixels_of(image, kBlack);
  EXPECT_GT(square.count, 0.8 * side * side);
  EXPECT_LT(square.count, (side + 3) * (side + 3));
  EXPECT_NEAR(square.cx, (image->width - 1) / 2.0, 1.0);
  EXPECT_NEAR(square.cy, (image->height - 1) / 2.0, 1.0);
  Coverage line = pixels_of(image, kWhite);
  EXPECT_GT(line.count, 0.5 * factor);
  EXPECT_GT(line.cy, image->height / 2.0 + 0.35 * factor);
  EXPECT_EQ(square.count + line.count + pixels_of(image, kBlue).count,
            int64_t{image->width} * image->height);
}

}  // namespace scene_util
