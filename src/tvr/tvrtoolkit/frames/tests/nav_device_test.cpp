// 3-D device navigation: the sensitivity clamps, the button modes, and
// device noise that must not move the view; the dominant axis of values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvr/tvrtoolkit/activity/tests/view_test_util.h"
#include "tvr/tvrtoolkit/frames/tvr_device3d.h"
#include "tvr/tvrtoolkit/activity/tvr_devvalues.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// Calls the 3-D device button and motion callbacks directly on a memory window with an empty
// scene, then reads back the sensitivity, the mode and the viewport. Sensitivity and mode are set
// without naming a window, so the fixture puts both to known values before and after each of its
// tests. Two client hooks append to this list, which shows whether a motion redrew and in what
// order the hooks ran. The dominant axis check works on plain float arrays and needs no window.
std::vector<std::string> g_calls;

class NavDevice : public ViewWindowTest {
 protected:
  void SetUp() override {
    ViewWindowTest::SetUp();
    g_calls.clear();
    tvri_set_3d_device_scale(1.0);
    tvri_set_3d_device_mode(3);
    ASSERT_NO_FATAL_FAILURE(memory_window_with_empty_scene());
    TvrSpinClientOps ops{};
    // The hooks capture nothing, so they can serve as plain function pointers and must report
    // through a global.
    ops.redraw = [](TvrWindow*) { g_calls.emplace_back("redraw"); };
    ops.after_step = [](TvrWindow*, TvrView*, TvrSpinClientState*, int32_t) {
      g_calls.emplace_back("after step");
    };
    ASSERT_EQ(itvrSpInitSpinData(w_, ref_, 1, &ops, &spin_), TVR_OK);
  }
  void TearDown() override {
    tvri_set_3d_device_scale(1.0);
    tvri_set_3d_device_mode(3);
    ViewWindowTest::TearDown();
  }
  TvrSpinData* spin_ = nullptr;
};

TEST_F(NavDevice, SensitivityClamps) {
  // The setter returns the value it replaces. 100 is cut to 64 and 0 is raised to 1/64 = 0.015625,
  // so the sensitivity can't become zero.
  EXPECT_EQ(tvri_set_3d_device_scale(100.0), 1.0) << "the previous value";
  EXPECT_EQ(tvri_get_3d_device_scale(), 64.0);
  tvri_set_3d_device_scale(0.0);
  EXPECT_EQ(tvri_get_3d_device_scale(), 0.015625);
  tvri_set_3d_device_scale(1.0);
  const double none[6] = {};
  // Button n has the code 32 << n, so this is button 4, which halves the sensitivity. Six presses
  // take 1.0 to 1/64; the last two must leave it there.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(itvrSp3dButtonCb(w_, 32 << 4, none, 512, 0, nullptr), 0);
  EXPECT_EQ(tvri_get_3d_device_scale(), 0.015625) << "eight halvings stop at 1/64";
}

TEST_F(NavDevice, ButtonModes) {
  const double none[6] = {};
  struct Case {
    const char* name;
    // The mode is a set of bits: 1 for translations, 2 for rotations, 4 for the flag of button 3.
    // Mode 3 with button 3 thus becomes 7, and button 7 turns 6 back into 3. A result of 1 means
    // the button was not handled, and the mode stays as it was.
    int32_t mode, button;
    int result;
    int32_t after;
  } const kCases[] = {
      {"button 1 from both: rotations only", 3, 64, 0, 2},
      {"button 1 again: both", 2, 64, 0, 3},
      {"button 2 from translations: both", 1, 128, 0, 3},
      {"button 2 from both: translations only", 3, 128, 0, 1},
      {"button 3 toggles the flag", 3, 256, 0, 7},
      {"button 7 resets", 6, 4096, 0, 3},
      {"button 0 is not handled", 3, 32, 1, 3},
      {"button 6 is not handled", 2, 2048, 1, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tvri_set_3d_device_mode(c.mode);
    EXPECT_EQ(itvrSp3dButtonCb(w_, c.button, none, c.button, 0, nullptr), c.result);
    EXPECT_EQ(tvri_get_3d_device_mode(), c.after);
  }
}

TEST_F(NavDevice, MotionSteps) {
  struct Case {
    const char* name;
    double values[6];
    int32_t mode, sub_motion;
    // A push of 0.1 in depth multiplies the scale by 1.45 and a push of -0.1 divides by it, so
    // equal opposite pushes cancel out.
    double scale, x_offset;
    bool redraw;
  } const kCases[] = {
      {"noise within 2e-6 moves nothing", {2e-6, -2e-6, 2e-6, 1e-6, -1e-6, 2e-6}, 3, 0, 1.0, 0.0,
       false},
      {"depth zooms", {0, 0, 0.1, 0, 0, 0}, 3, 0, 1.45, 0.0, true},
      {"negative depth shrinks", {0, 0, -0.1, 0, 0, 0}, 3, 0, 1 / 1.45, 0.0, true},
      {"x pans", {0.1, 0, 0, 0, 0, 0}, 3, 0, 1.0, 0.45, true},
      {"translations off", {0.1, 0, 0.1, 0, 0, 0}, 2, 0, 1.0, 0.0, false},
      {"swallowed during a mouse pan", {0.1, 0, 0, 0, 0, 0}, 3, 3, 1.0, 0.0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrViewMap map = viewport();
    map.scale = 1.0;
    map.x_offset = map.y_offset = 0.0;
    // Each case starts from the same viewport; otherwise the 1.45 of one zoom would carry into the
    // next case.
    ASSERT_EQ(TvrWindowSetViewport(w_, &map), TVR_OK);
    tvri_set_3d_device_mode(c.mode);
    // Written straight into the motion record, which stands for a running mouse pan without any
    // pointer events.
    spin_->motion->sub_motion = c.sub_motion;
    g_calls.clear();
    EXPECT_EQ(itvrSp3dMoveCb(w_, 0x1F, c.values, -1, 0, nullptr), 0);
    EXPECT_NEAR(viewport().scale, c.scale, 1e-12);
    EXPECT_NEAR(viewport().x_offset, c.x_offset, 1e-12);
    // When a step redraws, that hook comes before "after step", so looking at the first entry is
    // enough.
    const bool redrew = !g_calls.empty() && g_calls.front() == "redraw";
    EXPECT_EQ(redrew, c.redraw);
    if (c.sub_motion == 0) {
      EXPECT_EQ(g_calls.back(), "after step") << "idle: slot 14 still told";
    }
  }
  // The last case leaves 3 here; it is cleared so that teardown finds no mouse pan.
  spin_->motion->sub_motion = 0;
}

TEST(DeviceValues, DominantAxis) {
  struct Case {
    const char* name;
    std::vector<float> in, out;
  } const kCases[] = {
      {"ties keep the earlier", {0.5f, -2.0f, 2.0f}, {0.0f, -2.0f, 0.0f}},
      {"one element", {-3.0f}, {-3.0f}},
      {"first is largest", {4.0f, 1.0f, -3.0f}, {4.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The function works in place, so it gets a copy and the case table stays untouched.
    std::vector<float> v = c.in;
    tvri_keep_dominant_axis(v.data(), static_cast<int32_t>(v.size()));
    // Exact comparison holds because the kept value is not recomputed and keeps its sign; the
    // others become exactly zero. In the first case -2 and 2 tie in size, and the earlier one
    // wins.
    EXPECT_EQ(v, c.out);
  }
}

}  // namespace
