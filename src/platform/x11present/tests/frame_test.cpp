// Swapped GL frames on the screen, through each presenter: the X11 one (with
// shared memory, and on the plain path when ZOM_X_NO_SHM is set) and the
// headless one. And the presenter's row, which picks one of the two.
#include <cstdlib>
#include <string>

#include "platform/wgl/wgl.h"
#include "platform/win32/tests/win32_fixture.h"
#include "platform/win32/tests/xvfb_server.h"
#include "platform/win32/win32_display.h"
#include "platform/x11present/x11_presenter.h"

// After GoogleTest, whose names X's macros (None) would take.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Mesa keeps driver state for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace w32test {
namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

// An X server for the suites that need one, started once.
struct Screen {
  XvfbServer server;
  ::Display* client = nullptr;
  std::string why;
  Screen() {
    if (server.start(&why)) client = XOpenDisplay(server.name().c_str());
  }
  ~Screen() {
    if (client) XCloseDisplay(client);
  }
};
Screen& screen() {
  static Screen* s = new Screen();
  return *s;
}

class FrameTest : public Win32Test, public testing::WithParamInterface<const char*> {
 protected:
  bool on_x() const { return std::string(GetParam()) == "x11"; }
  void SetUp() override {
    Win32Test::SetUp();
    wgl_test_reset();
    if (on_x()) {
      if (!screen().client) GTEST_SKIP() << screen().why;
      ASSERT_TRUE(x11_presenter_install());
      ASSERT_TRUE(w32_display_open(screen().server.name().c_str()));
    } else {
      ASSERT_TRUE(w32_presenter_install(w32_headless_presenter()));
      ASSERT_TRUE(w32_display_open(nullptr));
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = w32_def_window_proc;
    wc.lpszClassName = "GL";
    ASSERT_NE(w32_register_class(&wc), 0);
    wc.lpszClassName = "Red";
    wc.hbrBackground = w32_create_solid_brush(W32_RGB(255, 0, 0));
    ASSERT_NE(w32_register_class(&wc), 0);
  }
  void TearDown() override {
    wgl_make_current(0, 0);
    wgl_test_reset();
    w32_display_close();
    w32_presenter_install(nullptr);
    Win32Test::TearDown();
  }
  // What the screen shows at client point (x, y) of the shown window top.
  uint32_t shown(HWND top, int x, int y) const {
    if (!on_x()) {
      const uint32_t* px = nullptr;
      int w = 0, h = 0;
      if (!w32_headless_picture(top, &px, &w, &h) || x >= w || y >= h) return 0xFFFFFFFF;
      return px[static_cast<size_t>(y) * w + x];
    }
    ::Display* c = screen().client;
    XSync(c, False);
    XImage* img = XGetImage(c, w32_display_xid(top), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    const uint32_t p = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }
  static void fill(uint32_t rgb) {
    glClearColor(static_cast<float>(rgb >> 16) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

// The frame each swap hands to the window is what the screen shows where no
// window lies over it; a window over it and its parent's pixels stay; the
// back keeps the frame (a swap without drawing, or over part of it, shows
// it still), frame after frame.
TEST_P(FrameTest, EachSwappedFrameShowsUnderTheWindowsOverIt) {
  HWND top = make(200, 120);
  HWND gl = w32_create_window_ex(0, "GL", "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 80, top, 0, 0, nullptr);
  HWND red = w32_create_window_ex(0, "Red", "", WS_CHILD | WS_VISIBLE, 100, 40, 50, 50, top, 0, 0, nullptr);
  w32_show_window(top, SW_SHOW);
  for (HWND h : {top, red}) {
    w32_invalidate_rect(h, nullptr, TRUE);
    w32_update_window(h);
  }
  w32_validate_rect(gl, nullptr);  // GL draws it
  ASSERT_TRUE(w32_display_show(top, 0));
  HDC dc = w32_get_dc(gl);
  ASSERT_TRUE(wgl_set_pixel_format(dc, 1, nullptr));
  HGLRC rc = wgl_create_context(dc);
  ASSERT_TRUE(wgl_make_current(dc, rc));

  // Points of the top window: the GL window's alone, under the red window,
  // the top's own pixels; the GL window's rows run bottom up in GL.
  struct Step {
    const char* what;
    uint32_t fill;      // 0: no drawing before the swap
    bool lower_half;    // only GL's lower half (the window's bottom rows) drawn
    uint32_t upper, lower;  // the GL window's shown pixels then, upper and lower half
  } const kSteps[] = {
      {"first frame", kGreen, false, kGreen, kGreen},
      {"second frame", kBlue, false, kBlue, kBlue},
      {"a swap without drawing", 0, false, kBlue, kBlue},
      {"drawn over in part", kYellow, true, kBlue, kYellow},
      {"and again", kGreen, false, kGreen, kGreen},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.what);
    if (s.fill && s.lower_half) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, 120, 40);
      fill(s.fill);
      glDisable(GL_SCISSOR_TEST);
    } else if (s.fill) {
      fill(s.fill);
    }
    ASSERT_TRUE(wgl_swap_buffers(dc));
    EXPECT_EQ(shown(top, 20, 20), s.upper);
    EXPECT_EQ(shown(top, 20, 80), s.lower);
    EXPECT_EQ(shown(top, 110, 50), kRed);
    EXPECT_EQ(shown(top, 5, 5), kBlue);
    EXPECT_EQ(shown(top, 180, 110), kBlue);
    EXPECT_EQ(at(gl, 10, 70), s.lower) << "the window's own pixels are the frame";
  }
  // GDI over the GL window reaches the screen at the next idle moment, and
  // the next frame covers it.
  HBRUSH white = w32_create_solid_brush(W32_RGB(255, 255, 255));
  RECT r{0, 0, 20, 20};
  w32_fill_rect(dc, &r, white);
  w32_delete_object(white);
  w32_post_message(top, WM_USER, 0, 0);
  MSG m;
  while (w32_peek_message(&m, 0, 0, 0, PM_REMOVE)) w32_dispatch_message(&m);
  EXPECT_EQ(shown(top, 15, 15), 0xFFFFFFu);
  fill(kRed);
  ASSERT_TRUE(wgl_swap_buffers(dc));
  EXPECT_EQ(shown(top, 15, 15), kRed);
  if (on_x()) {
    const char* no_shm = std::getenv("ZOM_X_NO_SHM");
    EXPECT_EQ(x11_presenter_uses_shm(), !(no_shm && *no_shm && std::string(no_shm) != "0"));
  }
  wgl_make_current(0, 0);
  EXPECT_TRUE(wgl_delete_context(rc));
}

INSTANTIATE_TEST_SUITE_P(Presenters, FrameTest, testing::Values("x11", "headless"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The row installs the X11 presenter where the process has a display and
// the headless one where it has none; its stop removes it.
TEST(PresenterRow, PicksThePresenterByTheDisplay) {
  const char* had = std::getenv("DISPLAY");
  const std::string before = had ? had : "";
  struct Case {
    const char* display;  // null: unset
    const W32Presenter* want;
  } const kCases[] = {
      {":0", x11_presenter()},
      {"", w32_headless_presenter()},
      {nullptr, w32_headless_presenter()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.display ? c.display : "unset");
    if (c.display) setenv("DISPLAY", c.display, 1);
    else unsetenv("DISPLAY");
    ASSERT_TRUE(zom_life_start(kX11PresenterLayer)) << zom_life_failure();
    EXPECT_EQ(w32_presenter(), c.want);
    zom_life_stop();
    EXPECT_EQ(w32_presenter(), nullptr);
  }
  if (had) setenv("DISPLAY", before.c_str(), 1);
  else unsetenv("DISPLAY");
  // The rest of the binary runs on the base layer again.
  ASSERT_TRUE(zom_life_start(kZomBaseLayer)) << zom_life_failure();
}

}  // namespace
}  // namespace w32test
