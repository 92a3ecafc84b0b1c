// Tri-strip sets in frames of the small scene: render styles over the view
// pass's sub-passes with hidden and visible edges in the face-value
// colours, and transparent strips deferred and drawn back to front.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tvr/tvrtoolkit/frames/tests/scene_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/draw/tvr_stripset.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

using scene_test::SceneTest;

// What the device saw of each strip set or edge batch.
struct Drawn {
  std::string op;
  int32_t sub_pass;
  int32_t face_mode;
  bool lit;
  bool pulled;      // depth pulled forward
  bool deferred;    // drawn from the deferred list
  int32_t pass_kind;
  uint32_t color;   // edges: 0x00RRGGBB
  int32_t strips;
  float z;          // first vertex
  uint32_t flags;   // strips: the attribute flags handed over
  uint32_t front_surface_color;
};
std::vector<Drawn>* g_drawn = nullptr;

Drawn seen(TvrPad* pad, const char* op) {
  const TvrRenderState* rs = pad->current_block;
  Drawn d{};
  d.op = op;
  d.sub_pass = rs->sub_pass;
  d.face_mode = rs->lit_sides;
  d.lit = (rs->device_change_bits & 0x1) != 0;
  d.pulled = (rs->device_change_bits & 0x10) != 0;
  d.deferred = (rs->transparency_flags & 0x1) != 0;
  d.pass_kind = rs->pass_kind;
  return d;
}
TvrStatus rec_strips(TvrPad* pad, const TvrTriStripSet* set, const TvrStripAttributes* sa,
                     uint32_t) {
  Drawn d = seen(pad, "strips");
  d.strips = set->n_strips;
  const float* v = (sa->flags & TVR_ATT_POSITIONS) ? sa->positions : sa->interleaved;
  d.z = v ? v[2] : NAN;
  d.flags = sa->flags;
  d.front_surface_color = sa->front_surface_color;
  g_drawn->push_back(d);
  return TVR_OK;
}
TvrStatus rec_edges(TvrPad* pad, intptr_t, const float* rgb, int32_t, const float*, int16_t,
                    const uint32_t*) {
  Drawn d = seen(pad, "edges");
  d.color = static_cast<uint32_t>(std::lround(rgb[0] * 255)) << 16 |
            static_cast<uint32_t>(std::lround(rgb[1] * 255)) << 8 |
            static_cast<uint32_t>(std::lround(rgb[2] * 255));
  g_drawn->push_back(d);
  return TVR_OK;
}

// One strip of four vertices with the edges (v0 v1) of type 1, (v2 v1)
// type 2, (v2 v0) type 3, (v3 v2) and (v3 v1) type 1 (the recording call's
// codes -2, -3 and -1; others are type 1).
int record_edged(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  const double v[24] = {0.3, -0.1, 0, 0, 0, 1, 0.3, 0.1, 0, 0, 0, 1,
                        0.5, -0.1, 0, 0, 0, 1, 0.5, 0.1, 0, 0, 0, 1};
  const double* vertices[1] = {v};
  const int32_t edges[5] = {-2, -3, -1, -2, 0};
  const int32_t* edge_arrays[1] = {edges};
  const int32_t counts[1] = {4};
  return TvrRDStripTriangles(g, 0, 1, counts, vertices, edge_arrays, nullptr, nullptr) == TVR_OK
             ? 0
             : 1;
}

// Two sets of two strips each; the strips of set A at z 0.1 and 0.3, of
// set B at 0.2 and 0.4.
int record_layers(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  for (double z0 : {0.1, 0.2}) {
    double s[2][24];
    for (int k = 0; k < 2; ++k) {
      const double z = z0 + 0.2 * k;
      const double v[24] = {-0.1, -0.1, z, 0, 0, 1, -0.1, 0.1, z, 0, 0, 1,
                            0.1,  -0.1, z, 0, 0, 1, 0.1,  0.1, z, 0, 0, 1};
      std::copy(v, v + 24, s[k]);
    }
    const double* vertices[2] = {s[0], s[1]};
    const int32_t counts[2] = {4, 4};
    if (TvrRDStripTriangles(g, 0, 2, counts, vertices, nullptr, nullptr, nullptr) != TVR_OK)
      return 1;
  }
  return 0;
}

// In a red line colour: a lit strip at z 0.2 and an unlit one (positions
// only, no colours) at z 0.4.
int record_lit_and_unlit(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  if (TvrRDSetColor(g, 1.0, 0.0, 0.0) != TVR_OK) return 1;
  const double lit[24] = {0.3, -0.1, 0.2, 0, 0, 1, 0.3, 0.1, 0.2, 0, 0, 1,
                          0.5, -0.1, 0.2, 0, 0, 1, 0.5, 0.1, 0.2, 0, 0, 1};
  const double* vertices[1] = {lit};
  const int32_t counts[1] = {4};
  if (TvrRDStripTriangles(g, 0, 1, counts, vertices, nullptr, nullptr, nullptr) != TVR_OK) return 1;
  double unlit[12] = {0.3, -0.1, 0.4, 0.3, 0.1, 0.4, 0.5, -0.1, 0.4, 0.5, 0.1, 0.4};
  double* items[1] = {unlit};
  TvrPrimAttrArray d{};
  d.directives = TVR_DIR_BACK_AS_FRONT;
  d.flags = TVR_ATT_POSITIONS;
  d.positions = items;
  return TvrRDCreateTriStripSetWithAtt(g, 0, -1, 1, counts, &d) == TVR_OK ? 0 : 1;
}

class StripSets : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    g_drawn = &drawn_;
    int32_t count = 0;
    TvrArray refs = nullptr;
    ASSERT_EQ(TvrDocumentGetViewrefs(static_cast<TvrDocument*>(w_->document), &count, &refs),
              TVR_OK);
    ASSERT_EQ(count, 1);
    view_ = static_cast<TvrViewref*>(refs[0])->view;
    TvrArrayFree(&refs);
  }
  void TearDown() override {
    g_drawn = nullptr;
    SceneTest::TearDown();
  }
  std::vector<Drawn> frame() {
    drawn_.clear();
    EXPECT_EQ(TvrWindowStartFrame(w_), TVR_OK);
    record_on(w_->current);
    w_->current->ops.draw_polygon = rec_strips;
    w_->current->ops.draw_colored_segments = rec_edges;
    EXPECT_EQ(TvrWindowDraw(w_), TVR_OK);
    EXPECT_EQ(TvrWindowEndFrame(w_), TVR_OK);
    return drawn_;
  }
  TvrView* view_ = nullptr;
  std::vector<Drawn> drawn_;
};

TEST_F(StripSets, RenderStylesDrawSurfacesAndEdgesByStylePass) {
  TvrSegment* seg = nullptr;
  add_gpu(3, record_edged, 0, &seg);
  // Visible edges (first values): type 1 blue, type 2 green, type 3 none;
  // hidden edges (second values): type 1 dark blue only.
  ASSERT_EQ(TvrPCSetFaceValue(view_, 0x7f0000ff, 0x1000000, 1, 1), TVR_OK);
  ASSERT_EQ(TvrPCSetFaceValue(view_, 0x7f00ff00, 0x2000000, 1, 1), TVR_OK);
  ASSERT_EQ(TvrPCSetFaceValue(view_, -1, 0x3000000, 1, 1), TVR_OK);
  ASSERT_EQ(TvrPCSetFaceValue2(view_, 0x7f000066, 0x1000000, 1, 1), TVR_OK);
  struct Expect {
    int32_t sub_pass;
    const char* op;
    uint32_t color;
    bool pulled;
  };
  struct Case {
    int32_t style;
    std::vector<Expect> calls;  // of the edged set and the square, in order
  };
  const Case kCases[] = {
      {1, {{0, "strips", 0, false}, {0, "strips", 0, false},
           {0, "edges", 0x0000ff, false}, {0, "edges", 0x00ff00, false}}},
      // No hidden lines: depth in sub-pass 1, visible edges in sub-pass 2.
      {2, {{1, "strips", 0, false}, {1, "strips", 0, false},
           {2, "edges", 0x0000ff, false}, {2, "edges", 0x00ff00, false}}},
      // Hidden lines dim in sub-pass 0, depth in 1, visible edges pulled
      // forward in 2.
      {3, {{0, "edges", 0x000066, false}, {1, "strips", 0, false}, {1, "strips", 0, false},
           {2, "edges", 0x0000ff, true}, {2, "edges", 0x00ff00, true}}},
      {4, {{0, "edges", 0x0000ff, false}, {0, "edges", 0x00ff00, false}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.style);
    ASSERT_EQ(TvrPCSetRenderStyle(view_, c.style, 1, 1), TVR_OK);
    const std::vector<Drawn> got = frame();
    ASSERT_EQ(got.size(), c.calls.size());
    // The square and the edged set may come in either order within a sub-pass.
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].sub_pass, c.calls[i].sub_pass);
      EXPECT_EQ(got[i].op, c.calls[i].op);
      if (got[i].op == "edges") {
        EXPECT_EQ(got[i].color, c.calls[i].color);
        EXPECT_EQ(got[i].pulled, c.calls[i].pulled);
        EXPECT_FALSE(got[i].lit);
      }
      if (got[i].op == "strips" && got[i].sub_pass == 1) {
        EXPECT_FALSE(got[i].lit);
      }
    }
  }
}

TEST_F(StripSets, FaceValuesSetWithoutPushingColourTheEdges) {
  TvrSegment* seg = nullptr;
  add_gpu(3, record_edged, 0, &seg);
  // As the viewer's render styles set them: neither used nor pushed.
  ASSERT_EQ(TvrPCSetFaceValue(view_, 0x7f00ff00, 0x1000000, 0, 0), TVR_OK);
  ASSERT_EQ(TvrPCSetFaceValue2(view_, 0x7f006600, 0x1000000, 0, 0), TVR_OK);
  struct Case {
    int32_t style;
    std::vector<uint32_t> colors;  // of the edges, in order
  };
  const Case kCases[] = {{1, {0x00ff00}}, {3, {0x006600, 0x00ff00}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.style);
    ASSERT_EQ(TvrPCSetRenderStyle(view_, c.style, 0, 3), TVR_OK);
    std::vector<uint32_t> colors;
    for (const Drawn& d : frame())
      if (d.op == "edges") colors.push_back(d.color);
    EXPECT_EQ(colors, c.colors);
  }
}

TEST_F(StripSets, LitSidesKeepTheirMaterialAndUnlitOnesTakeTheLineColour) {
  TvrSegment* seg = nullptr;
  add_gpu(3, record_lit_and_unlit, 0, &seg);
  const std::vector<Drawn> got = frame();
  int lit = 0, unlit = 0;
  for (const Drawn& d : got) {
    if (d.op != "strips") continue;
    SCOPED_TRACE(d.z);
    if (d.z > 0.3f) {
      // No colours of its own: drawn unlit in the line colour.
      ++unlit;
      EXPECT_FALSE(d.lit);
      EXPECT_TRUE(d.flags & TVR_ATT_FRONT_SURFACE_COLOR);
      EXPECT_EQ(d.front_surface_color & 0xFFFFFFu, 0xFF0000u);
    } else {
      // The lit square and strip: the material colours them, so no set
      // colour may stand in for it.
      ++lit;
      EXPECT_TRUE(d.lit);
      EXPECT_EQ(d.flags & (TVR_ATT_FRONT_SURFACE_COLOR | TVR_ATT_BACK_SURFACE_COLOR), 0u);
    }
  }
  EXPECT_EQ(unlit, 1);
  EXPECT_EQ(lit, 2);
}

TEST_F(StripSets, TransparentStripsAreDeferredAndDrawnBackToFront) {
  TvrSegment* seg = nullptr;
  add_gpu(3, record_layers, 0, &seg);
  TvrAppearance* ap = nullptr;
  TvrSurfprop* sp = nullptr;
  ASSERT_EQ(TvrAppearanceCreate(u"glass", &ap), TVR_OK);
  ASSERT_EQ(TvrAppearanceSetTransparency(ap, 0.5), TVR_OK);
  ASSERT_EQ(TvrSurfpropCreate(&sp), TVR_OK);
  ASSERT_EQ(TvrSurfpropSetAppearance(sp, ap), TVR_OK);

  // Opaque, or transparent without alpha blending: drawn at once.
  std::vector<Drawn> got = frame();
  for (const Drawn& d : got) EXPECT_FALSE(d.deferred);
  ASSERT_EQ(TvrPCSetSurfprop(view_, 0, sp, 1, 1), TVR_OK);
  got = frame();
  for (const Drawn& d : got) EXPECT_FALSE(d.deferred);

  ASSERT_EQ(TvrWindowSetTransparencyMode(w_, 1), TVR_OK);
  got = frame();
  std::vector<Drawn> deferred;
  for (const Drawn& d : got) {
    if (!d.deferred) continue;
    EXPECT_EQ(d.strips, 1);
    EXPECT_EQ(d.pass_kind, 2048);
    deferred.push_back(d);
  }
  // Nothing of a transparent set reaches the device at once.
  EXPECT_EQ(deferred.size(), got.size());
  // Every strip of the one-sided sets twice, back faces then front faces,
  // in one pass: the square's one strip and the four layered ones.
  ASSERT_EQ(deferred.size(), 10u);
  std::vector<float> order;
  for (size_t i = 0; i < deferred.size(); i += 2) {
    EXPECT_EQ(deferred[i].face_mode, 2);
    EXPECT_EQ(deferred[i + 1].face_mode, 1);
    EXPECT_EQ(deferred[i].z, deferred[i + 1].z);
    order.push_back(deferred[i].z);
  }
  // The layered strips of both sets interleave in depth order.
  std::vector<float> layers;
  for (float z : order)
    if (z > 0.05f) layers.push_back(z);
  ASSERT_EQ(layers.size(), 4u);
  const bool rising = layers[0] < layers[1];
  for (size_t i = 1; i < layers.size(); ++i) EXPECT_EQ(layers[i - 1] < layers[i], rising);
  EXPECT_NEAR(std::fabs(layers[1] - layers[0]), 0.1f, 1e-6);

  ASSERT_EQ(TvrPCClearSurfprop(view_, 0), TVR_OK);
  TvrSurfpropDelete(sp);
  TvrAppearanceDelete(ap);
}

}  // namespace
