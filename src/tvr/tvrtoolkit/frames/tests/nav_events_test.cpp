// Navigation driven by a window's real events: pointer, wheel and 3-D device
// records through the window's dispatch, recorded as a trail and replayed
// into the same callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "coretools/ct_startup.h"
#include "fileaccess/hfz_ospath.h"
#include "tvr/tvrtoolkit/activity/tests/view_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/activity/tvr_devvalues.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// Sends pointer, wheel and device records through the window's dispatch to the navigation
// callbacks and compares where the studio, camera and viewport end up. The fixture shows a scene
// first, then makes the spin data, then attaches the callbacks that use it. Small helpers build
// the records, and snapshots of the view are taken and put back between runs. While a trail sink
// is set, the recorded lines gather in this list, and the replay test feeds them back one by one.
// Time comes from a clock moved by hand.
std::vector<std::u16string> g_lines;
// Copies the line into the list, so nothing depends on how long the recorder keeps its buffer.
void sink(const wchar16* line) { g_lines.emplace_back(line); }

// The Shift bit of an event's modifiers; further down, 0x20000 is Ctrl and 0x80000 is Alt.
constexpr int32_t kShift = 0x10000;

// The camera state navigation moves.
struct Place {
  // Each transform is nine numbers of rotation followed by the position in 9 to 11, which is why a
  // later test reads the position at t + 9 and the depth at t[11].
  double studio[12], camera[12];
  double x_offset, y_offset, scale;
};

class NavEvents : public ViewWindowTest {
 protected:
  void SetUp() override {
    ViewWindowTest::SetUp();
    // A fixed screen size keeps the pixel positions in the tests independent of the default;
    // teardown restores the default.
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(TvrWindowCreate(&w_, 77, 3.0, 2.0, 0, 0.0, 0.0), TVR_OK);
    ASSERT_EQ(TvrWindowSetName(w_, u"nav"), TVR_OK);
    ASSERT_NO_FATAL_FAILURE(show_empty_scene());
    ASSERT_EQ(TvrCameraSetProjectionParams(camera_, TVR_PROJECTION_PERSPECTIVE, -2.0, -0.5, -10.0),
              TVR_OK);
    const double cam[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -4};
    ASSERT_EQ(TvrCameraSetTransform(camera_, cam), TVR_OK);
    ASSERT_EQ(itvrSpInitSpinData(w_, ref_, 1, &ops_, &spin_), TVR_OK);
    ASSERT_EQ(itvrSpCreateCallbacks(w_, ref_, nullptr, &spin_), TVR_OK);
    g_lines.clear();
  }
  void TearDown() override {
    // The sink goes first, so a test that stopped early can't keep recording while the window is
    // taken down.
    StTrailSetSink(nullptr);
    if (w_) TvrWindowDelete(w_);
    // Cleared so that the base teardown doesn't meet a pointer to a deleted window.
    w_ = nullptr;
    itvrSetScreenSize(TVR_SCREEN_DEFAULT_WIDTH, TVR_SCREEN_DEFAULT_HEIGHT);
    ViewWindowTest::TearDown();
  }
  // Returns the dispatch result: 1 when a navigation callback consumed the event, 0 when nothing
  // took it. Button 0 is a bare move, 4 a middle press and 32 a middle release.
  int pointer(double px, double py, int32_t button, int32_t modifiers = 0, int32_t wheel = 0) {
    TvrEventRecord e{};
    e.kind = TVR_EVENT_POINTER;
    e.modifiers = modifiers;
    e.pointer.x = px;
    e.pointer.y = py;
    e.pointer.button = button;
    e.pointer.wheel = wheel;
    return TvrWindowProcessEvent(&e, w_);
  }
  int device(const double* axes) {
    TvrEventRecord e{};
    e.kind = TVR_EVENT_DEVICE;
    for (int k = 0; k < 6; ++k) e.device.axes[k] = axes[k];
    // -1 stands for no button, so the record is handled as motion.
    e.device.deviceButton = -1;
    return TvrWindowProcessEvent(&e, w_);
  }
  // A middle drag from (x0, y) to x1 in three moves; whether the marker was
  // recorded while it ran.
  bool drag(double x0, double x1, double y, int32_t modifiers) {
    // The pointer is first moved to the press point without a button, then pressed there. With x
    // from 400 to 520 and y = 300 the moves go to (440, 301), (480, 302) and (520, 303), and the
    // release repeats the last point.
    pointer(x0, y, 0, modifiers);
    pointer(x0, y, 4, modifiers);
    for (int i = 1; i <= 3; ++i) {
      clock_.advance(20000);
      EXPECT_EQ(pointer(x0 + (x1 - x0) * i / 3, y + i, 0, modifiers), 1);
    }
    // Read before the release, because ending the motion drops the marker segment.
    const bool marker = spin_->motion->marker_segment != nullptr;
    EXPECT_EQ(pointer(x1, y + 3, 32, modifiers), 1);
    return marker;
  }
  // Takes a point in window coordinates to pixels. The matrix is applied to a row vector, so the
  // offsets sit in row 3; depth plays no part and there is no perspective divide.
  void pixel_of(const double* p, double* px, double* py) {
    const auto& m = w_->matrices.to_device.matrix;
    *px = p[0] * m[0][0] + p[1] * m[1][0] + m[3][0];
    *py = p[0] * m[0][1] + p[1] * m[1][1] + m[3][1];
  }
  Place place() {
    Place p{};
    EXPECT_EQ(TvrStudioGetTransform(studio_, p.studio), TVR_OK);
    EXPECT_EQ(TvrCameraGetTransform(camera_, p.camera), TVR_OK);
    TvrViewMap map{};
    EXPECT_EQ(TvrWindowGetViewport(w_, &map), TVR_OK);
    p.x_offset = map.x_offset, p.y_offset = map.y_offset, p.scale = map.scale;
    return p;
  }
  // Reads the current map first and replaces three fields, so the rest of the viewport is kept. A
  // failed assertion here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void put(const Place& p) {
    ASSERT_EQ(TvrStudioSetTransform(studio_, p.studio), TVR_OK);
    ASSERT_EQ(TvrCameraSetTransform(camera_, p.camera), TVR_OK);
    TvrViewMap map{};
    ASSERT_EQ(TvrWindowGetViewport(w_, &map), TVR_OK);
    map.x_offset = p.x_offset, map.y_offset = p.y_offset, map.scale = p.scale;
    ASSERT_EQ(TvrWindowSetViewport(w_, &map), TVR_OK);
  }
  // A plain sum of absolute differences over unlike quantities. It has no unit and is good only
  // for telling "same" from "moved" against a threshold.
  static double distance(const Place& a, const Place& b) {
    double d = std::fabs(a.x_offset - b.x_offset) + std::fabs(a.y_offset - b.y_offset) +
               std::fabs(a.scale - b.scale);
    for (int i = 0; i < 12; ++i)
      d += std::fabs(a.studio[i] - b.studio[i]) + std::fabs(a.camera[i] - b.camera[i]);
    return d;
  }
  int count(const char16_t* head) {
    int n = 0;
    // rfind with position 0 can match only at the start of the line, so this counts lines
    // beginning with the given text.
    for (const auto& l : g_lines) n += l.rfind(head, 0) == 0;
    return n;
  }

  zizManualClock clock_{1000};
  TvrSpinClientOps ops_{};
  TvrSpinData* spin_ = nullptr;
};

// Spin, pan, wheel zoom and a device pan from real event records; the trail
// of them replays to the same camera from the starting one.
TEST_F(NavEvents, ATrailOfEventsReplaysToTheSamePlace) {
  ASSERT_EQ(StTrailSetSink(sink), TVR_OK);
  ASSERT_EQ(TvrSpSetRecordTimes(w_, 1), TVR_OK);
  const Place start = place();

  EXPECT_TRUE(drag(400, 520, 300, 0)) << "the marker is drawn while the spin runs";
  const Place spun = place();
  EXPECT_GT(distance(spun, start), 1e-3) << "the hot middle drag spun";
  // The motion must be over after the release; a spin that ran on would move the view between the
  // snapshots that follow.
  EXPECT_EQ(spin_->motion->active, 0);
  drag(600, 700, 500, kShift);
  const Place panned = place();
  EXPECT_GT(distance(panned, spun), 1e-6) << "the Shift drag panned";
  EXPECT_EQ(pointer(650, 450, 0, 0, -1), 1);
  const Place zoomed = place();
  EXPECT_NEAR(zoomed.scale, panned.scale * 1.25, 1e-12) << "one wheel notch zoomed in";
  const double axes[6] = {0.1, 0, 0, 0, 0, 0};
  EXPECT_EQ(device(axes), 1);
  const Place end = place();
  // Compared with the previous snapshot, not with zero, because the Shift drag has already moved
  // the offset.
  EXPECT_NEAR(end.x_offset - zoomed.x_offset, 0.45, 1e-12) << "the device panned";

  EXPECT_GT(count(u">M TvrBut nav "), 0);
  EXPECT_GT(count(u">M TvrSpin nav "), 0);
  EXPECT_GT(count(u">M TvrPan nav "), 0);
  EXPECT_GT(count(u">G TvrTime nav \" \" 0 "), 0) << "the step times";
  // One device record was sent, so exactly one line is expected; the drags are only required to
  // have left some.
  EXPECT_EQ(count(u">3 Tvr3dMove nav "), 1);

  // A fresh camera, record and clock; the lines drive the same callbacks.
  const std::vector<std::u16string> trail = g_lines;
  // With the sink removed, the replay doesn't record itself.
  ASSERT_EQ(StTrailSetSink(nullptr), TVR_OK);
  ASSERT_NO_FATAL_FAILURE(put(start));
  // Navigation state left by the recording is reset, so the replay begins as the first drag did.
  // The callbacks are not created a second time.
  ASSERT_EQ(itvrSpInitSpinData(w_, ref_, 1, &ops_, &spin_), TVR_OK);
  ASSERT_EQ(TvrSpSetRecordTimes(w_, 0), TVR_OK);
  ASSERT_EQ(TvrSpSetReplayTimes(w_, 1, 1.0), TVR_OK);
  // This clock starts elsewhere and steps by 10000 where the drags used 20000, so the replay can't
  // match just by running at the recorded pace; the step times have to come from the trail.
  zizManualClock replay_clock(5000);
  for (const auto& line : trail) {
    SCOPED_TRACE(std::string(line.begin(), line.end()));
    replay_clock.advance(10000);
    ASSERT_EQ(StTrailProcessLine(line.c_str()), TVR_OK);
  }
  EXPECT_LT(distance(place(), end), 1e-9) << "the replay lands where the recording ended";
}

// A middle drag moves by the whole distance from the press point, however
// the moves come: one move out of the dead zone, two, or many, end at the
// same place; the move that leaves the dead zone is not lost.
TEST_F(NavEvents, ADragMovesFromThePressPointInOneMoveOrMany) {
  constexpr int32_t C = 0x20000;
  const Place start = place();
  struct Case {
    const char* name;
    int32_t modifiers;
  } const kCases[] = {{"spin", 0}, {"pan", kShift}, {"zoom", C}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Place> ends;
    // Three ways to cover the same 80 pixels: at once, in halves, and in five steps of which the
    // first is only 5 pixels.
    for (const std::vector<double>& moves :
         {std::vector<double>{480}, std::vector<double>{440, 480}, std::vector<double>{405, 420, 440, 460, 480}}) {
      ASSERT_NO_FATAL_FAILURE(put(start));
      pointer(400, 300, 0, c.modifiers);
      pointer(400, 300, 4, c.modifiers);
      for (double x : moves) {
        clock_.advance(20000);
        // The zoom drag runs diagonally: x = 440 gives y = 340, and x = 480 gives 380, which is
        // also where the release comes. The release therefore adds no distance.
        pointer(x, 300 + (c.modifiers == C ? (x - 400) : 0), 0, c.modifiers);
      }
      pointer(480, c.modifiers == C ? 380 : 300, 32, c.modifiers);
      EXPECT_EQ(spin_->motion->active, 0);
      ends.push_back(place());
    }
    // Guards the two comparisons below, which would also hold if no drag moved anything.
    EXPECT_GT(distance(ends[0], start), 1e-3) << "a single move moved the view";
    EXPECT_LT(distance(ends[0], ends[2]), 1e-6) << "one move and many end alike";
    EXPECT_LT(distance(ends[1], ends[2]), 1e-6) << "two moves and many end alike";
  }
}

// Style 3 reached by Alt+Shift+Ctrl middle presses flies: pointer events
// held on the camera target (as the client timer repeats them) dolly it.
TEST_F(NavEvents, PointerEventsFly) {
  constexpr int32_t S = 0x10000, C = 0x20000, A = 0x80000;
  double t[12], target[3], px = 0, py = 0;
  ASSERT_EQ(TvrCameraGetTransform(camera_, t), TVR_OK);
  itvrSpCameraToWindow(spin_, t + 9, target);
  pixel_of(target, &px, &py);
  // Rounded to whole pixels, so the pointer is at most half a pixel from the target on each axis.
  px = std::round(px), py = std::round(py);
  pointer(px, py, 0, S | C);
  pointer(px, py, 4, S | C);
  pointer(px, py, 32, S | C);
  for (int i = 0; i < 3; ++i) {
    pointer(px, py, 4, A | S | C);
    pointer(px, py, 32, A | S | C);
  }
  // Stops the test here if the presses led to another style, since the next press would then start
  // a different motion.
  ASSERT_EQ(spin_->motion->style, TVR_SP_STYLE_FLY);
  // Pressed without modifiers and not released, so the fly keeps running through the moves below.
  pointer(px, py, 4);
  ASSERT_EQ(spin_->motion->fly_running, 1);
  const double depth = t[11];
  // The pointer stays on one pixel; the camera moves because each event is a step of the fly, not
  // because the pointer travelled.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pointer(px, py, 0), 1);
  ASSERT_EQ(TvrCameraGetTransform(camera_, t), TVR_OK);
  EXPECT_NE(t[11], depth) << "the fly moved the camera";
  // No release was sent, so the motion is ended by hand before teardown deletes the window.
  itvrSpEndMotion(spin_);
}

// Attached at creation: "TvrBut" and the device objects take events; after
// the release no event reaches navigation.
TEST_F(NavEvents, ReleaseDetachesEverything) {
  EXPECT_EQ(pointer(100, 100, 0), 0) << "a bare move reaches no navigation object";
  EXPECT_EQ(pointer(100, 100, 0, 0, -1), 1) << "the wheel reaches \"TvrBut\"";
  const double axes[6] = {0, 0.2, 0, 0, 0, 0};
  EXPECT_EQ(device(axes), 1);
  ASSERT_EQ(itvrSpReleaseSpinData(w_, &spin_), TVR_OK);
  // The release clears all five callback pointers but leaves the spin data itself readable, and
  // the callbacks can be attached to it again below.
  for (TvrCallback* cb : {spin_->time_cb, spin_->button_cb, spin_->motion_cb,
                          spin_->device_button_cb, spin_->device_motion_cb})
    EXPECT_EQ(cb, nullptr);
  EXPECT_EQ(pointer(100, 100, 0, 0, -1), 0);
  EXPECT_EQ(device(axes), 0);
  ASSERT_EQ(itvrSpCreateCallbacks(w_, ref_, nullptr, &spin_), TVR_OK) << "created again";
  EXPECT_EQ(pointer(100, 100, 0, 0, 1), 1);
  TvrSpinData* none = nullptr;
  // A null spin data and a null place to find it in are both refused with the same code.
  EXPECT_EQ(itvrSpCreateCallbacks(w_, ref_, nullptr, &none), TVR_NULL_OUTPUT);
  EXPECT_EQ(itvrSpCreateCallbacks(w_, ref_, nullptr, nullptr), TVR_NULL_OUTPUT);
}

// Replaying a trail older than version 1251 in run mode 1: the button
// callback passes every event on.
TEST_F(NavEvents, OldTrailsPassEventsOn) {
  const int saved_mode = get_app_run_mode();
  struct Case {
    // An event is passed on (0) only when the run mode is 1 and a known version is below 1251:
    // 1250 is passed on, 1251 is consumed. Version 0 does not count as old.
    int mode, version, consumed;
  } const kCases[] = {{1, 1250, 0}, {1, 1251, 1}, {0, 1250, 1}, {1, 0, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.version);
    set_app_run_mode(c.mode);
    trl_input_version_set(c.version);
    EXPECT_EQ(TvrSpTrailTooOld(), 1 - c.consumed);
    EXPECT_EQ(pointer(100, 100, 0, 0, -1), c.consumed);
  }
  // Both settings outlive the fixture, so they are put back; version 0 keeps later tests from
  // being treated as an old trail.
  trl_input_version_set(0);
  set_app_run_mode(saved_mode);
}

// A valuator event is of a kind the window's dispatch does not route.
TEST_F(NavEvents, ValuatorEventIsNotRouted) {
  TvrEventRecord e{};
  EXPECT_EQ(tvri_fill_valuator_event(4, 250.0f, &e), 1);
  EXPECT_EQ(e.kind, 2);
  int32_t word = 0;
  // The filler stores an integer in the leading bytes of a double field. Copying the bytes reads
  // it without converting the double.
  std::memcpy(&word, &e.pointer.x, sizeof word);
  EXPECT_EQ(word, 5);
  EXPECT_DOUBLE_EQ(e.pointer.y, 2.0);
  EXPECT_EQ(TvrWindowProcessEvent(&e, w_), 0);
}

}  // namespace
