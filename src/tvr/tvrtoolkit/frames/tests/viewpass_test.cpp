// View passes of frames on the small scene of scene_test_util.h with a
// render room: mirror and projected-shadow passes put everything back,
// also when the drawing fails in the middle, and a stereo pair is drawn
// once per eye.
#include <gtest/gtest.h>

#include <vector>

#include "tvr/tvrtoolkit/frames/tests/scene_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/frames/tvr_gpudraw.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/frames/tvr_renderroom.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/frames/tvr_traverse.h"

namespace {

// What the scene drawing saw, node by node.
struct Seen {
  int32_t pass_kind;
  double scene_xx;  // the scene record's first matrix element (a mirror in x turns it)
  void* surfprop;  // the view's own front surface property
  int32_t eye;
  void* camera;
};
struct Log {
  std::vector<Seen> seen;
  int32_t fail_kind = 0;  // the pass kind in which the drawing fails
  TvrView* view = nullptr;
  std::vector<std::pair<std::string, int32_t>> device;
};
Log* g_log = nullptr;

TvrStatus seen_node(TvrPad* pad, TvrNode* node) {
  // Each node's contents come twice: its level-of-detail GPUs, then the rest.
  if (pad->window->frame.gpu_kind_filter != 0) return itvrNodeRenderContents(pad, node);
  void* sp = nullptr;
  int32_t use = 0, push = 0;
  if (TvrPCGetSurfprop(g_log->view, 0, &sp, &use, &push) != TVR_OK) sp = nullptr;
  const int32_t kind = pad->current_block->pass_kind;
  g_log->seen.push_back({kind, pad->spaces[TVR_KIND_SCENE].matrix.matrix[0][0], sp,
                         pad->window->stereo_eye, pad->window->camera});
  if (g_log->fail_kind == kind) return TVR_FAILED;
  return itvrNodeRenderContents(pad, node);
}

void note(const char* op, int32_t value) { g_log->device.push_back({op, value}); }
TvrStatus rec_stencil_test(TvrPad*, int16_t on) { note("stencil test", on); return TVR_OK; }
TvrStatus rec_stencil_mode(TvrPad*, int32_t mode) { note("stencil mode", mode); return TVR_OK; }
TvrStatus rec_clear_stencil(TvrPad*) { note("clear stencil", 0); return TVR_OK; }
TvrStatus rec_compare(TvrPad*, int16_t le) { note("depth compare", le); return TVR_OK; }
TvrStatus rec_color_mask(TvrPad*, int16_t off) { note("colour mask off", off); return TVR_OK; }
TvrStatus rec_front_face(TvrPad*) { note("front face", 0); return TVR_OK; }

TvrStatus mirror_any(TvrPad*, TvrView*, TvrGPU*, int32_t) { return TVR_OK; }
TvrStatus faces_any(TvrPad*, TvrView*, int32_t) { return TVR_OK; }
TvrLight* g_light = nullptr;
int32_t one_light(TvrPad*, TvrView*, int32_t, void** out, int32_t) {
  out[0] = g_light;
  return 1;
}

int record_wall(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  const double a[3] = {0, -0.5, 0}, b[3] = {0, 0.5, 0};
  return TvrRDCreateLine(g, a, b) == TVR_OK ? 0 : 1;
}

class ViewPasses : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    auto* doc = static_cast<TvrDocument*>(w_->document);
    view_ = static_cast<TvrViewref*>(doc->viewrefs.array[0])->view;
    log_.view = view_;
    g_log = &log_;
    // A room of walls 0 and 2, each a segment of the wall GPU; the square
    // mirror image in wall 2 (x = 0) lies in the window.
    TvrRenderRoom* room = view_->room;
    ASSERT_NE(room, nullptr);
    room->wall_mask = 0x5;
    room->selected_wall = 2;
    const double box[6] = {0.0, -2, -2, 2, 2, 2};
    ASSERT_EQ(TvrRenderRoomSetBox(room, box), TVR_OK);
    ASSERT_EQ(TvrGCCreateGPU(room, 1, 0, 50, &walls_), TVR_OK);
    for (int32_t wall : {0, 2}) {
      TvrSegment* seg = nullptr;
      ASSERT_EQ(TvrGPUCreateSegment(walls_, wall, &seg), TVR_OK);
      ASSERT_EQ(TvrSegmentRecordPrimdata(seg, 16.0, record_wall, nullptr), TVR_OK);
    }
    // A spot light: its position gives the shadow's direction.
    const double at[3] = {1, 5, 5}, target[3] = {0, 0, 0};
    ASSERT_EQ(TvrSpotLightCreate(view_->studio, u"lamp", at, target, 0.5, &g_light), TVR_OK);
    const TvrRoomLightHooks lights{mirror_any, faces_any, one_light};
    itvrRenderRoomSetLightHooks(&lights);
    const TvrGpuDrawHooks hooks{itvrContainerRenderGPUs, seen_node};
    itvrTraverseSetGpuHooks(&hooks);
  }
  void TearDown() override {
    itvrGpuDrawInstall();  // what start-up installed
    // Library shutdown leaves a render room's GPUs (and their memory pages).
    if (walls_) {
      EXPECT_EQ(TvrGPUDelete(walls_), TVR_OK);
    }
    g_log = nullptr;
    g_light = nullptr;
    SceneTest::TearDown();
  }

  // One frame with the device's state entries recorded.
  TvrStatus frame(int32_t stencil_bits) {
    log_.seen.clear();
    log_.device.clear();
    EXPECT_EQ(TvrWindowStartFrame(w_), TVR_OK);
    TvrPad* pad = w_->current;
    record_on(pad);
    pad->fb.stencil_bits = stencil_bits;
    pad->ops.set_stencil_test = rec_stencil_test;
    pad->ops.set_stencil_mode = rec_stencil_mode;
    pad->ops.clear_stencil = rec_clear_stencil;
    pad->ops.set_depth_compare = rec_compare;
    pad->ops.set_color_mask = rec_color_mask;
    pad->ops.set_front_face = rec_front_face;
    TvrSpaceFrame* base = w_->current_frame;
    TvrStatus rc = TvrWindowDraw(w_);
    EXPECT_EQ(w_->current_frame, base);
    EXPECT_EQ(pad->routing.gpu, nullptr);
    EXPECT_EQ(TvrWindowEndFrame(w_), TVR_OK);
    return rc;
  }
  // The last value a device entry was given, or -1.
  int32_t last(const char* op) const {
    int32_t v = -1;
    for (const auto& d : log_.device)
      if (d.first == op) v = d.second;
    return v;
  }

  TvrView* view_ = nullptr;
  TvrGPU* walls_ = nullptr;
  Log log_;
};

TEST_F(ViewPasses, PassesRunInOrderAndPutEverythingBack) {
  struct Case {
    const char* name;
    int32_t mirror, shadow, stencil_bits, fail_kind;
    std::vector<int32_t> kinds;  // pass kinds the scene drawing saw, node by node
  };
  // Two scene nodes (root and the part's node) per scene drawing.
  const Case kCases[] = {
      {"normal pass only", 0, 0, 8, 0, {1, 1}},
      {"mirror on the chosen wall, stencil", 1, 0, 8, 0, {2, 2, 1, 1}},
      {"mirror without stencil", 1, 0, 0, 0, {2, 2, 1, 1}},
      {"shadow of one light", 0, 1, 8, 0, {4, 4, 1, 1}},
      {"both", 1, 1, 0, 0, {2, 2, 4, 4, 1, 1}},
      {"failing in the mirror pass", 1, 0, 8, 2, {2}},
      {"failing in the mirror pass without stencil", 1, 0, 0, 2, {2}},
      {"failing in the shadow pass", 0, 1, 8, 4, {4}},
  };
  ASSERT_EQ(frame(8), TVR_OK);
  ASSERT_FALSE(log_.seen.empty());
  const Seen plain = log_.seen.back();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    w_->mirror_mode = c.mirror;
    w_->shadow_mode = c.shadow;
    log_.fail_kind = c.fail_kind;
    EXPECT_EQ(frame(c.stencil_bits), c.fail_kind ? TVR_FAILED : TVR_OK);
    std::vector<int32_t> kinds;
    for (const Seen& s : log_.seen) kinds.push_back(s.pass_kind);
    EXPECT_EQ(kinds, c.kinds);
    // The normal pass sees the scene where it belongs and the view's own
    // surface property, whatever came before.
    for (const Seen& s : log_.seen) {
      if (s.pass_kind == 1) {
        EXPECT_DOUBLE_EQ(s.scene_xx, plain.scene_xx);
        EXPECT_EQ(s.surfprop, plain.surfprop);
      }
      if (s.pass_kind == 2) {
        EXPECT_DOUBLE_EQ(s.scene_xx, -plain.scene_xx);
      }
      if (s.pass_kind == 4) {
        EXPECT_NE(s.surfprop, plain.surfprop);
      }
    }
    void* sp = nullptr;
    int32_t use = 0, push = 0;
    if (TvrPCGetSurfprop(view_, 0, &sp, &use, &push) != TVR_OK) sp = nullptr;
    EXPECT_EQ(sp, plain.surfprop);
    // Stencil test off and depth compare back to less-or-equal at the end.
    if (c.stencil_bits && (c.mirror || c.shadow)) {
      EXPECT_EQ(last("stencil test"), 0);
    }
    if (!c.stencil_bits && c.mirror) {
      EXPECT_EQ(last("depth compare"), 1);
    }
    EXPECT_NE(last("colour mask off"), 1);
  }
  log_.fail_kind = 0;
}

TEST_F(ViewPasses, ShadowAlongTheWallDrawsNothing) {
  struct Case {
    const char* name;
    bool point;  // a point light (kind index 2: the shadow follows its direction, which is zero)
    double at[3];
  };
  const Case kCases[] = {
      {"a point light", true, {1, 5, 5}},
      {"a spot light in the wall's plane", false, {0, 5, 5}},
  };
  w_->shadow_mode = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const double target[3] = {0, 0, 0};
    TvrLight* light = nullptr;
    if (c.point)
      ASSERT_EQ(TvrPointLightCreate(view_->studio, u"bulb", c.at, &light), TVR_OK);
    else
      ASSERT_EQ(TvrSpotLightCreate(view_->studio, u"bulb", c.at, target, 0.5, &light), TVR_OK);
    g_light = light;
    ASSERT_EQ(frame(8), TVR_OK);
    std::vector<int32_t> kinds;
    for (const Seen& s : log_.seen) kinds.push_back(s.pass_kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(last("stencil test"), 0);
    ASSERT_EQ(TvrLightDelete(light), TVR_OK);
  }
  w_->shadow_mode = 0;
}

TEST_F(ViewPasses, StereoPairIsDrawnOncePerEye) {
  ASSERT_EQ(TvrViewSetMode(view_, 3), TVR_OK);
  struct Case {
    const char* name;
    int16_t stereo;
    std::vector<int32_t> eyes;
  };
  const Case kCases[] = {
      {"switch off: once with the first camera", 0, {0, 0}},
      {"switch on: right eye, then left eye", 1, {1, 1, 2, 2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    w_->stereo = c.stereo;
    ASSERT_EQ(frame(0), TVR_OK);
    std::vector<int32_t> eyes;
    for (const Seen& s : log_.seen) {
      eyes.push_back(s.eye);
      EXPECT_EQ(s.camera, view_->cameras[s.eye]);
    }
    EXPECT_EQ(eyes, c.eyes);
    EXPECT_EQ(w_->stereo_eye, 0);
  }
  w_->stereo = 0;
}

// Fog of a view pass from the camera: its kind where the device offers it,
// linear otherwise, none on a device without fog; switched off after the
// pass.
struct FogCall {
  int32_t kind;
  double start, end, density;
};
std::vector<FogCall>* g_fog = nullptr;
int g_fog_off = 0;
TvrStatus rec_fog_on(TvrPad*, int32_t kind, double start, double end, double density,
                     const double*) {
  g_fog->push_back({kind, start, end, density});
  return TVR_OK;
}
TvrStatus rec_fog_off(TvrPad*) {
  ++g_fog_off;
  return TVR_OK;
}

class ViewFog : public scene_test::SceneTest {
 protected:
  std::vector<FogCall> frame(int32_t fog_mask) {
    std::vector<FogCall> calls;
    g_fog = &calls;
    g_fog_off = 0;
    EXPECT_EQ(TvrWindowStartFrame(w_), TVR_OK);
    TvrPad* pad = w_->current;
    record_on(pad);
    pad->caps.words[TVR_CAP_FOG] = fog_mask;
    pad->ops.fog_on = rec_fog_on;
    pad->ops.fog_off = rec_fog_off;
    EXPECT_EQ(TvrWindowDraw(w_), TVR_OK);
    EXPECT_EQ(pad->blocks[TVR_PAD_FRAME_BLOCK].fog_on, 0);
    EXPECT_EQ(TvrWindowEndFrame(w_), TVR_OK);
    EXPECT_EQ(g_fog_off, static_cast<int>(calls.size()));
    g_fog = nullptr;
    return calls;
  }
};

TEST_F(ViewFog, CameraFogByTheDevicesKinds) {
  auto* doc = static_cast<TvrDocument*>(w_->document);
  TvrCamera* camera = static_cast<TvrViewref*>(doc->viewrefs.array[0])->view->cameras[0];
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(frame(7).empty());  // the switch is off
  ASSERT_EQ(TvrCameraSetOption(camera, 1), TVR_OK);
  ASSERT_EQ(TvrCameraSetModeParams(camera, 2, 2.0, 8.0), TVR_OK);
  ASSERT_EQ(TvrCameraSetProjectionParams(camera, 0, 0.0, 0.0, -10.0), TVR_OK);
  EXPECT_TRUE(frame(0).empty());
  std::vector<FogCall> calls = frame(7);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, 2);
  // Half the colour at the middle of the range: density x (far x d) is
  // -2 ln 2 whatever the scale d.
  EXPECT_NEAR(calls[0].density * calls[0].end, -2 * 0.69314718, 1e-6);
  calls = frame(1);  // linear only
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, 1);
  EXPECT_NEAR(calls[0].end, 4 * calls[0].start, 1e-9);
  EXPECT_GT(calls[0].start, 0.0);
  // A camera whose near plane lies in front of it draws without fog.
  ASSERT_EQ(TvrCameraSetProjectionParams(camera, 0, 0.0, 1.0, -10.0), TVR_OK);
  EXPECT_TRUE(frame(7).empty());
}

}  // namespace
