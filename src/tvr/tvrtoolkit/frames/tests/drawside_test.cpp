// The drawing side of a window on the null device: lights handed to the
// driver's slots, wall tests, stereo settings, texture coordinates of
// primitives, node visits with transforms, texture release, and a frame's
// worth of these on one memory window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tests/window_scene_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/activity/tvr_nodevisit.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/activity/tvr_stereo.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/scene/tvr_texcoord.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/frames/tvr_viewvol.h"
#include "tvr/tvrtoolkit/frames/tvr_wall.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/frames/tvr_winlight.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

using scene_util::placement;

// What the driver's light function received.
struct LightCall {
  // op is either TVR_LIGHT_OP_DEFINE or TVR_LIGHT_OP_SWITCH in the checks below. Slot and on are
  // read for both, the kind and the vectors only for defines.
  int32_t slot, op, kind, on;
  double color[3], position[3], direction[3];
};
// Global because the driver entry has no client pointer through which a test could pass its own
// list. It outlives a single test, so it has to be cleared before each stretch of calls that is
// counted.
std::vector<LightCall> g_light_calls;
// Stands in for the driver's entry and reports success. Three doubles are read from each pointer
// on every call, switch calls included, so the caller must pass real arrays even when it only
// turns a slot off. The last argument is not recorded.
TvrStatus record_light(TvrPad*, int32_t slot, int32_t op, int32_t kind, int32_t on,
                       const double* color, const double* position, const double* direction,
                       double) {
  LightCall c{slot, op, kind, on, {}, {}, {}};
  for (int k = 0; k < 3; ++k)
    c.color[k] = color[k], c.position[k] = position[k], c.direction[k] = direction[k];
  g_light_calls.push_back(c);
  return TVR_OK;
}
// Counts rather than answers yes or no, because a slot can be defined twice in one setup: two
// ambient lights give defines(0) == 2.
int defines(int32_t slot) {
  int n = 0;
  for (const auto& c : g_light_calls) n += c.op == TVR_LIGHT_OP_DEFINE && c.slot == slot;
  return n;
}
// True if the slot was turned off at least once since the list was cleared. A later switch back on
// does not change the answer, so this says what was sent, not the slot's final state.
bool switched_off(int32_t slot) {
  for (const auto& c : g_light_calls)
    if (c.op == TVR_LIGHT_OP_SWITCH && c.slot == slot && c.on == 0) return true;
  return false;
}

// The memory window showing a document with one view; the driver's light
// function recorded.
class DrawSide : public scene_util::MemWindowTest {
 protected:
  // The recorder goes in after show_scene(), so it replaces whatever the base class and the scene
  // left in the pad's table. Clearing last gives each test an empty list, whatever an earlier test
  // recorded.
  void SetUp() override {
    MemWindowTest::SetUp();
    show_scene();
    pad_->ops.set_light = record_light;
    g_light_calls.clear();
  }
  // Creates a light under any owner the tests use: a studio, a scene or a camera. Position (0, 0,
  // 1) with the origin as target makes a directional light shine along -z. A failed create is
  // reported but not fatal, so the result can then be null.
  TvrLight* light(int32_t type, void* parent, const char16_t* name) {
    TvrLight* l = nullptr;
    const double pos[3] = {0, 0, 1}, target[3] = {0, 0, 0};
    switch (type) {
      case TVR_T_AMBIENT_LIGHT: EXPECT_EQ(TvrAmbientLightCreate(parent, name, &l), TVR_OK); break;
      case TVR_T_POINT_LIGHT: EXPECT_EQ(TvrPointLightCreate(parent, name, pos, &l), TVR_OK); break;
      default:
        EXPECT_EQ(TvrDirectionalLightCreate(parent, name, pos, target, &l), TVR_OK);
        break;
    }
    return l;
  }
};

// Slot 0 belongs to ambient light and slots 1 to 7 go to the other lights in order of creation.
// The test fills them beyond capacity, then sets up a second view to see which slots are kept,
// given back or switched off.
TEST_F(DrawSide, LightsGoToTheDriverSlotBySlot) {
  ASSERT_EQ(itvrSpaceFrameScene(pad_), TVR_OK);
  TvrStudio* studio = view_->studio;
  TvrLight* first_ambient = light(TVR_T_AMBIENT_LIGHT, studio, u"amb1");
  std::vector<TvrLight*> lamps;
  // Eight lamps for seven slots, so the last one must go without. Even indices are directional and
  // odd ones point lights, which makes slot 1 directional and slot 2 a point light.
  for (int i = 0; i < 8; ++i) {
    std::u16string name = u"lamp" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    lamps.push_back(light(i % 2 ? TVR_T_POINT_LIGHT : TVR_T_DIRECTIONAL_LIGHT, studio,
                          name.c_str()));
  }
  // Owned by the scene instead of the studio, so the setup has to collect lights from both owners.
  // Being handled after amb1, it is the one that stays in slot 0.
  TvrLight* second_ambient = light(TVR_T_AMBIENT_LIGHT, scene_, u"amb2");
  TvrLight* off = light(TVR_T_POINT_LIGHT, studio, u"off");
  ASSERT_EQ(TvrLightSetOn(off, 0), TVR_OK);
  TvrView* other = nullptr;
  ASSERT_EQ(TvrViewCreate(u"other", &other), TVR_OK);
  TvrLight* elsewhere = light(TVR_T_POINT_LIGHT, other->studio, u"elsewhere");
  // Planted by hand. Slot 5 is also what lamps[4] receives, so the check further down shows that
  // setting up one view does not touch the slot numbers stored in another view's lights.
  elsewhere->device_slot = 5;

  ASSERT_EQ(itvrWindowSetupLights(w_, view_), TVR_OK);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(lamps[i]->device_slot, i + 1) << i;
  EXPECT_EQ(lamps[7]->device_slot, -1) << "slots 1 to 7 taken";
  EXPECT_EQ(first_ambient->device_slot, 0);
  EXPECT_EQ(second_ambient->device_slot, 0) << "the later ambient replaces it";
  // Both ambient lights were sent to slot 0 one after the other; the second define overwrites the
  // first without a switch-off in between.
  EXPECT_EQ(defines(0), 2);
  EXPECT_EQ(off->device_slot, -1);
  EXPECT_EQ(elsewhere->device_slot, 5) << "another view's light keeps its slot";
  EXPECT_FALSE(switched_off(0));
  for (int s = 1; s < 8; ++s) EXPECT_EQ(defines(s), 1) << s;
  // Kinds and the on flag reach the driver; the enabled mask has each bit.
  for (const auto& c : g_light_calls) {
    // Switch calls say nothing about a light's kind, so only defines are compared.
    if (c.op != TVR_LIGHT_OP_DEFINE) continue;
    EXPECT_EQ(c.on, 1);
    // The kind is compared with the slot number itself, which works only because lamps[0] in slot
    // 1 is directional, lamps[1] in slot 2 is a point light, and the kind codes are 1 and 2.
    if (c.slot == 1 || c.slot == 2) {
      EXPECT_EQ(c.kind, c.slot) << "directional, then point";
    }
  }
  // The mask is indexed by the light's number modulo 32, not by its slot, so the two ambient
  // lights have separate bits although they share slot 0. lamps[7] is left out because it got no
  // slot.
  for (TvrLight* l : {first_ambient, second_ambient, lamps[0], lamps[6]})
    EXPECT_TRUE(w_->enabled_lights & (1u << (l->number % 32)));

  // A view without a scene: the scene-space light is skipped (keeping its
  // slot), the free slots and slot 0 are switched off.
  TvrLight* in_scene = light(TVR_T_POINT_LIGHT, other->studio, u"inscene");
  ASSERT_EQ(TvrLightSetMode(in_scene, TVR_LIGHT_SPACE_SCENE), TVR_OK);
  // Planted so that a skipped light can be told from one that was handled: a handled light without
  // a slot would read -1, as elsewhere does below.
  in_scene->device_slot = 4;
  ASSERT_EQ(TvrLightSetOn(elsewhere, 0), TVR_OK);
  g_light_calls.clear();
  ASSERT_EQ(itvrWindowSetupLights(w_, other), TVR_OK);
  EXPECT_EQ(in_scene->device_slot, 4);
  EXPECT_EQ(elsewhere->device_slot, -1);
  // All eight slots are turned off, slot 4 among them, although in_scene still has 4 stored as its
  // slot.
  for (int s = 0; s < 8; ++s) EXPECT_TRUE(switched_off(s)) << s;

  // Enabling by mask switches exactly the lights whose bit changes.
  g_light_calls.clear();
  // The number picks the mask bit, so this ties lamps[3] to bit 20. With the old mask set to 0,
  // going to 1 << 20 changes that bit alone and must cause exactly one switch call.
  lamps[3]->number = 20;
  w_->enabled_lights = 0;
  ASSERT_EQ(itvrWindowEnableLights(w_, 1u << 20), TVR_OK);
  ASSERT_EQ(g_light_calls.size(), 1u);
  EXPECT_EQ(g_light_calls[0].slot, lamps[3]->device_slot);
  EXPECT_EQ(g_light_calls[0].on, 1);
  ASSERT_EQ(itvrWindowLightsOff(w_), TVR_OK);
  // The list was not cleared after the previous step: one call from enabling lamps[3] plus eight
  // from turning the lights off.
  EXPECT_EQ(g_light_calls.size(), 9u);
}

// A light's position takes the whole matrix, while its direction takes the rotation and is brought
// back to unit length. A scale of 2 with a shift of 1 along z tells the two apart.
TEST_F(DrawSide, DirectionsLoseTheSpaceScale) {
  TvrLight* d = light(TVR_T_DIRECTIONAL_LIGHT, view_->studio, u"sun");
  TvrM4x3 m;
  tvrM4x3Identity(&m);
  for (int k = 0; k < 3; ++k) m.matrix[k][k] = 2.0;
  m.matrix[3][2] = 1.0;
  // Has to follow the edits by hand, so that what the struct derives from its entries agrees with
  // the new scale and shift.
  tvrM4x3ComputeData(&m, 1, 0.0);
  ASSERT_EQ(itvrWindowDefineLight(w_, d, &m, 3), TVR_OK);
  ASSERT_EQ(g_light_calls.size(), 1u);
  // The position (0, 0, 1) becomes 1 * 2 + 1 = 3. The direction (0, 0, -1) would be -2 after
  // scaling, returns to -1 when normalised, and ignores the shift.
  EXPECT_DOUBLE_EQ(g_light_calls[0].position[2], 3.0);
  EXPECT_DOUBLE_EQ(g_light_calls[0].direction[2], -1.0);
  // The slot passed in the call is stored in the light, which later switch calls depend on.
  EXPECT_EQ(d->device_slot, 3);
}

// Three tests on a wall are tried in turn: whether it faces the camera, whether a GPU has a
// reflecting segment for it, and whether a light reaches it. Refusals are mostly provoked by
// changing one condition of an accepted state, so the cause is plain.
TEST_F(DrawSide, WallTests) {
  TvrRenderRoom* room = view_->room;
  TvrStudio* studio = view_->studio;
  TvrCamera* cam = view_->cameras[0];
  TvrGPU* gpu = nullptr;
  ASSERT_EQ(TvrGPUCreate(0, 0, 1, &gpu), TVR_OK);
  ASSERT_EQ(TvrGCAddGPU(room, gpu), TVR_OK);
  TvrSegment* seg = nullptr;
  // The wall number doubles as the segment number. Only segment 4 exists, and it carries the
  // surfprop whose appearance holds the reflection value that itvrLightSetupGPU looks at.
  ASSERT_EQ(TvrGPUCreateSegment(gpu, 4, &seg), TVR_OK);
  TvrSurfprop* sp = nullptr;
  TvrAppearance* look = nullptr;
  ASSERT_EQ(TvrSurfpropCreate(&sp), TVR_OK);
  ASSERT_EQ(TvrAppearanceCreate(u"mirror", &look), TVR_OK);
  ASSERT_EQ(TvrSurfpropSetAppearance(sp, look), TVR_OK);
  ASSERT_EQ(itvrSegmentSetSurfprop(seg, 0, sp), TVR_OK);

  // A parallel camera at the identity looks along -z: the floor z = min
  // (wall 4) faces it, the ceiling and the side walls do not.
  struct Case {
    int32_t wall;
    TvrStatus faces;
  };
  const Case kCases[] = {{4, TVR_OK}, {5, TVR_FAILED}, {0, TVR_FAILED}, {7, TVR_FAILED}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.wall);
    EXPECT_EQ(itvrLightTransformForView(room, studio, c.wall, cam), c.faces);
  }
  // Turned half round about y, the floor is behind it.
  const double turned[12] = {-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0};
  // The rows of the matrix are the camera's axes, followed by its position. With z turned to (0,
  // 0, -1) the camera looks along +z, so walls 4 and 5 swap their results.
  ASSERT_EQ(TvrCameraSetTransform(cam, turned), TVR_OK);
  EXPECT_EQ(itvrLightTransformForView(room, studio, 4, cam), TVR_FAILED);
  EXPECT_EQ(itvrLightTransformForView(room, studio, 5, cam), TVR_OK);
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // Back to the starting view, since the checks below need wall 4 to face the camera; otherwise
  // they would be refused for the wrong reason.
  ASSERT_EQ(TvrCameraSetTransform(cam, identity), TVR_OK);

  ASSERT_EQ(TvrAppearanceSetReflection(look, 0.0), TVR_OK);
  EXPECT_EQ(itvrLightSetupGPU(room, studio, gpu, 4, cam), TVR_FAILED) << "no reflection";
  EXPECT_EQ(itvrLightSetupGPU(room, studio, gpu, 5, cam), TVR_FAILED) << "no segment 5";
  ASSERT_EQ(TvrAppearanceSetReflection(look, 0.5), TVR_OK);
  // The same arguments as the first refused call. Only the reflection went from 0 to 0.5, so that
  // value alone decides.
  EXPECT_EQ(itvrLightSetupGPU(room, studio, gpu, 4, cam), TVR_OK);

  // A point light over the floor reaches it; black, off or unflagged not.
  TvrLight* lamp = light(TVR_T_POINT_LIGHT, studio, u"lamp");
  const double above[3] = {0, 0, 0.3};
  ASSERT_EQ(TvrLightSetPosition(lamp, above), TVR_OK);
  EXPECT_EQ(itvrLightSetupSpot(room, view_, 4, lamp), TVR_FAILED) << "option not set";
  ASSERT_EQ(TvrLightSetOption(lamp, 1), TVR_OK);
  EXPECT_EQ(itvrLightSetupSpot(room, view_, 4, lamp), TVR_OK);
  ASSERT_EQ(TvrLightSetColor(lamp, 0, 0, 0), TVR_OK);
  EXPECT_EQ(itvrLightSetupSpot(room, view_, 4, lamp), TVR_FAILED);
  // White again before the lamp is turned off, so that the last refusal comes from the off state
  // and not from the black colour.
  ASSERT_EQ(TvrLightSetColor(lamp, 1, 1, 1), TVR_OK);
  ASSERT_EQ(TvrLightSetOn(lamp, 0), TVR_OK);
  EXPECT_EQ(itvrLightSetupSpot(room, view_, 4, lamp), TVR_FAILED);
  EXPECT_EQ(TvrGPUDelete(gpu), TVR_OK);
}

// With stereo off the getters still answer with defaults, but the setters refuse. Later the flag
// is set by hand to reach the range checks that lie behind that refusal.
TEST_F(DrawSide, StereoSettingsOnTheNullDevice) {
  TvrWindow* screen = nullptr;
  ASSERT_EQ(TvrWindowCreate(&screen, 77, 1.0, 1.0, 0, 0.0, 0.0), TVR_OK);
  // The outputs start at values that differ from the expected ones (7, 0 and 9), so a getter that
  // returned TVR_OK without writing anything would be caught.
  int16_t flag = 7;
  ASSERT_EQ(TvrScreenWindowStereoAvailable(screen, &flag), TVR_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(TvrScreenWindowSetColorMode(screen, 1), TVR_NOT_SUPPORTED);
  ASSERT_EQ(TvrScreenWindowGetStereo(screen, &flag), TVR_OK);
  EXPECT_EQ(flag, 0);
  double factor = 0;
  int32_t mode = 9;
  ASSERT_EQ(TvrScreenWindowGetEyeSeparation(screen, &factor), TVR_OK);
  EXPECT_EQ(factor, 1.0);
  ASSERT_EQ(TvrScreenWindowGetFocalFactor(screen, &factor), TVR_OK);
  EXPECT_EQ(factor, 1.0);
  ASSERT_EQ(TvrScreenWindowGetStereoMode(screen, &mode), TVR_OK);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(TvrScreenWindowSetStereoMode(screen, 1), TVR_NOT_SUPPORTED);
  // 2.0 is a valid factor, as the table below shows, so the refusal here comes from the missing
  // stereo and not from the value.
  EXPECT_EQ(TvrScreenWindowSetEyeSeparation(screen, 2.0), TVR_NOT_SUPPORTED);
  EXPECT_EQ(TvrScreenWindowSetFocalFactor(screen, 2.0), TVR_NOT_SUPPORTED);
  EXPECT_EQ(TvrScreenWindowGetStereo(w_, &flag), TVR_WRONG_TYPE) << "memory window";
  EXPECT_EQ(TvrScreenWindowGetStereo(screen, nullptr), TVR_NULL_OUTPUT);

  // With stereo on (as a stereo driver leaves it) the factor ranges hold.
  screen->stereo = 1;
  struct Case {
    double value;
    TvrStatus status;
  };
  // One value below the range, one inside and one above. The exact limits are not pinned down
  // here.
  const Case kCases[] = {{1e-9, TVR_INVALID}, {2.0, TVR_OK}, {1e9, TVR_INVALID}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TvrScreenWindowSetEyeSeparation(screen, c.value), c.status);
    EXPECT_EQ(TvrScreenWindowSetFocalFactor(screen, c.value), c.status);
  }
  ASSERT_EQ(TvrScreenWindowGetEyeSeparation(screen, &factor), TVR_OK);
  // The last case tried was the refused 1e9, so reading 2.0 shows that a refusal leaves the stored
  // factor as it was.
  EXPECT_EQ(factor, 2.0);
  EXPECT_EQ(TvrScreenWindowSetStereoMode(screen, 1), TVR_OK);
  TvrWindowDelete(screen);
}

// itvrTexplaceComputeUV returns 1 when the cache holds coordinates, 0 when there is nothing to
// compute, and TVR_INVALID when the strip ends do not fit the vertices.
TEST_F(DrawSide, TextureCoordinatesOfStrips) {
  TvrTexplace* p = nullptr;
  ASSERT_EQ(TvrTexplaceCreate(&p), TVR_OK);
  // Three strips over five vertices: position and normal per vertex.
  const float verts[5][6] = {{4, 11, 0, 0, 0, 1}, {2, 10, 0, 0, 0, 1}, {3, 10.5f, 0, 0, 0, 1},
                             {2, 11, 0, 0, 0, 1}, {4, 10, 0, 0, 0, 1}};
  // Running ends, not lengths: strip one covers vertices 0 to 2, strip two is empty because it
  // ends where it starts, and strip three covers vertices 3 and 4. Equal neighbours are therefore
  // allowed, descending ones are not.
  const int32_t ends[3] = {3, 3, 5};
  // Starts zeroed and is filled by the compute call. Its array must be given back with
  // itvrTexCoordCacheFree.
  TvrTexCoordCache cache{};
  // The 6 is the number of floats from one vertex to the next, normals included, and the 5 is the
  // number of vertices.
  EXPECT_EQ(itvrTexplaceComputeUV(p, &cache, 3, ends, &verts[0][0], 6, 5), 0) << "no projection";
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(TvrTexplaceSetProjection(p, TVR_TEXGEN_PLANAR, identity), TVR_OK);
  // Before the outline is computed every vertex gets (0, 0).
  ASSERT_EQ(itvrTexplaceComputeUV(p, &cache, 3, ends, &verts[0][0], 6, 5), 1);
  EXPECT_EQ(cache.uv[0], 0.0f);
  EXPECT_EQ(cache.uv[1], 0.0f);
  // u over 2..4, v over 10..11: s = 0.5.
  p->UVOutline = TvrUVOutline{2, 4, 10, 11};
  p->UVOutlineValid = 1;
  // The cache compares this number with its own stamp. Writing the outline directly does not raise
  // it, so without this line the zeros computed before would be returned again.
  p->UVRevNumber += 1;
  ASSERT_EQ(itvrTexplaceComputeUV(p, &cache, 3, ends, &verts[0][0], 6, 5), 1);
  ASSERT_EQ(cache.count, 5);
  // Both axes are divided by the larger extent, 4 - 2 = 2, which keeps the proportions. Vertex 0
  // at (4, 11) gives u = (4 - 2) / 2 = 1 and v = (11 - 10) / 2 = 0.5; vertex 2 at (3, 10.5) gives
  // 0.5 and 0.25.
  EXPECT_FLOAT_EQ(cache.uv[0], 1.0f);
  EXPECT_FLOAT_EQ(cache.uv[1], 0.5f);
  EXPECT_FLOAT_EQ(cache.uv[2], 0.0f);
  EXPECT_FLOAT_EQ(cache.uv[3], 0.0f);
  EXPECT_FLOAT_EQ(cache.uv[4], 0.5f);
  EXPECT_FLOAT_EQ(cache.uv[5], 0.25f);
  // The stamp keeps the cache until the outline changes again.
  cache.uv[0] = 9.0f;
  ASSERT_EQ(itvrTexplaceComputeUV(p, &cache, 3, ends, &verts[0][0], 6, 5), 1);
  // The planted 9 would have been overwritten with 1 by a new computation, so its survival proves
  // that the cache was reused.
  EXPECT_EQ(cache.uv[0], 9.0f);
  struct Case {
    const char* name;
    int32_t ends[3];
    int32_t vertices;
  };
  // Each row breaks one rule: 2 comes after 3, 6 exceeds the five vertices, and -1 is below zero.
  // The revision number has not moved since the last good call, so an unchanged stamp does not
  // spare the ends their check.
  const Case kBad[] = {{"descending", {3, 2, 5}, 5}, {"past the vertices", {3, 3, 6}, 5},
                       {"negative", {-1, 3, 5}, 5}};
  for (const Case& c : kBad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(itvrTexplaceComputeUV(p, &cache, 3, c.ends, &verts[0][0], 6, c.vertices),
              TVR_INVALID);
  }
  EXPECT_EQ(cache.uv[0], 9.0f) << "a refusal leaves the cache";
  itvrTexCoordCacheFree(&cache);
  EXPECT_EQ(cache.uv, nullptr);
  TvrTexplaceDelete(p);
}

// ---- Node visit ----

struct Visited {
  // Nodes in the order the callbacks saw them; comparing both lists shows the nesting of the walk.
  std::vector<TvrNode*> pre, post;
  std::vector<std::vector<double>> matrices;
  std::vector<int32_t> depths;
  // The node whose subtree pre_fn keeps out; null keeps nothing out.
  TvrNode* skip = nullptr;
};
// Records the node before it decides, so a skipped node still appears in pre while its descendants
// do not. keep is written only to refuse, which relies on the walker having set it to nonzero
// beforehand. Returning 0 lets the walk go on.
int pre_fn(TvrNode*, TvrNode* node, void* client, int32_t, TvrNodeFrame*, int16_t* keep) {
  auto* v = static_cast<Visited*>(client);
  v->pre.push_back(node);
  if (node == v->skip) *keep = 0;
  return 0;
}
// Depth starts at 1 for the children of the start node, so the valid stack frames are 0 to depth -
// 1 and the last of them is the current level. The stack is null when the walk was asked for no
// transforms.
int visit_fn(TvrNode*, TvrNode*, void* client, int32_t depth, TvrNodeFrame* stack) {
  auto* v = static_cast<Visited*>(client);
  v->depths.push_back(depth);
  if (stack) {
    std::vector<double> m(16);
    EXPECT_EQ(TvrNodeStackGetMatrix(stack, depth - 1, m.data()), TVR_OK);
    // Stored before the next call, which is handed the same buffer and is expected to fail.
    v->matrices.push_back(m);
    EXPECT_EQ(TvrNodeStackGetMatrix(stack, depth, m.data()), TVR_WRONG_TYPE) << "past the depth";
  }
  return 0;
}
int post_fn(TvrNode*, TvrNode* node, void* client, int32_t, TvrNodeFrame*) {
  static_cast<Visited*>(client)->post.push_back(node);
  return 0;
}

// The tree is root with children a and b, and a1 below a. It is small, but it makes the walk go
// down, come back up and carry on with a sibling, where a frame left on the stack would show up as
// a wrong matrix for b.
TEST_F(DrawSide, NodeVisitWithTransforms) {
  TvrNode* root = nullptr;
  TvrMdlscheme* scheme = nullptr;
  // A fatal failure inside a helper only returns from that helper; this wrapper ends the test as
  // well, before the null pointers are used.
  ASSERT_NO_FATAL_FAILURE(scene_util::new_part(scene_, &root, &scheme));
  double m[12];
  placement(0.3, 1, 0, 0, m);
  TvrNode *a = nullptr, *b = nullptr, *a1 = nullptr;
  ASSERT_EQ(TvrNodeCreateChild(root, nullptr, m, scheme, &a), TVR_OK);
  placement(-0.5, 0, 2, 0, m);
  ASSERT_EQ(TvrNodeCreateChild(a, nullptr, m, scheme, &a1), TVR_OK);
  placement(1.0, 0, 0, 3, m);
  ASSERT_EQ(TvrNodeCreateChild(root, nullptr, m, scheme, &b), TVR_OK);

  Visited v;
  ASSERT_EQ(TvrNodeVisitTransformed(root, &v, 1, w_, ref_, pre_fn, visit_fn, post_fn), TVR_OK);
  // The start node itself is not offered. Nodes are entered parent first and left child first,
  // hence a, a1, b here and a1, a, b below.
  ASSERT_EQ(v.pre, (std::vector<TvrNode*>{a, a1, b}));
  EXPECT_EQ(v.post, (std::vector<TvrNode*>{a1, a, b}));
  EXPECT_EQ(v.depths, (std::vector<int32_t>{1, 2, 1}));
  // Each level's matrix is the space transform of its node's parent: the
  // stack's top frame is the level being walked.
  const TvrNode* parents[3] = {root, a, root};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    double expected[16];
    ASSERT_EQ(TvrObjectGetSpaceTransform(const_cast<TvrNode*>(parents[i]), w_, ref_, expected),
              TVR_OK);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(v.matrices[i][k], expected[k], 1e-12) << k;
  }
  // A kept-out subtree, no transforms: no stack handed out.
  Visited plain;
  plain.skip = a;
  // With the transform flag at 0 the window and the view reference are not needed and may be null.
  // With the flag at 1 a missing reference is refused, as checked below.
  ASSERT_EQ(TvrNodeVisitTransformed(root, &plain, 0, nullptr, nullptr, pre_fn, visit_fn, post_fn),
            TVR_OK);
  EXPECT_EQ(plain.pre, (std::vector<TvrNode*>{a, b}));
  EXPECT_TRUE(plain.matrices.empty());
  // Each of the three callbacks may be left out, even all at once.
  EXPECT_EQ(TvrNodeVisitTransformed(root, &plain, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            TVR_OK);
  EXPECT_EQ(TvrNodeVisitTransformed(root, &plain, 1, w_, nullptr, pre_fn, visit_fn, post_fn),
            TVR_INVALID)
      << "transforms without a view reference";
  // The space asked for must lie above the start node. a1 is a descendant of root, so there is no
  // path from root up to it.
  EXPECT_EQ(TvrNodeVisitTransformed(root, &plain, 1, a1, ref_, pre_fn, visit_fn, post_fn),
            TVR_NO_SPACE_BELOW);
  EXPECT_EQ(TvrNodeVisit(root, nullptr, m, nullptr, nullptr, nullptr), TVR_INVALID);
}

// Deeper than the stack: every node is still offered once.
TEST_F(DrawSide, NodeVisitPastTheStackDepth) {
  TvrNode* root = nullptr;
  ASSERT_EQ(TvrSceneGetRootNode(scene_, &root), TVR_OK);
  TvrModel* model = nullptr;
  ASSERT_EQ(TvrModelCreate(u"deep", &model), TVR_OK);
  TvrMdlscheme* scheme = nullptr;
  ASSERT_EQ(TvrModelFindMdlscheme(model, nullptr, &scheme), TVR_OK);
  TvrNode* n = root;
  // n is both the parent passed in and the place for the result, so each new node hangs below the
  // previous one: a single chain of 70 levels.
  for (int i = 0; i < 70; ++i) ASSERT_EQ(TvrNodeCreateChild(n, nullptr, nullptr, scheme, &n), TVR_OK);
  Visited v;
  ASSERT_EQ(TvrNodeVisitTransformed(root, &v, 1, w_, ref_, pre_fn, visit_fn, post_fn), TVR_OK);
  // Levels 1 to 64 are offered and the lowest six are not, yet the walk returns TVR_OK, so the
  // status does not tell a caller that the tree was cut off.
  EXPECT_EQ(v.pre.size(), 64u) << "nodes below the 64th level are not entered";
  EXPECT_EQ(v.post.size(), 64u);
}

// ---- Texture release ----

std::vector<void*> g_released;
// Keeps the address only. The object may be gone by the time the list is examined, so entries can
// be compared but not followed.
int32_t record_release(tvri_window*, void* object) {
  g_released.push_back(object);
  return 0;
}

TEST_F(DrawSide, ClearingAnImageReleasesItsTexturesInEveryWindow) {
  ASSERT_NE(w_->driver_window, nullptr);
  w_->driver_window->graph_fns.release_textures = record_release;
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
  ASSERT_EQ(TvrImageSetData(image, 0, 2, 2, nullptr), TVR_OK);
  // Cleared after the image received its data, so that only releases caused by the deletion are
  // counted.
  g_released.clear();
  // The graphics type is shared state outside this window. The call returns the former value,
  // which is put back right after the deletion so that later code finds it unchanged.
  int32_t previous = tvri_set_graphics_type(TVR_GTYPE_WIN32_GDI);
  ASSERT_EQ(TvrImageDelete(image), TVR_OK);
  tvri_set_graphics_type(previous);
  ASSERT_EQ(g_released.size(), 1u);
  // Only the address is compared, as the image no longer exists here.
  EXPECT_EQ(g_released[0], image);
}

// ---- One memory window on the null device ----

int g_replayed = 0;
int on_mouse(TvrWindow*, const double*, uint32_t, int32_t, TvrCallback*) {
  ++g_replayed;
  return 0;
}
std::vector<std::u16string> g_trail;

TEST_F(DrawSide, AFrameOfBoxesNodesTrailsAndLights) {
  // Perspective camera; enter the window's spaces down to the scene.
  ASSERT_EQ(TvrCameraSetProjectionParams(view_->cameras[0], 1, -4.0, -2.0, -10.0), TVR_OK);
  ASSERT_EQ(itvrSpaceFrameScene(pad_), TVR_OK);
  pad_->current_block = &pad_->blocks[TVR_PAD_FRAME_BLOCK];
  itvrRenderContextResetStack(pad_);
  // Selected again after the reset, so the spaces below are entered in the frame block whatever
  // the reset left selected.
  pad_->current_block = &pad_->blocks[TVR_PAD_FRAME_BLOCK];
  // From the outermost space to the innermost, since each one is entered inside the one before.
  // The frame on top afterwards is the scene's.
  const int32_t chain[] = {TVR_SPACE_WINDOW, TVR_SPACE_DOCUMENT, TVR_SPACE_PICTURE,
                           TVR_SPACE_3DIMAGE, TVR_SPACE_CAMERA, TVR_SPACE_STUDIO,
                           TVR_SPACE_SCENE};
  for (int32_t space : chain)
    ASSERT_EQ(itvrRenderContextEnterSpace(pad_, space, ref_), TVR_OK);
  TvrSpaceFrame* frame = top();
  ASSERT_NE(frame->record, nullptr);
  ASSERT_TRUE(frame->record->perspective);

  // Boxes placed at points of the record's own coordinates.
  const TvrSpaceRecord* r = frame->record;
  TvrM4x3 inverse;
  // Outlines are given in scene coordinates while the view volume is known in the record's, so the
  // wanted points are taken back through the inverse.
  tvrM4x3Inverse(&frame->modelling, &inverse);
  auto box_at = [&](double x, double y, double z, float half) {
    double p[3] = {x, y, z}, q[3];
    tvrV1x3MultM4x3(p, &inverse, q);
    // The half size is a length, so it is divided by the scale alone: with a scale of 2, a half
    // size of 1 in the record's space is 0.5 in the scene's.
    half /= static_cast<float>(frame->modelling.scale);
    return TvrBBox{{static_cast<float>(q[0]) - half, static_cast<float>(q[1]) - half,
                    static_cast<float>(q[2]) - half, static_cast<float>(q[0]) + half,
                    static_cast<float>(q[1]) + half, static_cast<float>(q[2]) + half},
                   0.0f, 1};
  };
  // In perspective the visible cross-section grows in proportion to the distance from the eye at
  // the origin, and box[0] to box[3] hold it at depth box[5]. If box[5] were -2 and box[4] -10,
  // zmid would be -6 and s 3, so the window is three times as wide there.
  double zmid = (r->box[4] + r->box[5]) / 2, s = zmid / r->box[5];
  double cx = (r->box[0] + r->box[1]) / 2 * s, cy = (r->box[2] + r->box[3]) / 2 * s;
  double span = (r->box[1] - r->box[0]) * s;
  // A GPU hierarchy: a parent well inside with two children, and two
  // GPUs apart from the volume.
  std::vector<TvrGPU*> gpus(5);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(TvrGPUCreate(0, 0, i + 1, &gpus[i]), TVR_OK);
  // An eighth of the visible width as half size makes the parent a quarter of the width, leaving
  // plenty of room on both sides.
  float h = static_cast<float>(span / 8);
  gpus[0]->outline = box_at(cx, cy, zmid, h);
  // Centred h / 2 to the side with a half size of h / 4, this box reaches from h / 4 to 3h / 4 and
  // so stays within the parent's -h to h. The next one mirrors it.
  gpus[1]->outline = box_at(cx + h / 2, cy, zmid, h / 4);
  gpus[2]->outline = box_at(cx - h / 2, cy, zmid, h / 4);
  gpus[3]->outline = box_at(cx + 10 * span, cy, zmid, h);  // far to the side
  gpus[4]->outline = box_at(cx, cy, -r->box[5] * 3, h);    // behind the eye
  TvrCullState base{};
  base.draw_mask = 1;
  base.test_flags = TVR_CULL_VIEW;
  base.zone_codes = base.saved_zone_codes = TVR_CLIP_STATE_RESET;
  TvrCullState parent = base;
  // The state is changed in place: a box outside loses its draw bit, and a box wholly inside loses
  // the view flag, so nothing below it has to be tested again.
  ASSERT_EQ(itvrOutlineClassifyView(pad_, &gpus[0]->outline, frame, &parent), TVR_OK);
  EXPECT_TRUE(parent.draw_mask & 1u);
  EXPECT_EQ(parent.test_flags & TVR_CULL_VIEW, 0) << "wholly inside: children need no test";
  for (int i : {1, 2}) {
    // Copied from base and not from parent, whose view flag is already cleared; this way the child
    // is really tested.
    TvrCullState child = base;
    itvrOutlineClassifyView(pad_, &gpus[i]->outline, frame, &child);
    EXPECT_TRUE(child.draw_mask & 1u) << i;
  }
  for (int i : {3, 4}) {
    TvrCullState apart = base;
    itvrOutlineClassifyView(pad_, &gpus[i]->outline, frame, &apart);
    EXPECT_FALSE(apart.draw_mask & 1u) << i;
  }
  // The frame keeps the carried state for what is drawn below it.
  itvrCullStateToFrame(&parent, frame);
  // Starts at zero, so whatever matches below must have come through the frame.
  TvrCullState back{};
  itvrCullStateFromFrame(frame, &back);
  EXPECT_EQ(back.test_flags, parent.test_flags);
  EXPECT_EQ(back.zone_codes, parent.zone_codes);
  for (TvrGPU* g : gpus) TvrGPUDelete(g);

  // A node tree walked with its transforms.
  TvrNode* root = nullptr;
  TvrMdlscheme* scheme = nullptr;
  ASSERT_NO_FATAL_FAILURE(scene_util::new_part(scene_, &root, &scheme));
  double m[12];
  placement(0.2, 0.5, 0, 0, m);
  TvrNode *child = nullptr, *grandchild = nullptr;
  ASSERT_EQ(TvrNodeCreateChild(root, nullptr, m, scheme, &child), TVR_OK);
  ASSERT_EQ(TvrNodeCreateChild(child, nullptr, m, scheme, &grandchild), TVR_OK);
  Visited v;
  ASSERT_EQ(TvrNodeVisitTransformed(root, &v, 1, w_, ref_, pre_fn, visit_fn, post_fn), TVR_OK);
  ASSERT_EQ(v.matrices.size(), 2u);
  double expected[16];
  // matrices[1] was taken while visiting the grandchild, so it is the transform of its parent,
  // child.
  ASSERT_EQ(TvrObjectGetSpaceTransform(child, w_, ref_, expected), TVR_OK);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(v.matrices[1][k], expected[k], 1e-12);

  // Trail lines of the window replayed into the same callback.
  ASSERT_EQ(TvrWindowSetName(w_, u"main"), TVR_OK);
  TvrCallback* cb = nullptr;
  ASSERT_EQ(TvrCallbackCreate(&cb, TVR_CB_WINDOW_EVENT), TVR_OK);
  // StTrailProcessLine is handed nothing but the text of a line, so the window and the callback
  // get their names before any line is written.
  ASSERT_EQ(TvrCallbackSetName(cb, u"spin"), TVR_OK);
  // Stored as the event layer calls it back (the typed cast checks its type).
  TvrInputCallbackFn mouse = on_mouse;
  // The stored type is generic, and the function may only be called after a cast back to
  // TvrInputCallbackFn. Passing through void (*)() is the usual way to tell compilers that the
  // change of function type is intended.
  TvrCallbackSetEventFunction(cb, reinterpret_cast<TvrCallbackFn>(reinterpret_cast<void (*)()>(mouse)),
                              nullptr);
  // The list holds pointers, so the address of cb is passed and the pointer itself becomes the
  // element.
  xar_alloc_or_append(&w_->callback_lists[TVR_CB_WINDOW_EVENT], 1, sizeof(void*), 4, &cb);
  g_trail.clear();
  g_replayed = 0;
  ASSERT_EQ(TvrWindowSetTrailCallback(
                w_,
                [](TvrWindow*, const wchar16* line, void*) { g_trail.emplace_back(line); },
                nullptr),
            TVR_OK);
  for (double x : {-0.3, 0.0, 0.4}) {
    const double p[2] = {x, 0.1};
    ASSERT_EQ(itvrTrailWriteMouse(w_, cb, p, 1, 0), TVR_OK);
  }
  ASSERT_EQ(g_trail.size(), 3u);
  for (const auto& line : g_trail) EXPECT_EQ(StTrailProcessLine(line.c_str()), TVR_OK);
  // Three lines were replayed and the count is three, so writing a trail line does not run the
  // callback by itself.
  EXPECT_EQ(g_replayed, 3);

  // The view's lights handed to the null device's light slots.
  light(TVR_T_AMBIENT_LIGHT, view_->studio, u"fill");
  TvrLight* key = light(TVR_T_DIRECTIONAL_LIGHT, view_->cameras[0], u"key");
  // This light hangs on the camera and not on the studio, so the setup must look there too. As the
  // only light that is not ambient it takes slot 1, and slots 2 to 7 are switched off.
  ASSERT_EQ(TvrLightSetMode(key, TVR_LIGHT_SPACE_CAMERA), TVR_OK);
  g_light_calls.clear();
  ASSERT_EQ(itvrWindowSetupLights(w_, view_), TVR_OK);
  EXPECT_EQ(defines(0), 1);
  EXPECT_EQ(defines(1), 1);
  for (int slot = 2; slot < 8; ++slot) EXPECT_TRUE(switched_off(slot)) << slot;
  // Leaves the spaces entered at the start of the test, from the scene back out to the window.
  ASSERT_EQ(itvrRenderContextExitUptoSpace(pad_, TVR_SPACE_WINDOW), TVR_OK);
  TvrCallbackDelete(cb);
}

}  // namespace
