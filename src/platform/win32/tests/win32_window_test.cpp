// Classes and windows: creation and destruction, geometry, z-order,
// visibility, text, properties and procedures; metrics, cursor, capture.
#include <cstring>
#include <string>

#include "platform/win32/tests/win32_fixture.h"

namespace {

using w32test::seen;
using w32test::Win32Test;

TEST_F(Win32Test, ClassesRegisterOnceAndStayWhileWindowsExist) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = w32test::recording_proc;
  wc.lpszClassName = "testclass";  // names ignore case
  EXPECT_EQ(w32_register_class(&wc), 0);
  EXPECT_EQ(w32_get_last_error(), ERROR_CLASS_ALREADY_EXISTS);
  wc.lpfnWndProc = nullptr;
  wc.lpszClassName = "Other";
  EXPECT_EQ(w32_register_class(&wc), 0);

  HWND h = make(10, 10);
  EXPECT_FALSE(w32_unregister_class("TestClass", 0));
  EXPECT_EQ(w32_get_last_error(), ERROR_CLASS_HAS_WINDOWS);
  WNDCLASSA info{};
  ASSERT_TRUE(w32_get_class_info(0, "TESTCLASS", &info));
  EXPECT_STREQ(info.lpszClassName, "TestClass");
  EXPECT_EQ(w32_create_window_ex(0, "Missing", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
  EXPECT_EQ(w32_get_last_error(), ERROR_CANNOT_FIND_WND_CLASS);
  w32_destroy_window(h);
  EXPECT_TRUE(w32_unregister_class("TestClass", 0));
}

TEST_F(Win32Test, DestroyTellsParentThenChildrenAndForgetsEverything) {
  HWND top = make(100, 100);
  HWND child = make(10, 10, top);
  HWND grandchild = make(5, 5, child);
  w32_set_capture(child);
  w32_set_foreground_window(top);
  w32_set_timer(grandchild, 1, 10, nullptr);
  w32_post_message(child, WM_USER, 0, 0);
  seen().clear();
  ASSERT_TRUE(w32_destroy_window(top));
  std::vector<HWND> order;
  for (auto& s : seen())
    if (s.msg == WM_DESTROY) order.push_back(s.hwnd);
  EXPECT_EQ(order, (std::vector<HWND>{top, child, grandchild}));
  for (HWND h : {top, child, grandchild}) EXPECT_FALSE(w32_is_window(h));
  EXPECT_EQ(w32_get_capture(), 0u);
  EXPECT_EQ(w32_get_foreground_window(), 0u);
  MSG m;
  EXPECT_FALSE(w32_peek_message(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(w32_next_timer_due(nullptr));
  EXPECT_FALSE(w32_destroy_window(top));
  EXPECT_EQ(w32_get_last_error(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Win32Test, CreateFailsWhenTheProcedureRefuses) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    return m == WM_CREATE ? -1 : w32_def_window_proc(h, m, w, l);
  };
  wc.lpszClassName = "Refuses";
  ASSERT_NE(w32_register_class(&wc), 0);
  EXPECT_EQ(w32_create_window_ex(0, "Refuses", "", 0, 0, 0, 5, 5, 0, 0, 0, nullptr), 0u);
  EXPECT_TRUE(w32_unregister_class("Refuses", 0));  // no window was left behind
}

TEST_F(Win32Test, ClientAreasFollowTheFrameOfTheStyle) {
  const int frame = w32_get_system_metrics(SM_CXFRAME);
  const int caption = w32_get_system_metrics(SM_CYCAPTION);
  struct Case {
    const char* name;
    DWORD style;
    int extra_w, extra_h;  // what the window needs around a 200 x 100 client area
  } cases[] = {
      {"overlapped", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 2 * frame, caption + frame + 2},
      {"popup sizeable", WS_POPUP | WS_THICKFRAME, 2 * frame, 2 * frame},
      {"popup captioned", WS_POPUP | WS_CAPTION | WS_THICKFRAME, 2 * frame, caption + frame + 2},
      {"bare popup", WS_POPUP, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND h = w32_create_window_ex(0, "TestClass", "", c.style, 30, 40, 200 + c.extra_w, 100 + c.extra_h,
                                  0, 0, 0, nullptr);
    RECT r;
    ASSERT_TRUE(w32_get_client_rect(h, &r));
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 100);
    std::vector<uint32_t> px;
    int w, hh;
    ASSERT_TRUE(w32_read_surface(h, &px, &w, &hh));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(hh, 100);
    w32_destroy_window(h);
  }
}

TEST_F(Win32Test, ChildPositionsAreInTheParentsClientSpace) {
  HWND top = w32_create_window_ex(0, "TestClass", "", WS_POPUP | WS_THICKFRAME, 100, 50, 304, 204, 0, 0,
                                  0, nullptr);
  HWND child = make(50, 40, top);
  ASSERT_TRUE(w32_move_window(child, 10, 20, 50, 40, 0));
  const int frame = w32_get_system_metrics(SM_CXFRAME);
  RECT r;
  ASSERT_TRUE(w32_get_window_rect(child, &r));
  EXPECT_EQ(r.left, 100 + frame + 10);
  EXPECT_EQ(r.top, 50 + frame + 20);
  POINT p{3, 4};
  ASSERT_TRUE(w32_client_to_screen(child, &p));
  EXPECT_EQ(p.x, 100 + frame + 13);
  EXPECT_EQ(p.y, 50 + frame + 24);
  ASSERT_TRUE(w32_screen_to_client(child, &p));
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
  EXPECT_EQ(w32_get_parent(child), top);
  EXPECT_EQ(w32_get_window(top, GW_CHILD), child);
}

TEST_F(Win32Test, ResizingKeepsPixelsAndTellsTheProcedure) {
  HWND h = make(4, 4);
  HDC dc = w32_get_dc(h);
  RECT all{0, 0, 4, 4};
  HBRUSH red = w32_create_solid_brush(W32_RGB(255, 0, 0));
  w32_fill_rect(dc, &all, red);
  seen().clear();
  ASSERT_TRUE(w32_move_window(h, 0, 0, 6, 3, 1));
  EXPECT_EQ(count(WM_SIZE, h), 1);
  EXPECT_EQ(seen().back().l, (3 << 16) | 6);
  EXPECT_EQ(at(h, 3, 2), 0xFF0000u);
  EXPECT_EQ(at(h, 5, 0), 0u);  // new pixels are black
  EXPECT_EQ(at(h, 0, 3), 0xFFFFFFFFu);  // outside
  RECT u;
  EXPECT_TRUE(w32_get_update_rect(h, &u, 0));
  EXPECT_EQ(u.right, 6);
}

TEST_F(Win32Test, ZOrderTopBottomAndForeground) {
  HWND a = make(1, 1), b = make(1, 1), c = make(1, 1);
  // Newest on top.
  EXPECT_EQ(w32_get_window(a, GW_HWNDFIRST), c);
  EXPECT_EQ(w32_get_window(c, GW_HWNDNEXT), b);
  ASSERT_TRUE(w32_set_window_pos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(w32_get_window(a, GW_HWNDLAST), c);
  EXPECT_EQ(w32_get_window(a, GW_HWNDFIRST), b);
  ASSERT_TRUE(w32_set_foreground_window(a));
  EXPECT_EQ(w32_get_foreground_window(), a);
  EXPECT_EQ(w32_get_window(c, GW_HWNDFIRST), a);
  EXPECT_EQ(w32_get_window(a, GW_HWNDPREV), 0u);
  ASSERT_TRUE(w32_set_window_pos(c, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(w32_get_window(a, GW_HWNDNEXT), c);
}

TEST_F(Win32Test, VisibilityMinimisingAndPlacement) {
  HWND top = make(10, 10);
  HWND child = make(5, 5, top);
  EXPECT_FALSE(w32_show_window(child, SW_SHOW));
  EXPECT_FALSE(w32_is_window_visible(child));  // the parent is hidden
  EXPECT_FALSE(w32_show_window(top, SW_SHOW));
  EXPECT_TRUE(w32_is_window_visible(child));
  EXPECT_TRUE(w32_show_window(top, SW_MINIMIZE));
  EXPECT_TRUE(w32_is_iconic(top));
  WINDOWPLACEMENT wp;
  ASSERT_TRUE(w32_get_window_placement(top, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  w32_show_window(top, SW_RESTORE);
  ASSERT_TRUE(w32_get_window_placement(top, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  EXPECT_EQ(wp.rcNormalPosition.right, 10);
  w32_show_window(top, SW_HIDE);
  ASSERT_TRUE(w32_get_window_placement(top, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_HIDE));
  EXPECT_FALSE(w32_get_window_placement(12345, &wp));
  EXPECT_EQ(w32_get_window_long_ptr(top, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(Win32Test, TextNarrowAndWide) {
  HWND h = w32_create_window_ex(0, "TestClass", "first", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
  char buf[16];
  EXPECT_EQ(w32_get_window_text(h, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "first");
  ASSERT_TRUE(w32_set_window_text_w(h, u"d\u00e9j\u00e0 \u4e2d"));
  EXPECT_EQ(w32_get_window_text_length(h), 6);
  char16_t wide[16];
  EXPECT_EQ(w32_get_window_text_w(h, wide, 16), 6);
  EXPECT_EQ(std::u16string(wide), u"d\u00e9j\u00e0 \u4e2d");
  EXPECT_EQ(w32_get_window_text(h, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "d\xe9j\xe0 ?");
  EXPECT_EQ(w32_get_window_text(h, buf, 3), 2);  // cut to the buffer
  EXPECT_STREQ(buf, "d\xe9");
}

TEST_F(Win32Test, PropertiesAndUserWords) {
  HWND h = make(1, 1);
  ASSERT_TRUE(w32_set_prop(h, "Canvas", 42));
  EXPECT_EQ(w32_get_prop(h, "CANVAS"), 42u);
  EXPECT_EQ(w32_get_prop(h, "other"), 0u);
  EXPECT_EQ(w32_remove_prop(h, "canvas"), 42u);
  EXPECT_EQ(w32_get_prop(h, "Canvas"), 0u);
  EXPECT_EQ(w32_set_window_long_ptr(h, GWLP_USERDATA, 7), 0);
  EXPECT_EQ(w32_get_window_long_ptr(h, GWLP_USERDATA), 7);
  EXPECT_EQ(w32_get_window_long_ptr(h, 99), 0);
  EXPECT_EQ(w32_get_last_error(), ERROR_INVALID_PARAMETER);
}

WNDPROC g_previous = nullptr;
int g_hooked = 0;
LRESULT hook_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) ++g_hooked;
  return w32_call_window_proc(g_previous, h, m, w, l);
}

TEST_F(Win32Test, ReplacedProceduresChainToThePreviousOne) {
  HWND h = make(1, 1);
  g_hooked = 0;
  g_previous = reinterpret_cast<WNDPROC>(
      w32_set_window_long_ptr(h, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&hook_proc)));
  EXPECT_EQ(g_previous, &w32test::recording_proc);
  seen().clear();
  w32_send_message(h, WM_USER, 1, 2);
  EXPECT_EQ(g_hooked, 1);
  EXPECT_EQ(count(WM_USER, h), 1);
  EXPECT_EQ(w32_set_window_long_ptr(h, GWLP_WNDPROC, 0), 0);  // a null procedure is refused
}

TEST_F(Win32Test, ScreenMetricsCursorAndCapture) {
  EXPECT_EQ(w32_get_system_metrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(w32_get_system_metrics(SM_CYSCREEN), 1024);
  EXPECT_EQ(w32_get_system_metrics(SM_MOUSEPRESENT), 1);
  W32Screen sc;
  sc.mouse_present = false;
  sc.width = 640;
  w32_test_set_screen(sc);
  EXPECT_EQ(w32_get_system_metrics(SM_MOUSEPRESENT), 0);
  EXPECT_EQ(w32_get_system_metrics(SM_CXSCREEN), 640);

  ASSERT_TRUE(w32_set_cursor_pos(700, -3));  // clamped to the screen
  POINT p;
  ASSERT_TRUE(w32_get_cursor_pos(&p));
  EXPECT_EQ(p.x, 639);
  EXPECT_EQ(p.y, 0);

  HWND a = make(1, 1), b = make(1, 1);
  EXPECT_EQ(w32_set_capture(a), 0u);
  EXPECT_EQ(w32_set_capture(b), a);
  EXPECT_EQ(w32_get_capture(), b);
  w32_release_capture();
  EXPECT_EQ(w32_get_capture(), 0u);
}

TEST_F(Win32Test, DebuggerOutputIsOneTraceLine) {
  std::vector<std::string> lines;
  w32_test_set_debug_sink([](const char* t, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(t); },
                          &lines);
  testing::internal::CaptureStderr();
  w32_output_debug_string("quiet\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no debugger listens";
  setenv("ZOM_DEBUG_OUTPUT", "1", 1);
  testing::internal::CaptureStderr();
  w32_output_debug_string("SetDIBits: Error\n");
  w32_output_debug_string(nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("ZOM_DEBUG_OUTPUT");
  EXPECT_EQ(err, "debugger: SetDIBits: Error\ndebugger: \n");
  EXPECT_EQ(lines, (std::vector<std::string>{"quiet", "SetDIBits: Error", ""}));
}

}  // namespace
