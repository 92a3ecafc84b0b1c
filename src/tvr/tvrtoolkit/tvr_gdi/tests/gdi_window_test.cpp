// The GDI driver's start, its window layer over host windows, message
// drains, the power window, the pointer warp and the native-window calls.
#include <gtest/gtest.h>

#include "basictk/baselib/ziz_clock.h"
#include "basictk/bind/vyk_bind.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/tvr_gdi/tests/gdi_test_util.h"
#include "tvr/tvrtoolkit/activity/tvr_native.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/device/tvr_device_startup.h"

namespace {

// Runs the GDI driver against the win32 layer's test state (screen, cursor, message queue, power
// broadcasts) and checks return codes, window state and leftover messages. The GdiDriver tests use
// a fixture that supplies a host window, a toolkit window over it and its driver record. The
// GdiStart tests install and uninstall the driver themselves, because they look at refusals and at
// the state before and after the hooks exist. Calls go both straight to driver functions and
// through the toolkit's hooks, so the binding is tested along with the behaviour.
TEST_F(GdiDriver, StartBindsTheDeviceTableAndMeasuresTheScreen) {
  EXPECT_EQ(tvri_get_graphics_type(), TVR_GTYPE_WIN32_GDI);
  int32_t count = 0;
  const TvriDeviceFunction* table = tvri_gdi32_function_table(&count);
  ASSERT_EQ(count, 13);
  // Names are compared by index, so the order of the table counts as well as its content.
  static const char* const kNames[13] = {
      "tvri_dep_chk_config",        "tvri_dep_get_default_menu_cons",
      "tvri_dep_initialize",        "tvri_dep_server_type",
      "tvri_dep_set_display_name",  "tvri_dep_true_encode_color",
      "tvri_dep_true_decode_color", "tvri_dep_set_spg_color_map",
      "tvri_dep_set_true_standard_cma", "tvri_dep_get_colormap_info",
      "tvri_dep_get_color_info",    "tvri_dep_xwin_create_resource",
      "tvri_dep_xwin_init_resource"};
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(kNames[i]);
    EXPECT_STREQ(table[i].name, kNames[i]);
    EXPECT_TRUE(vyk_is_bound(kNames[i]));
    // Only record 1, tvri_dep_get_default_menu_cons, has a null function; its name must still be
    // bound.
    EXPECT_EQ(table[i].fn == nullptr, i == 1);
  }
  EXPECT_EQ(reinterpret_cast<void*>(vyk_call("tvri_dep_initialize")),
            reinterpret_cast<void*>(tvri_gdi32_initialize));

  int32_t word = -1, height = 0, width = 0, planes = 0;
  EXPECT_NE(tvri_check_graphics_config(&word, &height, &width, &planes), 0);
  EXPECT_EQ(height, 1024);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(planes, 24);
  int32_t sx = 0, sy = 0;
  // The width comes first here, while the configuration check above gives the height first.
  itvrGetScreenSize(&sx, &sy);
  EXPECT_EQ(sx, 1280);
  EXPECT_EQ(sy, 1024);
  // The value matches 1023 / 28 = 36.5357. The width would allow 1279 / 33 = 38.76, so the height
  // limits the fit, and both axes share the smaller scale to keep units square.
  EXPECT_NEAR(tvri_gdi32_pixels_per_unit()[0], 36.5357, 1e-4);
  EXPECT_NEAR(tvri_gdi32_pixels_per_unit()[1], 36.5357, 1e-4);
  EXPECT_TRUE(w32_is_window(tvri_gdi32_power_window()));
  EXPECT_FALSE(w32_is_window_visible(tvri_gdi32_power_window()));
}

TEST_F(GdiDriver, HostWindowIsTheCanvasAndOutlivesTheDriverWindow) {
  ASSERT_NE(data(), nullptr);
  // With a host window the driver makes no top-level window, so container stays at the no-handle
  // value and only canvas names a window.
  EXPECT_EQ(data()->container, TVRI_GDI_NONE);
  EXPECT_EQ(data()->canvas, host_);
  EXPECT_EQ(driver()->native_window, 1);
  EXPECT_NE(data()->lights, nullptr);
  EXPECT_EQ(window_->device_kind, TVR_DRAWPLATFORM_WINGDI);
  int32_t id = 0;
  void* owner = nullptr;
  EXPECT_EQ(tvri_gdi32_find_window(host_, &id, nullptr, &owner), 1);
  EXPECT_EQ(id, driver()->id);
  EXPECT_EQ(owner, window_);
  EXPECT_EQ(tvri_gdi32_find_device_data(host_), data());

  // Hide and show act on the host window.
  EXPECT_EQ(driver()->graph_fns.hide_window(driver()), 0);
  EXPECT_FALSE(w32_is_window_visible(host_));
  EXPECT_EQ(driver()->graph_fns.show_window(driver()), 0);
  EXPECT_TRUE(w32_is_window_visible(host_));

  // A position above the screen keeps the rectangle's top at 0.
  window_->y = -7;
  window_->x = 5;
  EXPECT_EQ(driver()->graph_fns.move_window(driver()), 0);
  EXPECT_EQ(data()->window_rect.top, 0);
  EXPECT_EQ(data()->window_rect.left, 5);
  // The bottom edge is counted from the clamped top: 0 + kSide, not -7 + kSide.
  EXPECT_EQ(data()->window_rect.bottom, kSide);

  EXPECT_EQ(TvrWindowDelete(window_), TVR_OK);
  // The window is already deleted, so the fixture must not keep the stale pointer.
  window_ = nullptr;
  EXPECT_TRUE(w32_is_window(host_));
  // A failed lookup also clears the id, so a caller can't go on with the earlier one.
  EXPECT_EQ(tvri_gdi32_find_window(host_, &id, nullptr, nullptr), 0);
  EXPECT_EQ(id, 0);
}

TEST_F(GdiDriver, WindowWithoutHostGetsItsOwnTopLevelWindow) {
  TvrWindow* own = nullptr;
  ASSERT_EQ(TvrWindowCreate(&own, 0, units(100), units(50), 0, 0.0, 0.0), TVR_OK);
  const tvri_gdi32_window_data* d = tvri_gdi32_data(own->driver_window);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->container, TVRI_GDI_NONE);
  EXPECT_EQ(d->canvas, d->container);
  // WS_OVERLAPPEDWINDOW is several bits, so the masked style is compared with the whole mask; a
  // nonzero test would pass with just one of them set.
  EXPECT_EQ(w32_get_window_long_ptr(d->container, GWL_STYLE) & WS_OVERLAPPEDWINDOW,
            static_cast<intptr_t>(WS_OVERLAPPEDWINDOW));
  RECT client{};
  w32_get_client_rect(d->canvas, &client);
  // The requested 100 x 50 is the client area; the frame and caption come on top of it.
  EXPECT_EQ(client.right, 100);
  EXPECT_EQ(client.bottom, 50);
  // Copied first, because deleting the window releases the device data that d points to.
  const HWND container = d->container;
  EXPECT_EQ(TvrWindowDelete(own), TVR_OK);
  EXPECT_FALSE(w32_is_window(container));
}

TEST_F(GdiDriver, DrainsTakeOneKindOfTheCanvasMessages) {
  // Static, because a lambda used as a window procedure can't capture; it is set to 0 again for
  // repeated runs in one process.
  static int dispatched;
  dispatched = 0;
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m != WM_PAINT) ++dispatched;
    return w32_def_window_proc(h, m, w, l);
  };
  wc.lpszClassName = "COUNTING";
  ASSERT_NE(w32_register_class(&wc), 0);
  const HWND canvas = w32_create_window_ex(0, "COUNTING", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                           0, 0, 0, nullptr);
  MSG m{};
  while (w32_peek_message(&m, 0, 0, 0, PM_REMOVE)) w32_dispatch_message(&m);
  // Creating and showing the window may have sent messages through the procedure, so counting
  // starts after the queue is emptied.
  dispatched = 0;

  // Nothing pending: at once, nothing dispatched.
  EXPECT_EQ(tvri_Gdi32GetTypedWindowEvent(TVRI_GDI_NONE, canvas, 12, nullptr), 0);
  EXPECT_EQ(dispatched, 0);

  w32_post_message(canvas, WM_MOUSEMOVE, 0, 0);
  w32_post_message(canvas, WM_KEYDOWN, 'A', 0);
  w32_post_message(canvas, WM_LBUTTONDOWN, 0, 0);
  w32_post_message(host_, WM_MOUSEMOVE, 0, 0);
  // Kind 4 takes the move and the button press on the canvas, hence 2 dispatched. The key message
  // is of another kind and the last move belongs to the host, so both stay queued.
  EXPECT_EQ(tvri_Gdi32GetTypedWindowEvent(TVRI_GDI_NONE, canvas, 4, nullptr), 0);
  EXPECT_EQ(dispatched, 2);
  EXPECT_TRUE(w32_peek_message(&m, canvas, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  EXPECT_TRUE(w32_peek_message(&m, host_, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
  EXPECT_FALSE(w32_peek_message(&m, canvas, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_NOREMOVE));

  // Paint: an invalidated canvas is painted once and then has nothing left.
  w32_invalidate_rect(canvas, nullptr, 0);
  EXPECT_EQ(tvri_Gdi32GetTypedWindowEvent(TVRI_GDI_NONE, canvas, 12, nullptr), 0);
  EXPECT_FALSE(w32_peek_message(&m, canvas, WM_PAINT, WM_PAINT, PM_NOREMOVE));

  // The result is a flag and not a count: two messages are waiting, yet it reads 1.
  int16_t pending = 0;
  EXPECT_EQ(TvrEventsPending(&pending), TVR_OK);
  EXPECT_EQ(pending, 1);  // the key message and the host's pointer message
  while (w32_peek_message(&m, 0, 0, 0, PM_REMOVE)) {
  }
  EXPECT_EQ(TvrEventsPending(&pending), TVR_OK);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(TvrEventsPending(nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrWindowDefaultProc(0, WM_CLOSE, 0, 0), TVR_INVALID);
  EXPECT_EQ(TvrWindowDefaultProc(canvas, WM_CLOSE, 0, 0), TVR_OK);  // closes it
  EXPECT_FALSE(w32_is_window(canvas));
}

TEST_F(GdiDriver, SuspendQueryIsGrantedWithoutRemoteDirectories) {
  // No dialog function is bound: the query is answered by the rule alone,
  // with or without a user interface allowed.
  for (LPARAM data : {0, 1}) {
    SCOPED_TRACE(data);
    LRESULT result = 0;
    EXPECT_EQ(Gdi32WMPowerBroadcastFunc(0, PBT_APMQUERYSUSPEND, data, &result), 1);
    EXPECT_EQ(result, 1);
  }
  EXPECT_EQ(w32_test_broadcast_power(PBT_APMQUERYSUSPEND, 0), 1);
  // The 7 is a marker: events the function doesn't handle return 0 and must leave the result as it
  // was.
  LRESULT result = 7;
  EXPECT_EQ(Gdi32WMPowerBroadcastFunc(0, PBT_APMRESUMESUSPEND, 0, &result), 0);
  EXPECT_EQ(Gdi32WMPowerBroadcastFunc(0, PBT_APMRESUMEAUTOMATIC + 1, 0, &result), 0);
  EXPECT_EQ(result, 7);
}

TEST_F(GdiDriver, PointerWarpEndsOnTargetWithinTwoMillisecondsAStep) {
  zizManualClock clock(1000);
  struct Case {
    const char* name;
    int from_x, from_y, to_x, to_y;
    // The larger of the two distances: from (90, 90) to (10, 85) is 80 across and 5 down, so 80
    // steps.
    int64_t steps;
  };
  const Case kCases[] = {
      {"diagonal", 0, 0, 30, 10, 30},
      {"backwards", 90, 90, 10, 85, 80},
      {"already there", 40, 40, 40, 40, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    w32_set_cursor_pos(c.from_x, c.from_y);
    const int64_t start = clock.now();
    EXPECT_EQ(TvrScreenWindowWarpPointer(window_, c.to_x, c.to_y), TVR_OK);
    POINT p{};
    w32_get_cursor_pos(&p);
    EXPECT_EQ(p.x, c.to_x);  // the host sits at the screen's origin
    EXPECT_EQ(p.y, c.to_y);
    // The clock counts microseconds, so 30 steps may take at most 60000, which is 60 ms.
    EXPECT_LE(clock.now() - start, c.steps * 2000);
    if (c.steps == 0) {
      EXPECT_EQ(clock.now(), start);
    }
  }
}

TEST(GdiStart, NoMouseRefusesTheDriverWithoutEndingTheProcess) {
  w32_test_reset();
  // The display query is cached after its first use; without this, values from an earlier test's
  // screen would survive.
  tvri_gdi32_reset_display_info();
  W32Screen screen;
  screen.mouse_present = false;
  w32_test_set_screen(screen);
  tvr_gdi_install();
  // Type 9 is the GDI driver, so start-up is steered to the one that must refuse.
  setenv("TVR_DEBUG_GRAPHICS", "9", 1);
  {
    TempCwd cwd;
    // The outputs may be null; the return value alone tells that no mouse is present.
    EXPECT_EQ(tvri_gdi32_chk_config(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(tvri_gdi32_initialize(), TVR_TOOLKIT_FAILED);
    tvri_gdi32_shutdown(nullptr);
    // Through start-up: the choice answers 1012 with no driver, and the
    // process goes on.
    itvrDeviceRegister();
    EXPECT_EQ(itvrLibraryStart("zomtest", 0), TVR_TOOLKIT_FAILED);
    EXPECT_EQ(tvri_get_graphics_type(), TVR_GTYPE_NO_GRAPHICS);
    TvrLibraryTerminate();
    tvri_gdi32_shutdown(nullptr);
  }
  unsetenv("TVR_DEBUG_GRAPHICS");
  tvr_gdi_uninstall();
  // Without the driver the native-window calls are not available.
  int16_t pending = 1;
  EXPECT_EQ(TvrEventsPending(&pending), TVR_NOT_SUPPORTED);
  // It started at 1, so the 0 shows that the output is written even when the call is refused.
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(TvrWindowDefaultProc(5, WM_CLOSE, 0, 0), TVR_NOT_SUPPORTED);
  // Puts the screen without a mouse away, so that later tests don't inherit it.
  w32_test_reset();
}

// The instance the window classes are registered with comes from the host's
// load initialiser through the library, once the driver is in; before, the
// call has nowhere to go.
TEST(GdiStart, PlatformDataReachesTheDriverOnceInstalled) {
  // The driver keeps the last instance it was given (an earlier start's).
  HINSTANCE before = 9, instance = 9;
  uintptr_t valueBefore = 9, value = 9;
  // Read before the refused call, so that the comparison below shows it changed nothing, whatever
  // instance was stored.
  tvri_gdi32_get_instance(&before, &valueBefore);
  EXPECT_EQ(TvrSetPlatformData(reinterpret_cast<void*>(0x1234), 1), TVR_NOT_SUPPORTED);
  tvri_gdi32_get_instance(&instance, &value);
  EXPECT_EQ(instance, before);
  EXPECT_EQ(value, valueBefore);
  tvr_gdi_install();
  EXPECT_EQ(TvrSetPlatformData(reinterpret_cast<void*>(0x5000), 7), TVR_OK);
  tvri_gdi32_get_instance(&instance, &value);
  EXPECT_EQ(instance, 0x5000u);
  EXPECT_EQ(value, 7u);
  // Null and 0 are stored like other values, so this clears the instance and isn't ignored.
  EXPECT_EQ(TvrSetPlatformData(nullptr, 0), TVR_OK);
  tvri_gdi32_get_instance(&instance, &value);
  EXPECT_EQ(instance, 0u);
  EXPECT_EQ(value, 0u);
  tvr_gdi_uninstall();
  // The same call succeeded above; removing the hooks makes it unavailable again.
  EXPECT_EQ(TvrSetPlatformData(reinterpret_cast<void*>(0x5000), 7), TVR_NOT_SUPPORTED);
}

}  // namespace
