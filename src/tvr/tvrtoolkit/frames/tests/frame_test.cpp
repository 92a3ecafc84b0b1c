// Window frames: rate control on the test clock, and the document
// traversal's order of spaces, passes and containers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tests/window_scene_util.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/frames/tvr_gpudraw.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/frames/tvr_nodewalk.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/activity/tvr_rate.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/activity/tvr_stereo_offsets.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/frames/tvr_traverse.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/frames/tvr_renderroom.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/frames/tvr_winselect.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// Drives a memory window through frames, visits, selection and helper calls, and compares what
// comes out with fixed expectations. The fixture gives a test its own window w_, and most drawing
// checks follow the same path: show a scene, install hooks, then start, draw and end a frame. The
// hooks and pad operations are plain functions without a user argument, so they report through
// file-level pointers that a test must set before the library can call them. Tests that change the
// drawing hooks rely on TearDown to put the normal ones back.
class Frames : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(TvrMemWindowCreate(&w_, 2.0, 1.5, 0), TVR_OK);
  }
  void TearDown() override {
    // Tests set the traversal's hooks to null or to structs on their own stack, so the normal
    // hooks go back before the next test draws.
    itvrGpuDrawInstall();  // what start-up installed
    LibraryTest::TearDown();
  }
  TvrWindow* w_ = nullptr;
};

// Each case replays frame periods on the manual clock and checks the accumulators, the measured
// rate and any added wait. The first control step after switching on changes nothing, so most
// cases spend it on a period of 1 us and measure with the next one. With target 10, a period of
// 200000 us gives 5 frames per second, far too slow, and both accumulators go from 1 to 13.
TEST_F(Frames, RateControlSteps) {
  struct Case {
    const char* name;
    int32_t target;
    // When nonzero, a frame that finishes early is held back until the target period is over.
    int16_t wait;
    int16_t scaling;                 // both scaling switches
    double lod_acc, reject_acc;      // before
    std::vector<int64_t> periods;    // one control step after each
    double want_lod_acc, want_reject_acc, want_rate;
    int64_t want_waited_us;          // clock moved beyond the periods
  };
  const Case kCases[] = {
      {"first frame after switching on changes nothing", 10, 0, 1, 1, 1, {250000}, 1, 1, 0, 0},
      {"0.25 too slow: reject first, then LOD", 10, 0, 1, 1, 1,
       {1, 102564, 102564}, 1.25, 1.25, 1000000 / 102564.0, 0},
      {"far too slow steps both by 12", 10, 0, 1, 1, 1, {1, 200000}, 13, 13, 5, 0},
      {"dead band low edge -0.2", 10, 0, 1, 7, 7, {1, 102040}, 7, 7, 9.8, 0}  /* just inside */,
      {"dead band high edge +0.4", 10, 0, 1, 7, 7, {1, 96154}, 7, 7, 10.4, 0}  /* just inside */,
      {"caps at 4500 and 1000", 10, 0, 1, 4499, 999, {1, 500000}, 4500, 1000, 2, 0},
      {"faster: down to 1 and no wait", 10, 0, 1, 2, 2, {1, 40000}, 1, 1, 25, 0},
      {"faster with wait: 60 ms at 10 fps after 40 ms", 10, 1, 1, 20, 20, {1, 40000}, 8, 8,
       25, 60000},
      {"scaling switches off", 10, 0, 0, 100, 100, {1, 500000}, 112, 112, 2, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Built anew inside the loop, so a case begins at the same time whatever the one before it
    // waited.
    zizManualClock clock(1000000);
    ASSERT_EQ(TvrWindowSetRealTimeMode(w_, 0), TVR_OK);
    // The window is shared by the cases, so the state that rate control carries from frame to
    // frame is reset by hand here and below.
    w_->frame.previous_active = 0;
    itvrWindowRateControl(w_);  // inactive: only restarts the timer
    ASSERT_EQ(TvrWindowSetRealTimeMode(w_, 1), TVR_OK);
    ASSERT_EQ(TvrWindowSetRealTimeFps(w_, c.target, c.wait), TVR_OK);
    itvrWindowSetLodScaling(w_, c.scaling);
    itvrWindowSetRejectScaling(w_, c.scaling);
    w_->lod_accumulator = c.lod_acc;
    w_->reject_accumulator = c.reject_acc;
    w_->fine_step = 1;
    w_->frame_rate = 0;
    int64_t total = 0;
    for (int64_t p : c.periods) {
      clock.advance(p);
      total += p;
      int64_t before = clock.now();
      ASSERT_EQ(itvrWindowRateControl(w_), TVR_OK);
      // The clock moves during the call only if rate control waits on it. At 10 frames per second
      // a period is 100000 us, so a frame of 40000 us adds 60000 here.
      total += clock.now() - before;
    }
    EXPECT_DOUBLE_EQ(w_->lod_accumulator, c.want_lod_acc);
    EXPECT_DOUBLE_EQ(w_->reject_accumulator, c.want_reject_acc);
    // The periods are whole microseconds, so the rate is not exact: 1000000 / 102040 is about
    // 9.80008, where the case expects 9.8.
    EXPECT_NEAR(w_->frame_rate, c.want_rate, 1e-3);
    int64_t periods = 0;
    for (int64_t p : c.periods) periods += p;
    EXPECT_EQ(total - periods, c.want_waited_us);
    // With scaling off the accumulators still move, 100 to 112 in the last case, but the scales
    // applied to drawing must stay at 1.
    if (!c.scaling) {
      EXPECT_EQ(w_->lod_scale, 1.0);
      EXPECT_EQ(w_->reject_scale, 1.0);
    }
  }
}

// Checks the scales at both ends of the accumulators' range, 4500 and 1000 being the caps that
// rate control stops at. There lod is 1/10201 and reject is 10 * ln(199), about 52.9. At the low
// end the floor makes reject 10 * ln(e^0.1) = 1.
TEST_F(Frames, RateScales) {
  double lod, reject, copy;
  itvrWindowComputeRateScales(w_, 4500, 1000, &lod, &reject, &copy);
  EXPECT_DOUBLE_EQ(lod, 1.0 / (101.0 * 101.0));
  EXPECT_DOUBLE_EQ(reject, 10.0 * std::log(199.0));
  EXPECT_EQ(copy, reject);
  itvrWindowComputeRateScales(w_, 1, 1, &lod, &reject, &copy);
  EXPECT_NEAR(reject, 1.0, 1e-6);  // the floor e^0.1
}

// Records what the traversal hands to the GPU drawing layer.
struct Recorder {
  std::vector<std::string> log;
  // The index counts from 0 within the current log, so -1 matches no call.
  int fail_at = -1;  // call index that fails
};
Recorder* g_rec;

// Logs the container's space and the pass, as in "TVR_SPACE_CAMERA/1". The entry is written before
// the status is chosen, so a failing call is in the log too.
TvrStatus record_container(TvrPad* pad, void* container) {
  std::string s = itvrSpaceName(itvrObjectGetSpace(container));
  s += pad->current_block->occlusion_pass ? "/1" : "/0";
  g_rec->log.push_back(s);
  return static_cast<int>(g_rec->log.size()) - 1 == g_rec->fail_at ? TVR_FAILED : TVR_OK;
}

// Tells the root from other nodes by its host: a node hosted by another node logs "node", the root
// "root". The number after the slash is the pass.
TvrStatus record_node(TvrPad* pad, TvrNode* node) {
  g_rec->log.push_back(node->hh.p_host_object && itvrObjectIsA(node->hh.p_host_object, TVR_T_NODE)
                           ? "node/" + std::to_string(pad->current_block->occlusion_pass)
                           : "root/" + std::to_string(pad->current_block->occlusion_pass));
  return static_cast<int>(g_rec->log.size()) - 1 == g_rec->fail_at ? TVR_FAILED : TVR_OK;
}

int16_t g_depth_test = -1;
TvrStatus record_depth_test(TvrPad*, int16_t on) {
  g_depth_test = on;
  return TVR_OK;
}
// Also checks the depth test last sent to the device: on in pass 0, off in pass 1.
TvrStatus record_container_depth(TvrPad* pad, void* container) {
  // Class-1 GPUs are drawn without the depth test.
  EXPECT_EQ(g_depth_test, pad->current_block->occlusion_pass ? 0 : 1);
  return record_container(pad, container);
}

// Draws a chain of root, a and b and compares the full order of hook calls, then repeats the frame
// with a failure at each position. Nodes are called once before and once after their children, so
// the chain logs root, a, b, b, a, root.
TEST_F(Frames, TraversalOrderAndUnwinding) {
  scene_util::show_new_scene(w_, nullptr, nullptr, nullptr);

  // Without the GPU drawing layer a frame answers "not available" and the
  // space stack is back at its base.
  itvrTraverseSetGpuHooks(nullptr);
  ASSERT_EQ(TvrWindowStartFrame(w_), TVR_OK);
  // The top of the space stack once the frame has started. Drawing must come back to it on success
  // and on failure alike.
  TvrSpaceFrame* base = w_->current_frame;
  EXPECT_EQ(TvrWindowDraw(w_), TVR_NOT_SUPPORTED);
  EXPECT_EQ(w_->current_frame, base);
  ASSERT_EQ(TvrWindowEndFrame(w_), TVR_OK);

  Recorder rec;
  g_rec = &rec;
  TvrGpuDrawHooks hooks{record_container, record_node};
  itvrTraverseSetGpuHooks(&hooks);
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrViewGetScene(static_cast<TvrViewref*>(
                                static_cast<TvrDocument*>(w_->document)->viewrefs.array[0])
                                ->view,
                            &scene),
            TVR_OK);
  TvrNode* root = nullptr;
  ASSERT_EQ(TvrSceneGetRootNode(scene, &root), TVR_OK);
  TvrModel* model = nullptr;
  ASSERT_EQ(TvrModelCreate(u"part", &model), TVR_OK);
  TvrMdlscheme* scheme = nullptr;
  ASSERT_EQ(TvrModelFindMdlscheme(model, nullptr, &scheme), TVR_OK);
  TvrNode* a = nullptr;
  TvrNode* b = nullptr;
  ASSERT_EQ(TvrNodeCreateChild(root, nullptr, nullptr, scheme, &a), TVR_OK);
  // Hosted by a, not by root: the nesting is what shows the calls before and after the children in
  // the log.
  ASSERT_EQ(TvrNodeCreateChild(a, nullptr, nullptr, scheme, &b), TVR_OK);
  hooks.container_render_gpus = record_container_depth;
  itvrTraverseSetGpuHooks(&hooks);
  ASSERT_EQ(TvrWindowStartFrame(w_), TVR_OK);
  w_->current->ops.set_depth_test = record_depth_test;
  EXPECT_EQ(TvrWindowDraw(w_), TVR_OK);
  EXPECT_EQ(g_depth_test, 0);  // left off at the end
  ASSERT_EQ(TvrWindowEndFrame(w_), TVR_OK);
  hooks.container_render_gpus = record_container;
  itvrTraverseSetGpuHooks(&hooks);
  std::string all;
  for (auto& e : rec.log) all += e + " ";
  // Each scene node's level-of-detail GPUs first, then its children, then
  // its other GPUs; then space by space outwards, the occluded pass (0) before
  // the unoccluded one (1) in each; the scene's second pass only runs when
  // its first met a class-1 GPU.
  EXPECT_EQ(all,
            "root/0 node/0 node/0 node/0 node/0 root/0 TVR_SPACE_STUDIO/0 TVR_SPACE_CAMERA/0 TVR_SPACE_3DIMAGE/0 "
            "TVR_SPACE_STUDIO/1 TVR_SPACE_CAMERA/1 TVR_SPACE_3DIMAGE/1 "
            "TVR_SPACE_PICTURE/0 TVR_SPACE_PICTURE/1 TVR_SPACE_DOCUMENT/0 TVR_SPACE_DOCUMENT/1 "
            "TVR_SPACE_WINDOW/0 TVR_SPACE_WINDOW/1 ");
  // Class-1 GPUs come after the class-0 geometry of their container.
  const size_t n = rec.log.size();

  // A failing container at every position leaves the stack where it was.
  for (size_t k = 0; k < n; ++k) {
    SCOPED_TRACE(k);
    // fail_at is compared with the log's length, so the log must be empty before each frame for k
    // to mean the k-th call.
    rec.log.clear();
    rec.fail_at = static_cast<int>(k);
    ASSERT_EQ(TvrWindowStartFrame(w_), TVR_OK);
    base = w_->current_frame;
    EXPECT_EQ(TvrWindowDraw(w_), TVR_FAILED);
    EXPECT_EQ(w_->current_frame, base);
    // The first failure ends the traversal. With k = 6 the six node calls and the failing
    // TVR_SPACE_STUDIO/0 are logged, seven entries, and nothing after them.
    EXPECT_EQ(rec.log.size(), k + 1);
    ASSERT_EQ(TvrWindowEndFrame(w_), TVR_OK);
  }
  // rec is local to the test, so the pointer must not outlive it.
  g_rec = nullptr;
}

TEST_F(Frames, SelectionModeTwoDrawsOnlyLayerOne) {
  scene_util::show_new_scene(w_, nullptr, nullptr, nullptr);
  Recorder rec;
  g_rec = &rec;
  TvrGpuDrawHooks hooks{record_container, nullptr};
  itvrTraverseSetGpuHooks(&hooks);
  // Set before the frame starts. The draw still has to answer TVR_OK, although the container hook
  // is not called once.
  ASSERT_EQ(TvrWindowSetSelectMode(w_, 2), TVR_OK);
  ASSERT_EQ(TvrWindowStartFrame(w_), TVR_OK);
  EXPECT_EQ(TvrWindowDraw(w_), TVR_OK);
  ASSERT_EQ(TvrWindowEndFrame(w_), TVR_OK);
  // GPUs are layer-0 geometry; layer 1 holds only highlighted items.
  EXPECT_TRUE(rec.log.empty());
  g_rec = nullptr;
}

TvrStatus no_contents(TvrPad*, TvrNode*) { return TVR_OK; }
TvrWindow* g_visit_window;
TvrStatus g_nested = -1;
// Tries to start a second visit of the same window from inside the running one. The -1 in g_nested
// means not tried yet, so the first container makes the attempt and later ones leave its answer
// alone.
TvrStatus visit_container(TvrPad*, void*) {
  if (g_nested == -1) {
    TvrVisitCallbacks none{};
    g_nested = itvrWindowVisit(g_visit_window, &none);
  }
  return TVR_OK;
}

// A visit inside a visit must be refused without spoiling the outer one, which still succeeds and
// leaves the window's state as it was.
TEST_F(Frames, NestedVisitRefused) {
  scene_util::show_new_scene(w_, nullptr, nullptr, nullptr);
  g_visit_window = w_;
  g_nested = -1;
  TvrGpuDrawHooks hooks{visit_container, no_contents};
  itvrTraverseSetGpuHooks(&hooks);
  TvrVisitCallbacks block{};
  // A value rate control would not leave there by chance, to show that a visit does not disturb
  // the accumulator.
  w_->lod_accumulator = 17;
  EXPECT_EQ(itvrWindowVisit(w_, &block), TVR_OK);
  EXPECT_EQ(g_nested, TVR_FAILED);
  EXPECT_EQ(tvrGetStatus(), TVR_FAILED_WITH_MESSAGE);  // not the disabling 3002
  EXPECT_EQ(w_->lod_accumulator, 17);
  EXPECT_EQ(w_->client_output, 0);
  // Back to -1, so the second outer visit makes its own nested attempt and must succeed in spite
  // of it.
  g_nested = -1;
  EXPECT_EQ(itvrWindowVisit(w_, &block), TVR_OK);  // the flag was cleared
}

// Checks the offsets computed from the picture's size, then that shifting the views and shifting
// them back restores camera and depth.
TEST_F(Frames, StereoOffsets) {
  TvrView* view = nullptr;
  // Without a document both outputs are cleared.
  double eye = 7, shift = 7;
  EXPECT_EQ(TvrWindowGetStereoOffsets(w_, &eye, &shift), TVR_NOT_FOUND);
  EXPECT_EQ(eye, 0.0);
  EXPECT_EQ(shift, 0.0);
  scene_util::show_new_scene(w_, nullptr, &view, nullptr);
  TvrPicture* picture = nullptr;
  ASSERT_EQ(TvrViewGetPicture(view, &picture), TVR_OK);
  ASSERT_EQ(TvrPictureSetRect(picture, 100.0, 80.0), TVR_OK);
  w_->stereo_mode = 1;
  EXPECT_EQ(TvrWindowGetStereoOffsets(w_, &eye, &shift), TVR_OK);
  EXPECT_DOUBLE_EQ(eye, 1.35);
  EXPECT_DOUBLE_EQ(shift, 2.16);
  // With a null first output the call still answers TVR_OK but leaves the second alone, so the 9
  // survives.
  shift = 9;
  EXPECT_EQ(TvrWindowGetStereoOffsets(w_, nullptr, &shift), TVR_OK);
  EXPECT_EQ(shift, 9.0);

  TvrCamera* camera = nullptr;
  ASSERT_EQ(TvrViewGetCamera(view, &camera), TVR_OK);
  double before[12], after[12], d0, d1, e0, e1;
  ASSERT_EQ(TvrCameraGetTransform(camera, before), TVR_OK);
  ASSERT_EQ(TvrPictureGetDepth(picture, &d0, &d1), TVR_OK);
  EXPECT_EQ(TvrWindowShiftViews(w_, 1.0, 0.5), TVR_OK);
  ASSERT_EQ(TvrCameraGetTransform(camera, after), TVR_OK);
  // Entry 9 of the 12 transform values moves by the first argument of the shift.
  EXPECT_DOUBLE_EQ(after[9], before[9] + 1.0);
  // The opposite shift must undo the first one for the whole transform and for both depths.
  EXPECT_EQ(TvrWindowShiftViews(w_, -1.0, -0.5), TVR_OK);
  ASSERT_EQ(TvrCameraGetTransform(camera, after), TVR_OK);
  ASSERT_EQ(TvrPictureGetDepth(picture, &e0, &e1), TVR_OK);
  for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(after[k], before[k]) << k;
  EXPECT_DOUBLE_EQ(e0, d0);
  EXPECT_EQ(e1, d1);
}

}  // namespace

namespace {

struct ClipLog {
  uint32_t mask = 0;
  std::vector<double> planes;
  int disabled = 0;
};
ClipLog* g_clip;
// The mask holds two bits per plane and planes holds four doubles per plane. The loop goes on
// until no higher bits are left: 0xF gives 0x3, then 0, so two planes and eight doubles are
// copied.
TvrStatus record_enable(TvrPad*, int32_t, uint32_t mask, const double* planes, uint32_t*) {
  g_clip->mask = mask;
  for (uint32_t m = mask, i = 0; m; m >>= 2, ++i)
    for (int k = 0; k < 4; ++k) g_clip->planes.push_back(planes[i * 4 + k]);
  return TVR_OK;
}
TvrStatus record_disable(TvrPad*, int32_t, uint32_t) {
  ++g_clip->disabled;
  return TVR_OK;
}

TEST_F(Frames, UserClipPlanesReachTheDevice) {
  ASSERT_EQ(TvrWindowStartFrame(w_), TVR_OK);
  TvrPad* pad = w_->current;
  ClipLog log;
  g_clip = &log;
  pad->ops.enable_clip_planes = record_enable;
  pad->ops.disable_clip_planes = record_disable;
  TvrSpaceRecord rec{};
  // Values from 100 to 105 mark the six view volume planes, so one of them sent to the device by
  // mistake would show in the log.
  for (int i = 0; i < 6; ++i) rec.planes[i].plane[3] = 100 + i;  // view volume
  rec.user_plane_count = 2;
  // User planes follow the six view volume planes, so the first one has index 6.
  rec.planes[6] = {{1, 0, 0, -0.5}, 1};
  rec.planes[7] = {{0, 1, 0, 0.25}, 1};
  // Two bits per plane again: plane 6 owns bits 12 and 13 (0x3000), plane 7 bits 14 and 15
  // (0xC000). The device counts from the first user plane, so 0xF000 shifted down by 12 arrives as
  // 0xF.
  rec.user_plane_mask = 0x3000 | 0xC000;
  uint32_t before = w_->current_frame->clip_state;
  itvrSpaceEnableClipPlanes(pad, &rec);
  // 0x5000 is the lower bit of the pairs for planes 6 and 7, which marks them as enabled in the
  // frame.
  EXPECT_EQ(w_->current_frame->clip_state & 0x5000u, 0x5000u);
  EXPECT_EQ(log.mask, 0xFu);
  // The device's user plane 0 is the record's first user plane, not a
  // plane of the view volume.
  EXPECT_EQ(log.planes, (std::vector<double>{1, 0, 0, -0.5, 0, 1, 0, 0.25}));
  itvrSpaceDisableClipPlanes(pad);
  EXPECT_EQ(log.disabled, 1);
  // The mask clears bits 12, 14, 16, 18, 20 and 22, the lower bits of the pairs for planes 6 to
  // 11, and keeps the rest of the state.
  EXPECT_EQ(w_->current_frame->clip_state, before & 0xFFAAAFFFu);
  itvrSpaceDisableClipPlanes(pad);  // nothing enabled: no device call
  EXPECT_EQ(log.disabled, 1);
  g_clip = nullptr;
  ASSERT_EQ(TvrWindowEndFrame(w_), TVR_OK);
}

}  // namespace

namespace {

// Selecting must leave the window's redraw region as it found it, whether one was set or not. No
// document is shown here, so a valid call succeeds and finds nothing.
TEST_F(Frames, SelectRestoresTheRegion) {
  struct Case {
    const char* name;
    int16_t set;
    double rect[4];
  };
  const Case kCases[] = {
      {"pending region kept", 1, {-0.5, -0.25, 0.5, 0.25}},
      {"no region stays none", 0, {0, 0, 0, 0}},
  };
  // Kept across the cases: the first call creates the array and later calls reuse it.
  TvrArray holder = nullptr;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    itvrWindowSetRedrawRegion(w_, 1, c.set, c.set ? c.rect : nullptr);
    int16_t set0;
    double before[4], after[4];
    // The region is read back instead of taken from the case, so the comparison is between the
    // window's own values before and after.
    ASSERT_EQ(TvrWindowGetRedrawRegion(w_, &set0, before), TVR_OK);
    const double p[2] = {0.1, 0.2};
    // Starts at 5 to show that the call writes the zero itself.
    int32_t count = 5;
    EXPECT_EQ(TvrWindowSelect(w_, p, 0.05, 2, &count, &holder), TVR_OK);
    EXPECT_EQ(count, 0);
    EXPECT_NE(holder, nullptr);
    int16_t set1;
    ASSERT_EQ(TvrWindowGetRedrawRegion(w_, &set1, after), TVR_OK);
    EXPECT_EQ(set1, set0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(after[k], before[k]) << k;
  }
  TvrArray kept = holder;
  const double p[2] = {0, 0};
  int32_t count = 0;
  TvrWindowSelect(w_, p, 0.05, 2, &count, &holder);
  EXPECT_EQ(holder, kept);  // emptied, not replaced
  // This call and the next three each spoil one argument of a valid call, so the status belongs to
  // that argument.
  EXPECT_EQ(TvrWindowSelect(w_, p, 0.05, 0, &count, &holder), TVR_INVALID);
  EXPECT_EQ(TvrWindowSelect(w_, nullptr, 0.05, 2, &count, &holder), TVR_INVALID);
  EXPECT_EQ(TvrWindowSelect(w_, p, 0.05, 2, nullptr, &holder), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrWindowSelect(nullptr, p, 0.05, 2, &count, &holder), TVR_FAILED);
  // The array belongs to the caller even when nothing was selected.
  TvrArrayFree(&holder);
}

}  // namespace

namespace {

TvrStatus mirror_any(TvrPad*, TvrView*, TvrGPU*, int32_t) { return TVR_OK; }
TvrStatus faces_any(TvrPad*, TvrView*, int32_t) { return TVR_OK; }
// Reports one light. The variable is static so that its address stays valid after the return; its
// value is not used.
int32_t one_light(TvrPad*, TvrView*, int32_t, void** out, int32_t) {
  static int light;
  out[0] = &light;
  return 1;
}

// Checks which passes are listed, and in what order, for a view's render room. The normal pass,
// kind 1, closes the list in every case.
TEST_F(Frames, RenderRoomPassLists) {
  TvrView* view = nullptr;
  scene_util::show_new_scene(w_, nullptr, &view, nullptr);
  TvrRenderRoom* room = view->room;
  ASSERT_NE(room, nullptr);
  // One bit per wall, so mirrors on every wall give two passes of kind 2, while the shadow case
  // works on the selected wall alone.
  room->wall_mask = 0x5;  // walls 0 and 2
  room->selected_wall = 0;
  TvrGPU* other = nullptr;
  TvrGPU* walls = nullptr;
  ASSERT_EQ(TvrGPUCreate(0, 0, 1, &other), TVR_OK);
  ASSERT_EQ(TvrGPUCreate(1, 0, 2, &walls), TVR_OK);
  const TvrRoomLightHooks lights{mirror_any, faces_any, one_light};
  struct Case {
    const char* name;
    // GPUs stay in the room for the cases that follow: from the third case on it holds both other
    // and walls, so the order of the table matters.
    std::vector<TvrGPU*> gpus;  // added to the room before the case
    bool hooks;
    int32_t mirror, shadow, layer;
    std::vector<int32_t> kinds;
  };
  const Case kCases[] = {
      {"no room GPU", {}, true, 2, 2, 0, {1}},
      {"no wall GPU", {other}, true, 2, 2, 0, {16, 1}},
      {"mirrors on every wall, then lit room", {walls}, true, 2, 0, 0, {2, 2, 16, 1}},
      {"shadow on the chosen wall", {}, true, 0, 1, 0, {16, 4, 8, 1}},
      {"without the light layer", {}, false, 2, 2, 0, {16, 1}},
      {"layer 1 has only the normal pass", {}, true, 2, 2, 1, {1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (TvrGPU* g : c.gpus) ASSERT_EQ(TvrGCAddGPU(room, g), TVR_OK);
    // A null table turns the light layer off, and the list shrinks to {16, 1} even with a wall GPU
    // and both modes on.
    itvrRenderRoomSetLightHooks(c.hooks ? &lights : nullptr);
    w_->mirror_mode = c.mirror;
    w_->shadow_mode = c.shadow;
    w_->frame.layer = c.layer;
    int32_t n = 0;
    TvrRenderPass* list = nullptr;
    ASSERT_EQ(itvrRenderRoomBuildPasses(w_->current, view, &n, &list), TVR_OK);
    std::vector<int32_t> kinds;
    for (int32_t i = 0; i < n; ++i) kinds.push_back(list[i].kind);
    EXPECT_EQ(kinds, c.kinds);
    // The caller owns the list and must release it after each build.
    rlsmem(list);
  }
  // The light hooks are a local table, so they are taken out before the test returns.
  itvrRenderRoomSetLightHooks(nullptr);
  w_->frame.layer = 0;
  for (TvrGPU* g : {other, walls}) {
    // The room still refers to the GPU, so it is removed there before it is deleted.
    EXPECT_EQ(TvrGCRemoveGPU(room, g), TVR_OK);
    EXPECT_EQ(TvrGPUDelete(g), TVR_OK);
  }

}

}  // namespace
