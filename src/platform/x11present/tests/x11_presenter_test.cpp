// The layer's windows on an X server of the test's own: the screen shows a
// window's surface with its children's over it, input from another X
// client becomes the layer's messages for the window under the pointer,
// and the message wait wakes for X events, timers and posts from other
// threads.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win32/tests/win32_fixture.h"
#include "platform/win32/tests/xvfb_server.h"
#include "platform/win32/win32_display.h"
#include "platform/x11present/x11_presenter.h"

// After GoogleTest, whose names X's macros (None) would take.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace w32test {
namespace {

class DisplayTest : public Win32Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new XvfbServer();
    if (!server_->start(&why_)) return;
    client_ = XOpenDisplay(server_->name().c_str());
  }
  static void TearDownTestSuite() {
    if (client_) XCloseDisplay(client_);
    client_ = nullptr;
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    Win32Test::SetUp();
    if (!client_) GTEST_SKIP() << why_;
    ASSERT_TRUE(x11_presenter_install());
    ASSERT_TRUE(w32_display_open(server_->name().c_str()));
    WNDCLASSA wc{};
    wc.lpfnWndProc = recording_proc;
    wc.lpszClassName = "RedClass";
    wc.hbrBackground = w32_create_solid_brush(W32_RGB(255, 0, 0));
    ASSERT_NE(w32_register_class(&wc), 0);
    wc.lpfnWndProc = w32_def_window_proc;
    wc.lpszClassName = "PixelsOnly";
    wc.hbrBackground = w32_create_solid_brush(W32_RGB(0, 255, 0));
    ASSERT_NE(w32_register_class(&wc), 0);
  }
  void TearDown() override {
    w32_display_close();
    w32_presenter_install(nullptr);
    Win32Test::TearDown();
  }

  // Messages until one of msg for hwnd was dispatched, or 3 s passed.
  static bool pump_until(UINT msg, HWND hwnd) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    const size_t from = seen().size();
    const UINT_PTR guard = w32_set_timer(0, 0, 100, nullptr);
    MSG m;
    while (std::chrono::steady_clock::now() < end && w32_get_message(&m, 0, 0, 0) > 0) {
      w32_dispatch_message(&m);
      for (size_t i = from; i < seen().size(); ++i)
        if (seen()[i].msg == msg && seen()[i].hwnd == hwnd) return w32_kill_timer(0, guard), true;
    }
    w32_kill_timer(0, guard);
    return false;
  }
  static void paint(HWND hwnd) {
    w32_invalidate_rect(hwnd, nullptr, TRUE);
    w32_update_window(hwnd);
  }
  static uint32_t screen_pixel(::Window w, int x, int y) {
    XImage* img = XGetImage(client_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    uint32_t p = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }
  // Presses a button at (x, y) of the X window, with Ctrl held when asked.
  static void click(::Window w, int x, int y, unsigned button, bool ctrl) {
    int rx = 0, ry = 0;
    ::Window child;
    XTranslateCoordinates(client_, w, DefaultRootWindow(client_), x, y, &rx, &ry, &child);
    const KeyCode control = XKeysymToKeycode(client_, XK_Control_L);
    XTestFakeMotionEvent(client_, -1, rx, ry, CurrentTime);
    if (ctrl) XTestFakeKeyEvent(client_, control, True, CurrentTime);
    XTestFakeButtonEvent(client_, button, True, CurrentTime);
    XTestFakeButtonEvent(client_, button, False, CurrentTime);
    if (ctrl) XTestFakeKeyEvent(client_, control, False, CurrentTime);
    XSync(client_, False);
  }

  static XvfbServer* server_;
  static ::Display* client_;
  static std::string why_;
};
XvfbServer* DisplayTest::server_ = nullptr;
::Display* DisplayTest::client_ = nullptr;
std::string DisplayTest::why_;

TEST_F(DisplayTest, TheScreenShowsTheWindowAndItsChildrenAndInputGoesToTheWindowUnderThePointer) {
  HWND top = make(200, 100);
  HWND red = w32_create_window_ex(0, "RedClass", "", WS_CHILD | WS_VISIBLE, 20, 10, 50, 50, top, 0, 0, nullptr);
  HWND pixels_only =
      w32_create_window_ex(0, "PixelsOnly", "", WS_CHILD | WS_VISIBLE, 120, 10, 50, 50, top, 0, 0, nullptr);
  w32_show_window(top, SW_SHOW);
  for (HWND h : {top, red, pixels_only}) paint(h);
  ASSERT_TRUE(w32_display_show(top, 0));
  EXPECT_FALSE(w32_display_show(red, 0)) << "child windows stay the layer's own";
  const ::Window xwin = w32_display_xid(top);
  ASSERT_NE(xwin, 0u);
  w32_display_present();
  // The suite runs twice: with shared memory, and with ZOM_X_NO_SHM set on
  // the plain path (Xvfb has MIT-SHM).
  const char* no_shm = std::getenv("ZOM_X_NO_SHM");
  EXPECT_EQ(x11_presenter_uses_shm(), !(no_shm && *no_shm && std::string(no_shm) != "0"));
  XSync(client_, False);
  EXPECT_EQ(screen_pixel(xwin, 5, 5), 0x0000FFu);
  EXPECT_EQ(screen_pixel(xwin, 30, 20), 0xFF0000u);
  EXPECT_EQ(screen_pixel(xwin, 130, 20), 0x00FF00u);

  // Over the child with its own procedure: it gets the press in its own
  // coordinates with the button and Ctrl bits; over the one with the
  // default procedure its parent gets it.
  struct Case {
    int x, y;
    unsigned button;
    bool ctrl;
    HWND target;
    UINT msg;
    WPARAM flags;
    int lx, ly;
  } cases[] = {
      {30, 20, 1, false, red, WM_LBUTTONDOWN, MK_LBUTTON, 10, 10},
      {31, 22, 2, true, red, WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL, 11, 12},
      {130, 25, 3, false, top, WM_RBUTTONDOWN, MK_RBUTTON, 130, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    click(xwin, c.x, c.y, c.button, c.ctrl);
    ASSERT_TRUE(pump_until(c.msg, c.target));
    const Seen* got = nullptr;
    for (const Seen& s : seen())
      if (s.msg == c.msg && s.hwnd == c.target) got = &s;
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->w, c.flags);
    EXPECT_EQ(got->l & 0xFFFF, c.lx);
    EXPECT_EQ((got->l >> 16) & 0xFFFF, c.ly);
  }

  // A GDI change reaches the screen once the thread runs out of messages.
  HDC dc = w32_get_dc(top);
  RECT r{0, 0, 10, 10};
  HBRUSH white = w32_create_solid_brush(W32_RGB(255, 255, 255));
  w32_fill_rect(dc, &r, white);
  w32_delete_object(white);
  w32_post_message(top, WM_USER, 0, 0);
  ASSERT_TRUE(pump_until(WM_USER, top));
  MSG m;
  w32_peek_message(&m, 0, 0, 0, PM_REMOVE);
  XSync(client_, False);
  EXPECT_EQ(screen_pixel(xwin, 5, 5), 0xFFFFFFu);

  // A new size of the X window is the window's new size; the window
  // manager's close is WM_CLOSE.
  XResizeWindow(client_, xwin, 260, 140);
  XSync(client_, False);
  ASSERT_TRUE(pump_until(WM_SIZE, top));
  RECT client{};
  w32_get_client_rect(top, &client);
  EXPECT_EQ(client.right, 260);
  EXPECT_EQ(client.bottom, 140);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = xwin;
  close.xclient.message_type = XInternAtom(client_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(client_, "WM_DELETE_WINDOW", False));
  XSendEvent(client_, xwin, False, NoEventMask, &close);
  XSync(client_, False);
  EXPECT_TRUE(pump_until(WM_CLOSE, top));
}

// Motions queued together count once, at the newest position, but never
// across a press or a release: a drag that arrives all at once keeps its
// order (move, press, the move of the drag, release).
TEST_F(DisplayTest, QueuedMotionsKeepTheirPlaceAmongThePresses) {
  HWND top = make(200, 100);
  w32_show_window(top, SW_SHOW);
  ASSERT_TRUE(w32_display_show(top, 0));
  const ::Window xwin = w32_display_xid(top);
  XSync(client_, False);
  auto motion = [&](int x, int y) {
    int rx = 0, ry = 0;
    ::Window child;
    XTranslateCoordinates(client_, xwin, DefaultRootWindow(client_), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(client_, -1, rx, ry, CurrentTime);
  };
  // All sent before the layer reads any of them.
  motion(10, 10);
  XTestFakeButtonEvent(client_, 2, True, CurrentTime);
  motion(50, 10);
  motion(90, 10);
  XTestFakeButtonEvent(client_, 2, False, CurrentTime);
  motion(150, 10);
  XSync(client_, False);
  const size_t from = seen().size();
  ASSERT_TRUE(pump_until(WM_MBUTTONUP, top));
  std::vector<std::pair<UINT, int>> got;  // message, x
  for (size_t i = from; i < seen().size(); ++i)
    if (seen()[i].hwnd == top && (seen()[i].msg == WM_MOUSEMOVE || seen()[i].msg == WM_MBUTTONDOWN ||
                                  seen()[i].msg == WM_MBUTTONUP))
      got.emplace_back(seen()[i].msg, static_cast<int>(seen()[i].l & 0xFFFF));
  const std::vector<std::pair<UINT, int>> want = {
      {WM_MOUSEMOVE, 10}, {WM_MBUTTONDOWN, 10}, {WM_MOUSEMOVE, 90}, {WM_MBUTTONUP, 90}};
  EXPECT_EQ(got, want);
}

TEST_F(DisplayTest, TheWaitWakesForTimersAndForPostsFromOtherThreads) {
  HWND top = make(50, 50);
  w32_show_window(top, SW_SHOW);
  ASSERT_TRUE(w32_display_show(top, 0));
  w32_set_timer(top, 7, 30, nullptr);
  EXPECT_TRUE(pump_until(WM_TIMER, top));
  w32_kill_timer(top, 7);
  std::thread poster([top] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w32_post_message(top, WM_USER + 1, 0, 0);
  });
  EXPECT_TRUE(pump_until(WM_USER + 1, top));
  poster.join();
}

// As a Java canvas hands its X window to the viewer: the layer's window
// fills it, takes its size and closes with it.
TEST_F(DisplayTest, AHostsOwnXWindowHoldsTheWindowAndGivesItsSize) {
  ::Window host = XCreateSimpleWindow(client_, DefaultRootWindow(client_), 0, 0, 120, 80, 0, 0, 0);
  XMapWindow(client_, host);
  XSync(client_, False);
  HWND top = make(10, 10);
  w32_show_window(top, SW_SHOW);
  ASSERT_TRUE(w32_display_show(top, host));
  RECT c{};
  w32_get_client_rect(top, &c);
  EXPECT_EQ(c.right, 120);
  EXPECT_EQ(c.bottom, 80);
  const ::Window xwin = w32_display_xid(top);
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(client_, xwin, &root, &parent, &children, &n));
  if (children) XFree(children);
  EXPECT_EQ(parent, host);
  paint(top);
  w32_display_present();
  XSync(client_, False);
  EXPECT_EQ(screen_pixel(host, 60, 40), 0x0000FFu);

  XResizeWindow(client_, host, 150, 90);
  XSync(client_, False);
  ASSERT_TRUE(pump_until(WM_SIZE, top));
  w32_get_client_rect(top, &c);
  EXPECT_EQ(c.right, 150);
  EXPECT_EQ(c.bottom, 90);
  XDestroyWindow(client_, host);
  XSync(client_, False);
  EXPECT_TRUE(pump_until(WM_CLOSE, top));
}

// The presenter's X errors are its own: a request on a window that another
// client destroyed fails quietly, an error of another connection reaches
// the handler the process installed, and nobody replaced that handler.
int g_process_errors = 0;
int count_error(::Display*, XErrorEvent*) { return ++g_process_errors, 0; }

TEST_F(DisplayTest, TheConnectionTakesItsOwnErrorsAndLeavesTheProcessHandlerAlone) {
  g_process_errors = 0;
  const XErrorHandler previous = XSetErrorHandler(count_error);
  ::Window host = XCreateSimpleWindow(client_, DefaultRootWindow(client_), 0, 0, 60, 40, 0, 0, 0);
  XMapWindow(client_, host);
  XSync(client_, False);
  HWND top = make(10, 10);
  w32_show_window(top, SW_SHOW);
  ASSERT_TRUE(w32_display_show(top, host));
  const int ours = x11_presenter_error_count();
  // Gone under us: every request on our window in it fails from now on.
  XDestroyWindow(client_, host);
  XSync(client_, False);
  for (int i = 0; i < 3; ++i) {
    paint(top);
    w32_display_frame(top);
  }
  w32_display_present();
  EXPECT_TRUE(pump_until(WM_CLOSE, top));
  w32_display_close();
  EXPECT_GT(x11_presenter_error_count(), ours) << "the failed requests were ours";
  EXPECT_EQ(g_process_errors, 0) << "none of ours reached the process's handler";

  XMapWindow(client_, static_cast<::Window>(0x7FFFFF));  // no such window
  XSync(client_, False);
  EXPECT_EQ(g_process_errors, 1) << "another connection's error reaches its handler";
  EXPECT_EQ(XSetErrorHandler(previous), &count_error) << "the process's handler is still the one installed";
}

TEST_F(DisplayTest, WithoutADisplayNothingOpens) {
  w32_display_close();
  EXPECT_FALSE(w32_display_open(":-1"));
  EXPECT_FALSE(w32_display_is_open());
  HWND top = make(20, 20);
  EXPECT_FALSE(w32_display_show(top, 0));
  EXPECT_EQ(w32_display_xid(top), 0u);
}

}  // namespace
}  // namespace w32test
