// Picking through whole visits: a memory window showing a document whose
// scene node shows a part, the part's GPUs holding recorded primitives.
#include <gtest/gtest.h>

#include <vector>

#include "tvr/tvrtoolkit/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/tvr_document.h"
#include "tvr/tvrtoolkit/tvr_gpu.h"
#include "tvr/tvrtoolkit/tvr_model.h"
#include "tvr/tvrtoolkit/tvr_node.h"
#include "tvr/tvrtoolkit/tvr_prim.h"
#include "tvr/tvrtoolkit/tvr_scene.h"
#include "tvr/tvrtoolkit/tvr_screen.h"
#include "tvr/tvrtoolkit/tvr_segment.h"
#include "tvr/tvrtoolkit/tvr_select.h"
#include "tvr/tvrtoolkit/tvr_view.h"
#include "tvr/tvrtoolkit/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/tvr_window.h"
#include "tvr/tvrtoolkit/tvr_winselect.h"

namespace {

// A square of two triangles facing the viewer, centred on (dx, 0).
int record_square(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  const double dx = *static_cast<double*>(user);
  const double v[24] = {dx - 0.1, -0.1, 0, 0, 0, 1, dx - 0.1, 0.1, 0, 0, 0, 1,
                        dx + 0.1, -0.1, 0, 0, 0, 1, dx + 0.1, 0.1, 0, 0, 0, 1};
  const double* vertices[1] = {v};
  const int32_t counts[1] = {4};
  return TvrRDStripTriangles(g, 0, 1, counts, vertices, nullptr, nullptr, nullptr) == TVR_OK ? 0
                                                                                            : 1;
}
// Two identified primitives: a vertical line at dx (id 7), a point above it (id 8).
int record_line_point(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  const double dx = *static_cast<double*>(user);
  const double a[3] = {dx, -0.2, 0}, b[3] = {dx, 0.2, 0};
  if (TvrRDSetPrimId(g, 7) != TVR_OK || TvrRDCreateLine(g, a, b) != TVR_OK) return 1;
  const double p[3] = {dx, 0.4, 0};
  return TvrRDSetPrimId(g, 8) == TVR_OK && TvrRDCreateMultiPoint(g, 1, p) == TVR_OK ? 0 : 1;
}

class Picking : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(TvrMemWindowCreate(&w_, 2.0, 1.5, 0), TVR_OK);
    TvrDocument* doc = nullptr;
    TvrView* view = nullptr;
    TvrScene* scene = nullptr;
    ASSERT_EQ(TvrDocumentCreate(u"sheet", &doc), TVR_OK);
    ASSERT_EQ(TvrViewCreate(u"front", &view), TVR_OK);
    ASSERT_EQ(TvrSceneCreate(u"scene", &scene), TVR_OK);
    ASSERT_EQ(TvrViewSetScene(view, scene), TVR_OK);
    ASSERT_EQ(TvrDocumentAddView(doc, view, nullptr), TVR_OK);
    w_->document = doc;
    tvrHeader(doc)->ref_count += 1;
    TvrNode* root = nullptr;
    ASSERT_EQ(TvrSceneGetRootNode(scene, &root), TVR_OK);
    ASSERT_EQ(TvrModelCreate(u"part", &part_), TVR_OK);
    ASSERT_EQ(TvrModelFindMdlscheme(part_, nullptr, &scheme_), TVR_OK);
    ASSERT_EQ(TvrNodeCreateChild(root, nullptr, nullptr, scheme_, &node_), TVR_OK);
    square_ = add_gpu(1, record_square, -0.5, &square_seg_);
    line_ = add_gpu(2, record_line_point, 0.5, &line_seg_);
  }
  void TearDown() override {
    clear();
    LibraryTest::TearDown();
  }

  TvrGPU* add_gpu(int32_t id, TvrSegmentRecordFn fn, double dx, TvrSegment** seg) {
    TvrGPU* gpu = nullptr;
    EXPECT_EQ(TvrGCCreateGPU(scheme_, 0, 0, id, &gpu), TVR_OK);
    EXPECT_EQ(TvrGPUCreateSegment(gpu, 1, seg), TVR_OK);
    EXPECT_EQ(TvrSegmentRecordPrimdata(*seg, 16.0, fn, &dx), TVR_OK);
    return gpu;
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

  TvrWindow* w_ = nullptr;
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
