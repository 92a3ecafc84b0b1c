// The navigation button state machine as a table: event sequences with
// modifiers against the state they leave, the last result and the client
// slots called.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tvr/tvrtoolkit/activity/tests/view_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/frames/tvr_device3d.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_navbutton.h"
#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// Drives the navigation callbacks with made-up mouse, wheel and device events and checks the
// motion record, the view and the client slots called. start() attaches a navigation record to the
// window and empties this log; run() then sends events through the button callback, which finds
// the record by the window. The log is global because the slots are plain function pointers and
// can carry no state. Geometry tests first place a perspective camera and ask the navigation code
// itself where its target appears in the window.
std::vector<std::string> g_calls;

// The 0 lets a slot log its name and answer in one expression; it is the answer with which the
// motions in the table go ahead.
int note(const char* what) {
  g_calls.emplace_back(what);
  return 0;
}

// The slots not filled in here stay null through the empty initialiser. The lambdas capture
// nothing, which is what lets them convert to function pointers.
TvrSpinClientOps recording_ops() {
  TvrSpinClientOps ops{};
  ops.window_size = [](TvrWindow*, double* size) {
    *size = 150.0;  // tolerance 1
    return 0;
  };
  ops.begin_motion = [](TvrWindow*, TvrView*, TvrSpinClientState*, int32_t*, int32_t*, int32_t) {
    return note("begin");
  };
  // This slot returns nothing, so the result of note() is dropped, as in the two for the right
  // button.
  ops.end_motion = [](TvrWindow*, TvrView*, TvrSpinClientState*, int32_t*) { note("end"); };
  ops.pan_begins = [](TvrWindow*, TvrView*, TvrSpinClientState*) { return note("pan begins"); };
  ops.pan_ends = [](TvrWindow*, TvrView*, TvrSpinClientState*) { return note("pan ends"); };
  ops.spin_begins = [](TvrWindow*, TvrView*, TvrSpinClientState*) { return note("spin begins"); };
  ops.spin_ends = [](TvrWindow*, TvrView*, TvrSpinClientState*) { return note("spin ends"); };
  ops.zoom_begins = [](TvrWindow*, TvrView*, TvrSpinClientState*) { return note("zoom begins"); };
  ops.zoom_ends = [](TvrWindow*, TvrView*, TvrSpinClientState*) { return note("zoom ends"); };
  ops.right_press = [](TvrWindow*, TvrView*, TvrSpinClientState*, int32_t*) { note("right press"); };
  ops.right_release = [](TvrWindow*, TvrView*, TvrSpinClientState*, int32_t*) {
    note("right release");
  };
  return ops;
}

// The modifiers Shift, Ctrl and Alt as separate bits, so that they can be combined: S | C is
// 0x30000.
constexpr int32_t S = 0x10000, C = 0x20000, A = 0x80000;
// Two bits that together mark a pointer move. A release can carry them as well, as in kMove |
// 0x20.
constexpr int32_t kMove = 0xC0;

// In flags, 0x4 and 0x20 are press and release of the middle button, 0x2 and 0x10 of the right
// one, 0x1 is a left press, and 0x1000 and 0x2000 are a wheel notch in and out. Positions are in
// window units.
struct Event {
  int32_t flags, modifiers;
  double x, y;
};

class NavButton : public ViewWindowTest {
 protected:
  void SetUp() override {
    ViewWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(memory_window_with_empty_scene());
  }
  void TearDown() override {
    ViewWindowTest::TearDown();
  }
  // allow_3d decides whether a plain drag spins (1) or pans (0). The log is emptied after the
  // init, so a case counts only what its own events cause.
  TvrSpinData* start(int16_t allow_3d) {
    const TvrSpinClientOps ops = recording_ops();
    TvrSpinData* spin = nullptr;
    EXPECT_EQ(itvrSpInitSpinData(w_, ref_, allow_3d, &ops, &spin), TVR_OK);
    g_calls.clear();
    return spin;
  }
  // Returns the answer to the last event alone: 1 when the event is passed on, 0 when navigation
  // used or swallowed it. An empty list gives -1, which no case expects.
  int run(const std::vector<Event>& events) {
    int result = -1;
    for (const Event& e : events) {
      double pos[3] = {e.x, e.y, 0};
      result = itvrSpButtonCb(w_, pos, e.flags, e.modifiers, nullptr);
    }
    return result;
  }
  // A perspective camera four units in front of the studio origin.
  void look_from_four() {
    ASSERT_EQ(TvrCameraSetProjectionParams(camera_, TVR_PROJECTION_PERSPECTIVE, -2.0, -0.5, -10.0),
              TVR_OK);
    // The last three entries are the translation; the studio origin lies at z = -4 in camera
    // space.
    const double cam[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -4};
    ASSERT_EQ(TvrCameraSetTransform(camera_, cam), TVR_OK);
  }
  // The viewport's scale serves as the magnification.
  double magnification() {
    TvrViewMap map{};
    EXPECT_EQ(TvrWindowGetViewport(w_, &map), TVR_OK);
    return map.scale;
  }

};

TEST_F(NavButton, Transitions) {
  const Event press{0x4, 0, 10, 10}, release{0x20, 0, 20, 10};
  // Ten units along x, well beyond the tolerance of 1. The small drag in the table moves 0.9 on
  // each axis, about 1.27 along the diagonal, and still does nothing, so each axis is compared
  // with the tolerance on its own.
  const Event drag{kMove, 0, 20, 10};
  const Event sc_press{0x4, S | C, 10, 10}, sc_release{0x20, S | C, 10, 10};
  struct Case {
    const char* name;
    int16_t allow_3d;
    std::vector<Event> events;
    int result;
    // A hot navigation lives while the button is down; a lasting one, begun with Shift+Ctrl, has
    // active set without hot and survives the release. held follows the middle button. sub_motion
    // is 4 while a press waits for its drag, then 1 for zoom, 2 for spin, 3 for pan, and 0 when
    // nothing moves.
    int32_t active, hot, held, sub_motion;
    // The slots in calling order. The inner motion is bracketed by the navigation: "begin"
    // precedes "spin begins", and "spin ends" precedes "end".
    std::vector<std::string> calls;
  } const kCases[] = {
      {"idle middle press waits for a drag", 1, {press}, 1, 0, 0, 1, 4, {}},
      {"a drag within 1/150 of the window does nothing", 1,
       {press, {kMove, 0, 10.9, 10.9}}, 0, 0, 0, 1, 4, {}},
      {"its release resets held", 1, {press, {kMove | 0x20, 0, 10.9, 10.9}}, 0, 0, 0, 0, 0, {}},
      {"a drag beyond it spins hot", 1, {press, drag}, 0, 1, 1, 1, 2, {"begin", "spin begins"}},
      {"Shift drag pans", 1, {{0x4, S, 10, 10}, {kMove, S, 20, 10}}, 0, 1, 1, 1, 3,
       {"begin", "pan begins"}},
      {"Ctrl drag zooms", 1, {{0x4, C, 10, 10}, {kMove, C, 10, 20}}, 0, 1, 1, 1, 1,
       {"begin", "zoom begins"}},
      {"a 2-D view pans", 0, {press, drag}, 0, 1, 1, 1, 3, {"begin", "pan begins"}},
      {"the hot release ends", 1, {press, drag, release}, 0, 0, 0, 0, 0,
       {"begin", "spin begins", "spin ends", "end"}},
      {"a left press during a hot navigation is ignored", 1, {press, drag, {0x1, 0, 20, 10}}, 0, 1,
       1, 1, 2, {"begin", "spin begins"}},
      {"Alt passes a press on", 1, {{0x4, A, 10, 10}}, 1, 0, 0, 0, 0, {}},
      {"Shift+Ctrl press starts a lasting spin", 1, {sc_press}, 0, 1, 0, 1, 2,
       {"begin", "spin begins"}},
      {"its release stops the spin only", 1, {sc_press, sc_release}, 0, 1, 0, 0, 0,
       {"begin", "spin begins", "spin ends"}},
      {"Shift+Ctrl press again ends it", 1, {sc_press, sc_release, sc_press}, 0, 0, 0, 0, 0,
       {"begin", "spin begins", "spin ends", "end"}},
      {"a right press while idle passes on", 1, {{0x2, 0, 1, 1}}, 1, 0, 0, 0, 0, {}},
      {"a right press in a lasting navigation reaches the client", 1,
       {sc_press, sc_release, {0x2, 0, 1, 1}, {0x10, 0, 1, 1}}, 1, 1, 0, 0, 0,
       {"begin", "spin begins", "spin ends", "right press", "right release"}},
      {"a left press in a lasting navigation is swallowed", 1, {sc_press, sc_release, {0x1, 0, 1, 1}},
       0, 1, 0, 0, 0, {"begin", "spin begins", "spin ends"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrSpinData* spin = start(c.allow_3d);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(run(c.events), c.result);
    const TvrSpinMotion* m = spin->motion;
    EXPECT_EQ(m->active, c.active);
    EXPECT_EQ(m->hot, c.hot);
    EXPECT_EQ(m->held, c.held);
    EXPECT_EQ(m->sub_motion, c.sub_motion);
    EXPECT_EQ(g_calls, c.calls);
    // Leave the record idle for the next case.
    itvrSpEndMotion(spin);
    // Some cases stop with the button still down, and the first two have no motion that could end.
    // held is therefore cleared by hand, or a later press would meet a button that seems to be
    // down already.
    spin->motion->held = 0;
  }
}

TEST_F(NavButton, HotDragStartsFromThePressPoint) {
  TvrSpinData* spin = start(1);
  // One move of 20 units both crosses the tolerance and makes the first pan step, so the two
  // positions can be told apart afterwards.
  ASSERT_EQ(run({{0x4, S, 10, 10}, {kMove, S, 30, 10}}), 0);
  EXPECT_EQ(spin->motion->centre_window[0], 10.0) << "the motion starts at the press, not at the crossing";
  // Despite its name, press_x follows the pointer from step to step; the press point is kept in
  // centre_window.
  EXPECT_EQ(spin->client.press_x, 30.0) << "and the crossing move stepped it to the pointer";
}

TEST_F(NavButton, WheelZoomsUnlessTheMiddleIsHeld) {
  TvrSpinData* spin = start(1);
  struct Case {
    const char* name;
    std::vector<Event> events;
    // A notch multiplies by 1.25, and the way out is the reciprocal, 0.8. Ctrl doubles the step of
    // 0.25 to 0.5, Shift halves it to 0.125.
    double magnification;
  } const kCases[] = {
      {"one notch in", {{0x1000, 0, 0, 0}}, 1.25},
      {"one notch out", {{0x2000, 0, 0, 0}}, 1 / 1.25},
      {"Ctrl is coarser", {{0x1000, C, 0, 0}}, 1.5},
      {"Shift is finer", {{0x1000, S, 0, 0}}, 1.125},
      {"held middle blocks it", {{0x4, 0, 0, 0}, {0x1000, C, 0, 0}}, 1.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrViewMap map{};
    ASSERT_EQ(TvrWindowGetViewport(w_, &map), TVR_OK);
    // Every case starts from scale 1 and no offset, so that the scale read afterwards is the
    // factor itself.
    map.scale = 1.0;
    map.x_offset = map.y_offset = 0.0;
    ASSERT_EQ(TvrWindowSetViewport(w_, &map), TVR_OK);
    // One record serves all the cases, so a middle button left down would block the wheel in the
    // next one.
    spin->motion->held = 0;
    run(c.events);
    EXPECT_NEAR(magnification(), c.magnification, 1e-12);
  }
}

// Alt+Shift+Ctrl with the middle button cycles 0, 1, 2 and back; fly only
// for a perspective camera whose target spot was hit.
TEST_F(NavButton, StyleCycling) {
  const Event sc_press{0x4, S | C, 5, 5}, sc_release{0x20, S | C, 5, 5};
  struct Case {
    const char* name;
    bool perspective;
    bool on_target;
    // The style after each click, counted from 0. Without fly the third click wraps to 0; on the
    // target it reaches 3.
    std::vector<int32_t> styles;
  } const kCases[] = {
      {"parallel skips fly", false, false, {1, 2, 0}},
      {"perspective off the target skips fly", true, false, {1, 2, 0}},
      {"perspective on the target flies", true, true, {1, 2, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(TvrCameraSetProjectionParams(camera_, c.perspective ? TVR_PROJECTION_PERSPECTIVE : 0, -2.0, -0.5, -10.0), TVR_OK);
    const double cam[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -4};
    ASSERT_EQ(TvrCameraSetTransform(camera_, cam), TVR_OK);
    TvrSpinData* spin = start(1);
    double target[3] = {0, 0, 0};
    // cam + 9 is the camera's translation (0, 0, -4), taken as a point in camera space; its window
    // position is the target's spot. The projection and the transform must be set before this.
    itvrSpCameraToWindow(spin, cam + 9, target);
    // Forty units off on both axes, clear of the target's spot.
    const double x = c.on_target ? target[0] : target[0] + 40;
    const double y = c.on_target ? target[1] : target[1] + 40;
    // A lasting navigation first: the style is changed while it is active, though no button is
    // down.
    run({sc_press, sc_release});
    ASSERT_EQ(spin->motion->active, 1);
    for (int32_t expected : c.styles) {
      // A full click for each step, with the release, so that the next press is not taken for a
      // held button.
      run({{0x4, A | S | C, x, y}, {0x20, A | S | C, x, y}});
      EXPECT_EQ(spin->motion->style, expected);
    }
    itvrSpEndMotion(spin);
  }
}

}  // namespace

namespace {

TEST_F(NavButton, WheelKeepsThePointUnderThePointer) {
  TvrSpinData* spin = start(1);
  for (int32_t flags : {0x1000, 0x2000}) {
    SCOPED_TRACE(flags);
    double depth[3];
    itvrSpWorldToWindow(spin, spin->motion->centre_world, depth);
    // A window position alone names a whole line of points. Taking the depth of the motion's
    // centre picks the point that the zoom is to keep in place.
    const double pointer[3] = {0.3, 0.2, depth[2]};
    double world[3];
    itvrSpWindowToWorld(spin, pointer, world);
    const double before = magnification();
    // A second point slightly to the side. It has to move, otherwise a wheel that did nothing
    // would pass the checks on the first point.
    const double aside[3] = {world[0] + 0.1, world[1], world[2]};
    double aside_before[3], aside_after[3];
    itvrSpWorldToWindow(spin, aside, aside_before);
    // The notch out starts from the view that the notch in left, which is why magnification and
    // positions are read anew in each pass.
    EXPECT_EQ(run({{flags, 0, pointer[0], pointer[1]}}), 0);
    EXPECT_NE(magnification(), before);
    itvrSpWorldToWindow(spin, aside, aside_after);
    EXPECT_GT(std::fabs(aside_after[0] - aside_before[0]), 1e-3) << "points off the pointer move";
    double shown[3];
    itvrSpWorldToWindow(spin, world, shown);
    EXPECT_NEAR(shown[0], pointer[0], 1e-9);
    EXPECT_NEAR(shown[1], pointer[1], 1e-9);
  }
}

// Two presses on the target's spot without motion between lock the target.
TEST_F(NavButton, TargetLocksOnTheSecondStillPress) {
  ASSERT_NO_FATAL_FAILURE(look_from_four());
  TvrSpinData* spin = start(1);
  struct Case {
    const char* name;
    bool zoom_between, press_elsewhere_between;
    int32_t locked;
  } const kCases[] = {
      {"two still presses lock", false, false, 1},
      {"a zoom step between", true, false, 0},
      {"a press elsewhere between", false, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    double target[3];
    double t[12];
    // The target is worked out again in every case, since aiming in the previous one may have
    // changed the camera.
    ASSERT_EQ(TvrCameraGetTransform(camera_, t), TVR_OK);
    itvrSpCameraToWindow(spin, t + 9, target);
    const double away[3] = {target[0] + 30, target[1] + 30, 0};
    itvrSpAimAtPointer(w_, away, 0, 0, spin);  // leaves target mode
    // The first press on the spot only picks the target. A lock needs a second one with nothing in
    // between.
    itvrSpAimAtPointer(w_, target, 0, 0, spin);
    EXPECT_EQ(spin->motion->target_picked, 1);
    EXPECT_EQ(spin->motion->target_locked, 0);
    // Setting the flag by hand takes the place of a real zoom step, which would also change the
    // view.
    if (c.zoom_between) spin->motion->zoom_follow = 1;
    if (c.press_elsewhere_between) itvrSpAimAtPointer(w_, away, 0, 0, spin);
    itvrSpAimAtPointer(w_, target, 0, 0, spin);
    EXPECT_EQ(spin->motion->target_picked, 1);
    EXPECT_EQ(spin->motion->target_locked, c.locked);
  }
}

}  // namespace


namespace {

// Pointer, wheel and device events on one window: a drag spins the studio
// with the marker recorded while it runs, the wheel zooms, the device pans.
TEST_F(NavButton, ASessionOfPointerWheelAndDevice) {
  ASSERT_NO_FATAL_FAILURE(look_from_four());
  TvrSpinData* spin = start(1);
  TvrStudio* studio = nullptr;
  ASSERT_EQ(TvrViewGetStudio(view_, &studio), TVR_OK);
  double s0[12], s1[12];
  ASSERT_EQ(TvrStudioGetTransform(studio, s0), TVR_OK);

  // The press waits; the move of 20 units crosses the tolerance and starts the spin.
  EXPECT_EQ(run({{0x4, 0, 20, 20}, {kMove, 0, 40, 20}}), 0);
  ASSERT_EQ(spin->motion->sub_motion, TVR_SP_SUB_SPIN);
  double pos[3] = {45, 20, 0};
  // The spin callback is called directly, for a move of 5 more units while the button is still
  // down.
  EXPECT_EQ(_itvrSpSpinCb(w_, pos, kMove, 0, nullptr), 0) << "a step of the running spin";
  EXPECT_NE(spin->motion->marker_segment, nullptr) << "the marker is drawn while it runs";
  ASSERT_EQ(TvrStudioGetTransform(studio, s1), TVR_OK);
  // Changes of two rotation entries, taken as absolute values so that they cannot cancel and the
  // direction of the turn does not matter.
  EXPECT_GT(std::fabs(s1[0] - s0[0]) + std::fabs(s1[1] - s0[1]), 1e-3) << "the studio turned";
  EXPECT_EQ(run({{0x20, 0, 45, 20}}), 0);
  EXPECT_EQ(spin->motion->active, 0);
  // The release both ends the navigation and drops the marker, so no segment pointer outlives the
  // spin.
  EXPECT_EQ(spin->motion->marker_segment, nullptr);

  const double before = magnification();
  EXPECT_EQ(run({{0x1000, 0, 0.1, 0.1}}), 0);
  EXPECT_NEAR(magnification(), before * 1.25, 1e-12);

  TvrViewMap map{};
  // The wheel step just before may have left an offset, so the device's pan is measured as a
  // difference.
  ASSERT_EQ(TvrWindowGetViewport(w_, &map), TVR_OK);
  const double values[6] = {0.1, 0, 0, 0, 0, 0};
  EXPECT_EQ(itvrSp3dMoveCb(w_, 0x1F, values, -1, 0, nullptr), 0);
  TvrViewMap moved{};
  ASSERT_EQ(TvrWindowGetViewport(w_, &moved), TVR_OK);
  EXPECT_NEAR(moved.x_offset - map.x_offset, 0.45, 1e-12);
}

}  // namespace

namespace {

// Style 3 entered on the camera target flies: each repeat of the spin step
// dollies the camera by the fly speed.
TEST_F(NavButton, FlyMovesTheCamera) {
  ASSERT_NO_FATAL_FAILURE(look_from_four());
  TvrSpinData* spin = start(1);
  double t[12];
  ASSERT_EQ(TvrCameraGetTransform(camera_, t), TVR_OK);
  double target[3];
  itvrSpCameraToWindow(spin, t + 9, target);
  // Style clicks count only during a lasting navigation, so one is started away from the target.
  run({{0x4, S | C, 5, 5}, {0x20, S | C, 5, 5}});
  // Three clicks on the target's spot go through styles 1 and 2 to 3.
  for (int i = 0; i < 3; ++i)
    run({{0x4, A | S | C, target[0], target[1]}, {0x20, A | S | C, target[0], target[1]}});
  ASSERT_EQ(spin->motion->style, TVR_SP_STYLE_FLY);
  // In fly style a plain press is enough: the fly runs at once, without waiting for a drag.
  run({{0x4, 0, target[0], target[1]}});
  ASSERT_EQ(spin->motion->fly_running, 1);
  EXPECT_EQ(spin->motion->sub_motion, TVR_SP_SUB_FLY_SPIN);
  ASSERT_EQ(TvrCameraGetTransform(camera_, t), TVR_OK);
  // Read after the press, so that only the repeats below can account for the change in z.
  const double depth = t[11];
  double pos[3] = {target[0], target[1], 0};
  // Same position and no button flags, as when a timer repeats the step; the fly goes on without
  // pointer motion.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(_itvrSpSpinCb(w_, pos, 0, 0, nullptr), 0);
  ASSERT_EQ(TvrCameraGetTransform(camera_, t), TVR_OK);
  EXPECT_NE(t[11], depth) << "the fly moved the camera";
  // The fly would otherwise still be running when the fixture takes the window down.
  itvrSpEndMotion(spin);
}

}  // namespace
