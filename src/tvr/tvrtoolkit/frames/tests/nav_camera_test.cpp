// Camera arithmetic of navigation: zoom factors, spin angles with the dead
// zone and snapping, pan tolerance, the roll turn, the device spin, the
// pending scale, view-space conversions, snapshots and the holds, checked on
// a window showing a scene built in code.
#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tvr/tvrtoolkit/activity/tests/view_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_nav.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"

namespace {

// Checks the arithmetic below the button handling by calling the zoom, spin, pan and conversion
// functions directly. The fixture builds a navigation record by hand over a window with an empty
// scene and frees it before the window. A typical test sets the style and the follow flags in the
// motion record, passes a window position and compares the returned amount with the fields written
// beside it. The client table answers with a window size from which the tolerances and radii
// derive, and logs its calls in a global list that is reset for each test.
constexpr double kPi = 3.14159265358979323846;

// The client table of the tests: it records every call and answers a fixed
// window size.
std::vector<std::string> g_calls;
// Global because the slot that returns it is a plain function pointer. A test may change it to
// scale the tolerance; SetUp puts back 150.
double g_window_size = 150.0;

void record(const char* name) { g_calls.emplace_back(name); }

// Slots not named here stay null. Those that return a status answer 0, so no client decision gets
// in the way of the arithmetic.
TvrSpinClientOps recording_ops() {
  TvrSpinClientOps ops{};
  ops.redraw = [](TvrWindow*) { record("redraw"); };
  // The kind goes into the logged name, so that the two sorts of refit can be told apart.
  ops.fit_clipping = [](TvrView*, int32_t kind, double*, double*) {
    record(kind ? "refit 1" : "refit 0");
    return 0;
  };
  ops.window_size = [](TvrWindow*, double* size) {
    *size = g_window_size;
    return 0;
  };
  ops.view_changed = [](TvrWindow*, TvrDocument*, TvrView*) {
    record("view changed");
    return 0;
  };
  ops.zoom_ends = [](TvrWindow*, TvrView*, TvrSpinClientState*) {
    record("zoom ends");
    return 0;
  };
  ops.spin_begins = [](TvrWindow*, TvrView*, TvrSpinClientState*) {
    record("spin begins");
    return 0;
  };
  ops.snapshot_taken = [](TvrWindow*, TvrView*, TvrSpinClientState*) {
    record("snapshot");
    return 0;
  };
  ops.snapshot_restored = [](TvrWindow*, TvrView*, TvrSpinClientState*) {
    record("restored");
    return 0;
  };
  return ops;
}

// A record built over the window, as the navigation init makes it.
TvrSpinData* new_record(TvrWindow* window, TvrDocument* doc, TvrViewref* ref, TvrView* view,
                        const TvrSpinClientOps& ops) {
  // The braces zero all fields, so only values that must not be zero are written below. The
  // record, its table and its motion are released by itvrSpDestroySpinData.
  auto* spin = new TvrSpinData{};
  spin->window = window;
  spin->document = doc;
  spin->view_ref = ref;
  spin->view = view;
  spin->ops = new TvrSpinClientOps{};
  spin->motion = new TvrSpinMotion{};
  // The copy needs the table allocated above. The caller's table may be a temporary, since the
  // test goes on with the copy in the record.
  itvrSpCopyClientOps(spin, &ops);
  TvrSpinMotion* m = spin->motion;
  m->step_flag = 1;
  m->fly_faster = 1;
  m->pick_stale = 1;
  // 1 is the neutral factor: a pending scale of 1 changes nothing when it is applied, whereas 0
  // would not be neutral.
  m->pending_scale = 1.0;
  m->fly_speed = 1.0;
  // The directions start as unit vectors, so a step taken before any of them is computed has no
  // axis of length zero.
  m->spin_axis[0] = 1.0;
  m->centre_direction[0] = 1.0;
  m->centre_dir_world[0] = 1.0;
  m->step_direction[2] = 1.0;
  // A position that no pointer reports, so the first real one counts as moved.
  spin->client.press_x = spin->client.press_y = -999999.0;
  return spin;
}

// SetUp needs the window, document and view before it can build the record, and TearDown frees the
// record first because it points to all of them. Log and window size are globals shared by the
// tests and are reset here.
class NavCamera : public ViewWindowTest {
 protected:
  void SetUp() override {
    ViewWindowTest::SetUp();
    g_calls.clear();
    g_window_size = 150.0;
    ASSERT_NO_FATAL_FAILURE(memory_window_with_empty_scene());
    spin_ = new_record(w_, doc_, ref_, view_, recording_ops());
  }
  void TearDown() override {
    itvrSpDestroySpinData(spin_);
    ViewWindowTest::TearDown();
  }
  // Kept in a void helper because it uses ASSERT.
  void perspective() {
    ASSERT_EQ(TvrCameraSetProjectionParams(camera_, TVR_PROJECTION_PERSPECTIVE, -2.0, -0.5, -10.0), TVR_OK);
  }

  TvrSpinData* spin_ = nullptr;
};

// W = 150: tol 1, zoom half-size H 75, spin radius R 50; the centre at the
// window origin.
TEST_F(NavCamera, ZoomFactorsAndRollTurn) {
  struct Case {
    const char* name;
    // A size of 1500 raises the tolerance to 10. A point can then be beyond it sideways, at 6 *
    // sqrt(3) = 10.39, and still within it vertically, which is where a zoom may turn into a roll.
    double window_size;
    double x, y;
    int32_t style, allow_3d;
    // At half the window, b = 75 gives 2.6^4 = 45.6976, so the factor is 46.6976, or its
    // reciprocal on the other side. Rate style adds only a hundredth of that: 1.456976.
    double factor;
    // uy is the vertical share of the offset. For (10.39, 5.9) it is 5.9 / 11.95 = 0.494, below
    // 0.5, so the motion becomes a roll; for (10.39, 6) it is 6 / 12, exactly 0.5, and it does
    // not.
    int32_t zoom_follow, roll_follow;
  } const kCases[] = {
      {"b = -H grows by 1 + 2.6^4", 150, 0, -75, 0, 0, 46.6976, 1, 0},
      {"b = +H shrinks by the reciprocal", 150, 0, 75, 0, 0, 1 / 46.6976, 1, 0},
      {"rate style grows by a hundredth", 150, 0, -75, 2, 0, 1.456976, 1, 0},
      {"rate style shrinks", 150, 0, 75, 2, 0, 1 / 1.456976, 1, 0},
      {"on the centre", 150, 0, 0, 0, 1, 1.0, 0, 0},
      {"within tol, no sideways motion", 150, 0.5, 1.0, 0, 1, 1.0, 0, 0},
      {"sideways within the roll cone turns into a roll", 1500, std::sqrt(3.0) * 6, 5.9, 0, 1, 1.0, 0, 1},
      {"|uy| exactly 0.5 stays a zoom", 1500, std::sqrt(3.0) * 6, 6.0, 0, 1, 1.0, 0, 0},
      {"no roll without 3-D", 1500, 20, 1, 0, 0, 1.0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    g_window_size = c.window_size;
    TvrSpinMotion* m = spin_->motion;
    m->style = c.style;
    // The flags are cleared for each case because one record serves them all, and a 1 from the
    // case before would hide a missing one.
    m->zoom_follow = m->roll_follow = 0;
    m->centre_kind = 0;
    spin_->client.allow_3d = c.allow_3d;
    const double pos[3] = {c.x, c.y, 0};
    // 0 is no possible factor, so a result left unwritten fails.
    double f = 0.0;
    ASSERT_EQ(itvrSpZoomFactor(spin_, pos, &f), TVR_OK);
    EXPECT_NEAR(f, c.factor, 1e-12);
    EXPECT_EQ(m->zoom_follow, c.zoom_follow);
    EXPECT_EQ(m->roll_follow, c.roll_follow);
    if (c.roll_follow) {
      EXPECT_EQ(m->centre_kind, 1);
      // The order matters: a snapshot is taken first, then the zoom is closed before the spin is
      // opened.
      EXPECT_EQ(g_calls, (std::vector<std::string>{"snapshot", "zoom ends", "spin begins"}));
    }
    // An exact comparison. When nothing is zoomed the factor must be 1.0 itself and not a rounded
    // neighbour, or the case would land in the other branch.
    if (f == 1.0) {
      EXPECT_EQ(m->step_flag, 1) << "a cleared step record";
      EXPECT_EQ(m->step_magnitude, 0.0);
    } else {
      // The step keeps the signed vertical offset: -75 while growing, 75 while shrinking.
      EXPECT_EQ(m->step_magnitude, c.y);
      EXPECT_EQ(m->motion_direction[0], 1.0);
    }
  }
}

TEST_F(NavCamera, SpinAnglesDeadZoneAndSnapping) {
  const double r = 50.0;  // W / 3
  struct Case {
    const char* name;
    // The raw angle is 185 * offset / R, less a dead zone of 5 degrees. R itself gives 185 - 5 =
    // 180; 98/185 of R gives 93, near enough to 90 to snap; 90/185 gives 85, which does not snap;
    // 4.9 never leaves the dead zone.
    double offset;  // along x from the centre
    int32_t style;
    // The angle is negative or zero on both sides of the centre; the side shows in the axis
    // instead. Rate style divides by 30 and fly by 60, after snapping: 90 / 30 = 3 degrees per
    // step.
    double degrees;
    // Set for the turns of 180 and 90 in style 0 and for no turn at all; clear for 85 degrees and
    // in the rate and fly styles.
    int32_t flag;
  } const kCases[] = {
      {"R turns by -180", r, 0, -180, 1},
      {"R in rate style", r, 2, -180 / 30.0, 0},
      {"R in fly style", r, 3, -180 / 60.0, 0},
      {"-R turns the other way about", -r, 0, -180, 1},
      {"93 snaps to 90", r * 98 / 185, 0, -90, 1},
      {"93 snaps in rate style without the flag", r * 98 / 185, 2, -90 / 30.0, 0},
      {"85 is left alone", r * 90 / 185, 0, -85, 0},
      {"4.9 lies in the dead zone", r * 4.9 / 185, 0, 0, 1},
      {"on the centre", 0, 0, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrSpinMotion* m = spin_->motion;
    m->style = c.style;
    m->spin_follow = 0;
    const double pos[3] = {c.offset, 0, 0};
    // Starts nonzero, so the dead zone must write its 0.
    double a = 1.0;
    ASSERT_EQ(itvrSpSpinAngle(spin_, pos, &a), TVR_OK);
    EXPECT_NEAR(a, c.degrees * kPi / 180.0, 1e-12);
    EXPECT_EQ(m->step_flag, c.flag);
    EXPECT_EQ(m->spin_follow, c.degrees != 0 ? 1 : 0);
    // On the centre the offset has no direction, so no axis is compared there.
    if (c.offset != 0) {
      // Offset along +x or -x: the axis is the window's -y or +y, in studio
      // space through the identity camera.
      EXPECT_NEAR(m->spin_axis[1], c.offset > 0 ? -1.0 : 1.0, 1e-12);
    }
  }
}

// W = 150 gives a tolerance of 1. An offset of exactly 1 is dead and 1.001 moves by its full
// length: the tolerance is a threshold and is not subtracted.
TEST_F(NavCamera, PanToleranceIsStrict) {
  struct Case {
    const char* name;
    double x, y;
    int32_t style;
    double dx, dy;
    int32_t follow, flag;
  } const kCases[] = {
      {"exactly tol is dead", 1.0, 0, 0, 0, 0, 0, 1},
      {"just beyond tol moves", 1.001, 0, 0, 1.001, 0, 1, 0},
      {"diagonal", 3, -4, 0, 3, -4, 1, 0},
      {"rate style moves a tenth", 3, -4, 2, 0.3, -0.4, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrSpinMotion* m = spin_->motion;
    m->style = c.style;
    m->pan_follow = 0;
    const double pos[3] = {c.x, c.y, 0};
    // Starting from 9 makes the dead case prove that both amounts are set to 0.
    double dx = 9, dy = 9;
    ASSERT_EQ(itvrSpPanAmount(spin_, pos, &dx, &dy), TVR_OK);
    EXPECT_NEAR(dx, c.dx, 1e-12);
    EXPECT_NEAR(dy, c.dy, 1e-12);
    EXPECT_EQ(m->pan_follow, c.follow);
    EXPECT_EQ(m->step_flag, c.flag);
    // The moving point keeps the undivided offset with its sign turned. In rate style dx is 0.3, a
    // tenth, but the point lies at -3.
    EXPECT_NEAR(m->moving_point[0], -c.dx * (c.style == 2 ? 10 : 1), 1e-12);
  }
}

TEST_F(NavCamera, RateStyleStepsOnlyOnUnmovedPositions) {
  spin_->motion->style = TVR_SP_STYLE_RATE;
  double pos[3] = {0, -75, 0};
  // The record starts with an impossible pointer position, so this call sees a move: it takes no
  // step and answers 0.
  EXPECT_EQ(itvrSpZoomStep(spin_, w_, pos, 0, 0, nullptr), 0) << "moved since the last call";
  // Read after the first call, so that the ratio below belongs to the repeat alone. The factor is
  // the rate-style one for b = -75.
  const double before = viewport().scale;
  EXPECT_EQ(itvrSpZoomStep(spin_, w_, pos, 0, 0, nullptr), 1) << "a timer repeat";
  EXPECT_NEAR(viewport().scale, before * 1.456976, 1e-12);
}

// The device spin turns by 2 pi amount / magnification about a screen axis.
TEST_F(NavCamera, DeviceSpinAndPendingScale) {
  perspective();
  spin_->ops->place_centre = [](TvrWindow*, TvrView*, TvrSpinClientState*, int32_t, const double*,
                                const double*, const double*) {};  // no re-anchoring
  TvrViewMap map = viewport();
  // With magnification 2, an amount of 1 turns by 2 pi / 2 = pi, half a turn.
  map.scale = 2.0;
  ASSERT_EQ(TvrWindowSetViewport(w_, &map), TVR_OK);
  ASSERT_EQ(_itvrSpDoSpin(spin_, 0, 1, 0), TVR_OK);
  double s[12];
  ASSERT_EQ(TvrStudioGetTransform(studio_, s), TVR_OK);
  // Half a turn about x: y and z change sign, x stays. Any other axis would give a different
  // diagonal.
  const double expected[12] = {1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(s[i], expected[i], 1e-12) << i;

  // Applied in perspective, the pending 2 takes the magnification from 2 to 1 and falls back to
  // the neutral 1.
  spin_->motion->pending_scale = 2.0;
  ASSERT_EQ(itvrSpApplyPendingScale(spin_), TVR_OK);
  EXPECT_DOUBLE_EQ(viewport().scale, 1.0) << "perspective: magnification halved";
  EXPECT_EQ(spin_->motion->pending_scale, 1.0);

  // 0 selects the parallel projection. The same pending scale must now leave the magnification at
  // 1 and still be reset.
  ASSERT_EQ(TvrCameraSetProjectionParams(camera_, 0, -2.0, -0.5, -10.0), TVR_OK);
  spin_->motion->pending_scale = 2.0;
  ASSERT_EQ(itvrSpApplyPendingScale(spin_), TVR_OK);
  EXPECT_DOUBLE_EQ(viewport().scale, 1.0) << "parallel: only forgotten";
  EXPECT_EQ(spin_->motion->pending_scale, 1.0);
}

TEST_F(NavCamera, ProjectiveDivisionAndSceneless) {
  struct Case {
    const char* name;
    // For a row vector w = x*m03 + y*m13 + z*m23 + m33. With the first three all zero the map
    // counts as affine and there is no division, not even by an m33 of 5.
    double w_column[4];  // m03, m13, m23, m33
    double point[3];
    // In the last case w = 0.5 * 2 + 1 = 2 halves the point. A w closer to zero than 1e-9 is
    // replaced by 1e-9 with its sign kept: 2e-9 / -1e-9 = -2 and -1e-12 / -1e-9 = 1e-3.
    double expected[3];
  } const kCases[] = {
      {"affine ignores m33", {0, 0, 0, 5}, {1, 2, 3}, {1, 2, 3}},
      {"w = 0 divides by +1e-9", {0, 0, 1, 0}, {2e-9, 0, 0}, {2, 0, 0}},
      {"w = -1e-12 divides by -1e-9", {0, 0, 1, 0}, {2e-9, 0, -1e-12}, {-2, 0, 1e-3}},
      {"ordinary w", {0, 0, 0.5, 1}, {2, 4, 2}, {1, 2, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[3] = c.w_column[0];
    m[7] = c.w_column[1];
    m[11] = c.w_column[2];
    m[15] = c.w_column[3];
    double out[3];
    itvrSpApplyTransform(m, c.point, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-12) << i;
  }

  // Without a scene there is nothing to convert through, so the point must come out bit for bit as
  // it went in, while the call still succeeds.
  ASSERT_EQ(TvrViewSetScene(view_, nullptr), TVR_OK);
  const double p[3] = {0.25, -0.5, 3};
  double out[3];
  ASSERT_EQ(itvrSpWindowToWorld(spin_, p, out), TVR_OK);
  EXPECT_EQ(std::memcmp(p, out, sizeof p), 0) << "no scene: unchanged";
  ASSERT_EQ(itvrSpWorldToCamera(spin_, p, out), TVR_OK);
  EXPECT_EQ(std::memcmp(p, out, sizeof p), 0);
}

// A round trip between every pair of spaces comes back to the point.
TEST_F(NavCamera, ConversionsRoundTrip) {
  perspective();
  // A quarter turn with an uneven shift. Swapping the order of two maps, or using a matrix in
  // place of its transpose, would show, which an identity studio would hide.
  const double studio[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0.5, 0.25, -1};
  ASSERT_EQ(TvrStudioSetTransform(studio_, studio), TVR_OK);
  const double camera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -4};
  ASSERT_EQ(TvrCameraSetTransform(camera_, camera), TVR_OK);
  // Off the centre on all three axes, so that no component survives by being zero.
  const double w[3] = {0.125, -0.25, 0.5};
  double p[3], q[3];
  itvrSpWindowToWorld(spin_, w, p);
  itvrSpWorldToWindow(spin_, p, q);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], w[i], 1e-9) << i;
  itvrSpWindowToCamera(spin_, w, p);
  itvrSpCameraToWindow(spin_, p, q);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], w[i], 1e-9) << i;
  itvrSpWindowToStudio(spin_, w, p);
  itvrSpStudioToWindow(spin_, p, q);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], w[i], 1e-9) << i;
  double c[3];
  // The window functions do not cover the direct step between camera and world, so a camera point
  // is made first and sent through the world and back.
  itvrSpWindowToCamera(spin_, w, c);
  itvrSpCameraToWorld(spin_, c, p);
  itvrSpWorldToCamera(spin_, p, q);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], c[i], 1e-9) << i;
}

TEST_F(NavCamera, RestoreOnlyInDirectStyle) {
  TvrSpinMotion* m = spin_->motion;
  // Taken before the loop, in the view that the fixture set up: scale 1, no offset, camera at z =
  // 0. All four styles are tried against this one snapshot.
  ASSERT_EQ(itvrSpTakeSnapshot(spin_), TVR_OK);
  EXPECT_EQ(m->restart_step_timer, 1);
  for (int32_t style = 0; style < 4; ++style) {
    SCOPED_TRACE(style);
    m->style = style;
    TvrViewMap map = viewport();
    map.scale = 3.0;
    map.x_offset = 0.5;
    ASSERT_EQ(TvrWindowSetViewport(w_, &map), TVR_OK);
    const double moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -7};
    ASSERT_EQ(TvrCameraSetTransform(camera_, moved), TVR_OK);
    // Emptied after the view has been changed, so that only the slots called by the restore
    // remain.
    g_calls.clear();
    ASSERT_EQ(itvrSpRestoreSnapshot(spin_), TVR_OK);
    double c[12];
    ASSERT_EQ(TvrCameraGetTransform(camera_, c), TVR_OK);
    // Only style 0 goes back to the snapshot and tells the client. The other three leave viewport
    // and camera as they were moved, and call no slot.
    if (style == 0) {
      EXPECT_EQ(viewport().scale, 1.0);
      EXPECT_EQ(viewport().x_offset, 0.0);
      EXPECT_EQ(c[11], 0.0);
      EXPECT_EQ(g_calls, (std::vector<std::string>{"view changed", "restored"}));
    } else {
      EXPECT_EQ(viewport().scale, 3.0);
      EXPECT_EQ(c[11], -7.0);
      EXPECT_TRUE(g_calls.empty());
    }
  }
}

TEST_F(NavCamera, DerivedStudioFollowsTheRoomSwitch) {
  TvrRenderRoom* room = nullptr;
  ASSERT_EQ(TvrViewGetRenderRoom(view_, &room), TVR_OK);
  // Only the value 1 holds the derived studio still; 0 and 2 both let it shift. The flag is
  // therefore compared with 1 and not taken as true or false.
  for (int16_t follow : {int16_t{0}, int16_t{1}, int16_t{2}}) {
    SCOPED_TRACE(follow);
    const double id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Back to the identity in each pass, or the shifts would add up.
    ASSERT_EQ(TvrStudioSetDerivedTransform(studio_, id), TVR_OK);
    ASSERT_EQ(TvrRenderRoomSetFlag(room, follow), TVR_OK);
    const double shift[3] = {1, 2, 3};
    ASSERT_EQ(itvrSpShiftDerivedStudio(view_, shift), TVR_OK);
    double d[12];
    ASSERT_EQ(TvrStudioGetDerivedTransform(studio_, d), TVR_OK);
    EXPECT_EQ(d[9], follow == 1 ? 0.0 : 1.0);
    EXPECT_EQ(d[11], follow == 1 ? 0.0 : 3.0);
  }
}

TEST_F(NavCamera, ClientTableIsCopiedWholeAndDestroyClearsCurrent) {
  // Just two slots are set, unlike the table the fixture installed.
  TvrSpinClientOps ops{};
  ops.start_timer = [](TvrWindow*, TvrView*, TvrSpinClientState*, int32_t, TvrSpinTimerFn,
                       TvrWindow*, TvrSpinData*) -> uintptr_t { return 7; };
  ops.stop_timer = [](TvrWindow*, TvrView*, TvrSpinClientState*, uintptr_t) {};
  ASSERT_EQ(itvrSpCopyClientOps(spin_, &ops), TVR_OK);
  EXPECT_EQ(spin_->ops->start_timer, ops.start_timer);
  EXPECT_EQ(spin_->ops->stop_timer, ops.stop_timer);
  // The fixture's table had this slot. Its being null now shows that a copy replaces the table and
  // does not merge into it.
  EXPECT_EQ(spin_->ops->window_size, nullptr);

  TvrSpinData* other = new_record(w_, doc_, ref_, view_, recording_ops());
  // The record made current is not the one destroyed next, yet destroying any record leaves none
  // current. Code that holds several records must set the current one again afterwards.
  itvrSpSetCurrent(spin_);
  itvrSpDestroySpinData(other);
  EXPECT_EQ(itvrSpCurrent(), nullptr) << "another window's record was current";
  // Null is accepted and does nothing.
  itvrSpDestroySpinData(nullptr);
}

// The model: a scene seen through a perspective camera four units away. A
// zoom about a centre keeps the centre's window position; a spin about a
// placed centre turns the studio about that point.
TEST_F(NavCamera, ZoomKeepsTheCentreAndSpinTurnsAboutIt) {
  perspective();
  const double camera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -4};
  ASSERT_EQ(TvrCameraSetTransform(camera_, camera), TVR_OK);
  spin_->client.allow_3d = 1;
  const double p[3] = {0.1, -0.05, 0.5};
  const double x[3] = {1, 0, 0};
  ASSERT_EQ(itvrSpSetCentre(spin_, p, x), TVR_OK);
  double shown[3];
  itvrSpWorldToWindow(spin_, spin_->motion->centre_world, shown);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(shown[i], p[i], 1e-9) << "placing keeps the image";

  // Taken once the centre is placed, so that the zoom step starts from this view.
  ASSERT_EQ(itvrSpTakeSnapshot(spin_), TVR_OK);
  // Resets the last position, so the zoom step below counts as a move, which style 0 answers with
  // 1.
  spin_->client.press_x = spin_->client.press_y = -999999.0;
  // Straight above or below the centre: no sideways part that could turn the zoom into a roll,
  // which the 3-D setting would allow.
  double pos[3] = {p[0], p[1] - 60, 0};  // b = -60 from the centre
  ASSERT_EQ(itvrSpZoomStep(spin_, w_, pos, 0, 0, nullptr), 1);
  // Only growth is checked here, since the factors themselves are tested above; what matters is
  // that the view changed while the centre stayed.
  EXPECT_GT(viewport().scale, 1.0);
  itvrSpWorldToWindow(spin_, spin_->motion->centre_world, shown);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(shown[i], p[i], 1e-9) << "the zoom keeps the centre";

  // A quarter turn about the view axis through the centre.
  double s0[12];
  ASSERT_EQ(TvrStudioGetTransform(studio_, s0), TVR_OK);
  // A pointer into the live motion record, so later uses read the centre as it stands then.
  const double* cw = spin_->motion->centre_world;
  const double axis[3] = {0, 0, 1};
  ASSERT_EQ(itvrSpRotate(spin_, axis, kPi / 2), TVR_OK);
  double s[12];
  ASSERT_EQ(TvrStudioGetTransform(studio_, s), TVR_OK);

  // Row-vector studio map p S = p R0 + t0; the turn about c: (p - c) R0 M^T + c R0 + t0.
  Eigen::Matrix3d r0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r0(i, j) = s0[3 * i + j];
  const Eigen::RowVector3d t0(s0[9], s0[10], s0[11]), c(cw[0], cw[1], cw[2]);
  // Eigen builds rotations for column vectors; the transpose turns the same way for the row
  // vectors used here.
  const Eigen::Matrix3d turn =
      Eigen::AngleAxisd(kPi / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix().transpose();
  const Eigen::Matrix3d r = r0 * turn;
  // The translation follows from the centre keeping its place: c r + t = c r0 + t0. Rotation alone
  // would swing the studio about its own origin.
  const Eigen::RowVector3d t = c * r0 + t0 - c * r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(s[3 * i + j], r(i, j), 1e-9) << i << j;
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(s[9 + j], t(j), 1e-9) << j;
  itvrSpWorldToWindow(spin_, cw, shown);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(shown[i], p[i], 1e-9) << "the centre stays put";
}

}  // namespace
