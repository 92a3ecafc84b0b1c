// A library started with the GDI driver (graphics type 9) on the win32
// layer's default screen, and a host window of 100 x 100 client pixels with
// one screen window of the same size under it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_surface.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/tvr_gdi/tvr_gdi.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

class GdiDriver : public LibraryTest {
 protected:
  static constexpr int kSide = 100;

  void SetUp() override {
    w32_test_reset();
    tvri_gdi32_reset_display_info();
    tvr_gdi_install();
    // The override reaches every choice of the type, so start-up takes GDI.
    setenv("TVR_DEBUG_GRAPHICS", "9", 1);
    LibraryTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = w32_def_window_proc;
    wc.lpszClassName = "HOST";
    ASSERT_NE(w32_register_class(&wc), 0);
    host_ = w32_create_window_ex(0, "HOST", "host", WS_POPUP | WS_VISIBLE, 0, 0, kSide, kSide, 0, 0,
                                 0, nullptr);
    ASSERT_NE(host_, 0u);
    ASSERT_EQ(TvrWindowCreate(&window_, static_cast<TvrNativeHandle>(host_), units(kSide), units(kSide), 0,
                              0.0, 0.0),
              TVR_OK);
    ASSERT_EQ(window_->matrices.width, kSide);
    ASSERT_EQ(window_->matrices.height, kSide);
  }
  void TearDown() override {
    if (window_) {
      EXPECT_EQ(TvrWindowDelete(window_), TVR_OK);
    }
    tvri_gdi32_shutdown(nullptr);
    LibraryTest::TearDown();
    unsetenv("TVR_DEBUG_GRAPHICS");
    tvr_gdi_uninstall();
    w32_test_reset();
  }

  // Window units of a pixel count on the screen the driver measured.
  static double units(double pixels) {
    int32_t width = 0;
    double phys = 0.0;
    itvrGetScreenMetrics(&width, nullptr, &phys, nullptr);
    return (pixels + 0.25) * phys / width;
  }
  tvri_window* driver() { return window_->driver_window; }
  tvri_gdi32_window_data* data() { return tvri_gdi32_data(driver()); }
  TvrPad* activity(int32_t kind) { return window_->device_activities[kind - 1]; }
  TvrImage* soft_buffer() { return static_cast<TvrImage*>(driver()->image); }
  uint32_t pixel(int x, int row) { return w32_surface_pixel(host_, x, row); }
  std::vector<uint32_t> surface() {
    std::vector<uint32_t> out;
    int w = 0, h = 0;
    w32_read_surface(host_, &out, &w, &h);
    return out;
  }

  HWND host_ = 0;
  TvrWindow* window_ = nullptr;
};

inline TvrRasterPoint point(double x, double y, double r, double g, double b) {
  return TvrRasterPoint{x, y, 0.0, {r, g, b}};
}
