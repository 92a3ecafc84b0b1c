// The navigation record of a window: creation and refresh, begin and end of
// a navigation with the client's calls, the repeating client timer, and the
// step timing on the test clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "fileaccess/hfz_ospath.h"
#include "tvr/tvrtoolkit/activity/tests/view_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// The client callbacks here write each call they get into one shared list as text, and the tests
// compare that list, in order, with what beginning and ending a navigation should cause. The
// fixture empties the list and the refusal code before a test and deletes the window after it.
// Each test first calls itvrSpInitSpinData, since the other calls work on the record it sets up
// for the window. Step timing runs on a manually advanced clock, so the expected times are exact.
std::vector<std::string> g_calls;
// Result of the recorded begin_motion: 0 lets the navigation start, and another value must come
// back unchanged from itvrSpBeginMotion.
int g_refuse = 0;

// The lambdas capture nothing, as the slots are plain function pointers; what they record or
// return therefore goes through the globals above.
TvrSpinClientOps recording_ops() {
  TvrSpinClientOps ops{};
  ops.redraw = [](TvrWindow*) { g_calls.emplace_back("redraw"); };
  ops.begin_motion = [](TvrWindow*, TvrView*, TvrSpinClientState*, int32_t* kind, int32_t* allow,
                        int32_t one) {
    g_calls.emplace_back("begin " + std::to_string(one));
    *kind = 42;
    *allow = 1;
    return g_refuse;
  };
  ops.end_motion = [](TvrWindow*, TvrView*, TvrSpinClientState*, int32_t* kind) {
    // Logs the kind handed back by the record: "end 42" proves that the value written at begin was
    // kept until the end.
    g_calls.emplace_back("end " + std::to_string(*kind));
  };
  ops.pan_ends = [](TvrWindow*, TvrView*, TvrSpinClientState*) {
    g_calls.emplace_back("pan ends");
    return 0;
  };
  ops.snapshot_taken = [](TvrWindow*, TvrView*, TvrSpinClientState*) {
    g_calls.emplace_back("snapshot");
    return 0;
  };
  ops.motion_ended = [](TvrWindow*, int32_t id) {
    g_calls.emplace_back("ended " + std::to_string(id));
  };
  // The timer function is dropped, so no tick ever runs. The id 9 returned here must reappear in
  // "stop 9".
  ops.start_timer = [](TvrWindow*, TvrView*, TvrSpinClientState*, int32_t interval, TvrSpinTimerFn,
                       TvrWindow*, TvrSpinData*) -> uintptr_t {
    g_calls.emplace_back("timer " + std::to_string(interval));
    return 9;
  };
  ops.stop_timer = [](TvrWindow*, TvrView*, TvrSpinClientState*, uintptr_t id) {
    g_calls.emplace_back("stop " + std::to_string(id));
  };
  return ops;
}

class NavRecord : public ViewWindowTest {
 protected:
  void SetUp() override {
    ViewWindowTest::SetUp();
    g_calls.clear();
    g_refuse = 0;
    ASSERT_NO_FATAL_FAILURE(memory_window_with_empty_scene());
    ops_ = recording_ops();
  }
  void TearDown() override {
    // The window goes first because deleting it is what clears the current record checked below.
    if (w_) TvrWindowDelete(w_);  // releases "SPIN_DATA"
    w_ = nullptr;
    EXPECT_EQ(itvrSpCurrent(), nullptr);
    ViewWindowTest::TearDown();
  }
  TvrSpinClientOps ops_{};
};

TEST_F(NavRecord, InitCreatesOnceAndRefreshes) {
  TvrSpinData* spin = nullptr;
  ASSERT_EQ(itvrSpInitSpinData(w_, ref_, 1, &ops_, &spin), TVR_OK);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(itvrSpCurrent(), spin);
  EXPECT_EQ(spin->view, view_);
  EXPECT_EQ(spin->document, doc_);
  EXPECT_EQ(spin->motion->motion_id, -1);
  EXPECT_EQ(spin->motion->first_step_pending, 1);
  EXPECT_EQ(spin->client.press_x, -999999.0);
  EXPECT_EQ(spin->ops->stop_timer, ops_.stop_timer) << "the whole table is copied";

  // Spoil two values so that the second init has something to reset: style 2 back to 0, speed 3.0
  // back to 1.0.
  spin->motion->style = 2;
  spin->motion->fly_speed = 3.0;
  TvrSpinData* again = nullptr;
  ASSERT_EQ(itvrSpInitSpinData(w_, ref_, 0, &ops_, &again), TVR_OK);
  EXPECT_EQ(again, spin) << "kept, rebound and reset";
  EXPECT_EQ(spin->motion->style, 0);
  EXPECT_EQ(spin->motion->fly_speed, 1.0);
  EXPECT_EQ(spin->client.allow_3d, 0);

  TvrSpinData* got = nullptr;
  EXPECT_EQ(itvrSpGetSpinData(w_, &got), TVR_OK);
  EXPECT_EQ(got, spin);
  EXPECT_EQ(itvrSpGetSpinData(w_, nullptr), TVR_NULL_OUTPUT);
  // The style and activity queries answer by status: TVR_OK means yes, TVR_FAILED means no.
  EXPECT_EQ(TvrSpIsStyle0(w_), TVR_OK);
  EXPECT_EQ(TvrSpIsStyle2(w_), TVR_FAILED);
}

TEST_F(NavRecord, BeginAndEndWithTheClient) {
  TvrSpinData* spin = nullptr;
  ASSERT_EQ(itvrSpInitSpinData(w_, ref_, 0, &ops_, &spin), TVR_OK);
  int16_t mode = 0;
  // Start from mode 0, so that the 1 during navigation and the 0 after it can be told apart.
  ASSERT_EQ(TvrWindowSetRealTimeMode(w_, 0), TVR_OK);

  g_refuse = 1009;
  EXPECT_EQ(itvrSpBeginMotion(spin), 1009);
  EXPECT_EQ(TvrSpIsActive(w_), TVR_FAILED) << "a refusal changes nothing";
  EXPECT_EQ(spin->saved_real_time, -1);

  g_refuse = 0;
  // The refused begin was logged too; without this the list below would hold "begin 1" twice.
  g_calls.clear();
  spin->motion->pending_scale = 2.0;
  ASSERT_EQ(itvrSpBeginMotion(spin), TVR_OK);
  EXPECT_EQ(TvrSpIsActive(w_), TVR_OK);
  EXPECT_EQ(spin->client.allow_3d, 1) << "the client's value";
  EXPECT_EQ(spin->client.motion_running, 1);
  EXPECT_EQ(spin->motion->pending_scale, 1.0);
  ASSERT_EQ(TvrWindowGetRealTimeMode(w_, &mode), TVR_OK);
  EXPECT_EQ(mode, 1) << "the record's real-time flag while navigating";
  EXPECT_EQ(g_calls, (std::vector<std::string>{"begin 1", "snapshot"}));

  // A rate-style pan: the client timer runs and is stopped once at the end.
  spin->motion->style = TVR_SP_STYLE_RATE;
  spin->motion->sub_motion = TVR_SP_SUB_PAN;
  spin->motion->motion_id = 5;
  ASSERT_EQ(itvrSpStartClientTimer(spin, 3, nullptr), TVR_OK);
  // A second start on a running timer is accepted, and the end must still stop it just once.
  ASSERT_EQ(itvrSpStartClientTimer(spin, 3, nullptr), TVR_OK);
  g_calls.clear();
  ASSERT_EQ(itvrSpEndMotionNotify(spin), TVR_OK);
  // The order matters: the client's timer is stopped before its end_motion runs, and "ended 5"
  // shows that the id is reported although the record afterwards holds -1.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"pan ends", "stop 9", "end 42", "redraw", "ended 5"}));
  EXPECT_EQ(spin->motion->motion_id, -1);
  EXPECT_EQ(spin->motion->style, 0);
  ASSERT_EQ(TvrWindowGetRealTimeMode(w_, &mode), TVR_OK);
  EXPECT_EQ(mode, 0) << "restored";

  g_calls.clear();
  // Ending an idle record is a silent success here, while TvrSpEnd reports the same state as a
  // failure.
  ASSERT_EQ(itvrSpEndMotion(spin), TVR_OK);
  EXPECT_TRUE(g_calls.empty()) << "a second end does nothing";
  EXPECT_EQ(TvrSpEnd(w_, 0), TVR_FAILED) << "not active";
}

TEST_F(NavRecord, ReplayTimesAndStepTiming) {
  TvrSpinData* spin = nullptr;
  ASSERT_EQ(itvrSpInitSpinData(w_, ref_, 0, &ops_, &spin), TVR_OK);
  // The sign of the factor is dropped, so -2.0 is stored as 2.0; a factor of 0 switches replay off
  // and stores 1.0.
  EXPECT_EQ(TvrSpSetReplayTimes(w_, 1, -2.0), TVR_OK);
  EXPECT_EQ(spin->motion->replay_step_times, 1);
  EXPECT_EQ(spin->motion->step_time_factor, 2.0);
  EXPECT_EQ(TvrSpSetReplayTimes(w_, 1, 0.0), TVR_OK);
  EXPECT_EQ(spin->motion->replay_step_times, 0);
  EXPECT_EQ(spin->motion->step_time_factor, 1.0);

  zizManualClock clock(1000);
  const int saved_mode = get_app_run_mode();
  set_app_run_mode(1);
  // Replay has to be switched on again, as the zero factor above turned it off.
  ASSERT_EQ(TvrSpSetReplayTimes(w_, 1, 2.0), TVR_OK);
  // The rows depend on their order: only the first restarts the timer, so measured time adds up
  // from 0 to 0.3 to 1.3 seconds.
  struct Case {
    const char* name;
    int32_t restart;
    int64_t advance_us;
    double recorded;
    double measured;  // seconds since the restart, before the factor
    int32_t skip;
  } const kCases[] = {
      {"restart at zero", 1, 0, 0.5, 0.0, 0},
      {"behind the recording", 0, 300000, 0.5, 0.3, 1},
      {"ahead of the recording", 0, 0, 0.7, 0.3, 0},
      {"no recorded time never skips", 0, 1000000, 0.0, 1.3, 0},
      {"negative recorded time never skips", 0, 0, -1.0, 1.3, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    clock.advance(c.advance_us);
    spin->motion->restart_step_timer = c.restart;
    spin->motion->recorded_step_time = c.recorded;
    ASSERT_EQ(itvrSpTimeStep(spin), TVR_OK);
    // The factor counts only with a positive recorded time. In the second row 0.3 s becomes 0.6,
    // past the recorded 0.5, so the redraw is skipped; in the third the same 0.6 is short of 0.7
    // and it is not.
    const double factor = c.recorded > 0.0 ? 2.0 : 1.0;
    EXPECT_NEAR(spin->motion->last_step_time, c.measured * factor, 1e-12);
    EXPECT_EQ(spin->motion->skip_redraw, c.skip);
    // The restart request is used up by one step.
    EXPECT_EQ(spin->motion->restart_step_timer, 0);
  }
  set_app_run_mode(saved_mode);
}

}  // namespace

namespace {

TEST_F(NavRecord, ProgramBeginAndStyles) {
  TvrSpinData* spin = nullptr;
  ASSERT_EQ(itvrSpInitSpinData(w_, ref_, 0, &ops_, &spin), TVR_OK);
  EXPECT_EQ(TvrSpEnd(w_, 0), TVR_FAILED) << "idle";
  // The requested style waits in the record until TvrSpBegin moves it into the motion and resets
  // the request to 0.
  ASSERT_EQ(TvrSpSetRequestedStyle(w_, 2), TVR_OK);
  ASSERT_EQ(TvrSpBegin(w_, 4), TVR_OK);
  EXPECT_EQ(spin->motion->style, 2);
  EXPECT_EQ(spin->motion->motion_id, 4);
  EXPECT_EQ(spin->requested_style, 0);
  EXPECT_EQ(TvrSpBegin(w_, 6), TVR_FAILED) << "already running";
  // The failed begin replaces the running id 4 with -1, yet the navigation stays active, as the
  // successful end below shows.
  EXPECT_EQ(spin->motion->motion_id, -1);
  ASSERT_EQ(TvrSpSetStyle1(w_), TVR_OK);
  EXPECT_EQ(TvrSpIsStyle1(w_), TVR_OK);
  EXPECT_EQ(TvrSpEnd(w_, -1), TVR_OK);
  EXPECT_EQ(TvrSpIsActive(w_), TVR_FAILED);
  EXPECT_EQ(TvrSpIsStyle0(w_), TVR_OK) << "every end goes back to direct";

  // Set by hand so that the refresh has a value to clear.
  spin->client.allow_3d = 1;
  ASSERT_EQ(itvrSpRefreshView(w_), TVR_OK);
  EXPECT_EQ(spin->view_ref, ref_);
  EXPECT_EQ(spin->view, view_);
  EXPECT_EQ(spin->client.allow_3d, 0) << "without slot 7";
}

}  // namespace
