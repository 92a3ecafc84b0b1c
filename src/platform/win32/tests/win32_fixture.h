// A clean win32 layer for every test, with one registered class whose
// procedure records the messages it gets.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_surface.h"

namespace w32test {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM w;
  LPARAM l;
};

inline std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}

inline LRESULT recording_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  seen().push_back({h, m, w, l});
  return w32_def_window_proc(h, m, w, l);
}

class Win32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    w32_test_reset();
    seen().clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = recording_proc;
    wc.lpszClassName = "TestClass";
    wc.hbrBackground = w32_create_solid_brush(W32_RGB(0, 0, 255));
    ASSERT_NE(w32_register_class(&wc), 0);
  }
  void TearDown() override { w32_test_reset(); }

  // A top-level window without frame: its client area is width x height.
  HWND make(int w, int h, HWND parent = 0) {
    HWND hwnd = w32_create_window_ex(0, "TestClass", "", parent ? WS_CHILD : WS_POPUP, 0, 0, w, h,
                                     parent, 0, 0, nullptr);
    EXPECT_NE(hwnd, 0u);
    return hwnd;
  }
  static int count(UINT msg, HWND hwnd = 0) {
    int n = 0;
    for (const Seen& s : seen()) n += s.msg == msg && (!hwnd || s.hwnd == hwnd);
    return n;
  }
  // Pixels as 0x00RRGGBB rows, top first.
  static std::vector<uint32_t> pixels(HWND hwnd) {
    std::vector<uint32_t> px;
    int w, h;
    EXPECT_TRUE(w32_read_surface(hwnd, &px, &w, &h));
    return px;
  }
  static uint32_t at(HWND hwnd, int x, int y) { return w32_surface_pixel(hwnd, x, y); }
};

}  // namespace w32test
