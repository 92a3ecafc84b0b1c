// The message queue: posting, range-filtered peeks, paint messages from
// invalid areas, timers on the test clock, dispatch and power broadcasts.
#include <thread>

#include "basictk/baselib/ziz_clock.h"
#include "platform/win32/tests/win32_fixture.h"

namespace {

using w32test::seen;
using w32test::Win32Test;

TEST_F(Win32Test, PeeksFilterByWindowAndRangeAndKeepOrder) {
  HWND a = make(1, 1), b = make(1, 1);
  w32_post_message(a, WM_MOUSEMOVE, 1, 0);
  w32_post_message(b, WM_MOUSEMOVE, 2, 0);
  w32_post_message(a, WM_KEYDOWN, 3, 0);
  w32_post_message(a, WM_LBUTTONDOWN, 4, 0);
  w32_post_message(0, WM_USER, 5, 0);

  struct Case {
    const char* name;
    HWND hwnd;
    UINT min, max;
    WPARAM first;  // 0: none found
  } cases[] = {
      {"everything", 0, 0, 0, 1},
      {"window b", b, 0, 0, 2},
      {"keys of a", a, WM_KEYDOWN, 0x108, 3},
      {"mouse of a", a, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, 1},
      {"thread only", W32_THREAD_MESSAGES, 0, 0, 5},
      {"paint only", a, WM_PAINT, WM_PAINT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MSG m{};
    EXPECT_EQ(w32_peek_message(&m, c.hwnd, c.min, c.max, PM_NOREMOVE) != 0, c.first != 0);
    if (c.first) {
      EXPECT_EQ(m.wParam, c.first);
    }
  }
  // Draining the mouse range of a leaves b's message and a's key.
  MSG m;
  std::vector<WPARAM> drained;
  while (w32_peek_message(&m, a, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE)) drained.push_back(m.wParam);
  EXPECT_EQ(drained, (std::vector<WPARAM>{1, 4}));
  std::vector<WPARAM> rest;
  while (w32_peek_message(&m, 0, 0, 0, PM_REMOVE)) rest.push_back(m.wParam);
  EXPECT_EQ(rest, (std::vector<WPARAM>{2, 3, 5}));
}

TEST_F(Win32Test, PaintFollowsInvalidationAndStopsAfterValidation) {
  HWND h = make(100, 50);
  MSG m;
  EXPECT_FALSE(w32_peek_message(&m, h, WM_PAINT, WM_PAINT, PM_REMOVE));  // hidden, nothing invalid
  w32_show_window(h, SW_SHOW);  // showing invalidates the client area
  ASSERT_TRUE(w32_peek_message(&m, h, WM_PAINT, WM_PAINT, PM_REMOVE));
  EXPECT_EQ(m.hwnd, h);
  // The paint message stays until the area is validated.
  EXPECT_TRUE(w32_peek_message(&m, h, WM_PAINT, WM_PAINT, PM_REMOVE));
  ASSERT_TRUE(w32_validate_rect(h, nullptr));
  EXPECT_FALSE(w32_peek_message(&m, h, WM_PAINT, WM_PAINT, PM_REMOVE));

  RECT r1{10, 10, 20, 20}, r2{30, 5, 40, 15};
  w32_invalidate_rect(h, &r1, 0);
  w32_invalidate_rect(h, &r2, 0);
  RECT u;
  ASSERT_TRUE(w32_get_update_rect(h, &u, 0));
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 5);
  EXPECT_EQ(u.right, 40);
  EXPECT_EQ(u.bottom, 20);
  RECT band{0, 0, 100, 12};  // a band across the top
  w32_validate_rect(h, &band);
  ASSERT_TRUE(w32_get_update_rect(h, &u, 0));
  EXPECT_EQ(u.top, 12);
  RECT inside{15, 15, 16, 16};  // covers no band: the area stays
  w32_validate_rect(h, &inside);
  EXPECT_TRUE(w32_get_update_rect(h, &u, 0));

  // Dispatching to the default procedure paints (and so validates), and
  // erases with the class brush first when asked.
  RECT all{0, 0, 100, 50};
  w32_invalidate_rect(h, &all, 1);
  seen().clear();
  ASSERT_TRUE(w32_peek_message(&m, h, WM_PAINT, WM_PAINT, PM_REMOVE));
  w32_dispatch_message(&m);
  EXPECT_EQ(count(WM_PAINT, h), 1);
  EXPECT_EQ(count(WM_ERASEBKGND, h), 1);
  EXPECT_EQ(at(h, 99, 49), 0x0000FFu);
  EXPECT_FALSE(w32_peek_message(&m, h, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(Win32Test, UpdateWindowPaintsAtOnceAndMinimisedWindowsDoNot) {
  HWND h = make(10, 10);
  w32_show_window(h, SW_SHOW);
  seen().clear();
  ASSERT_TRUE(w32_update_window(h));
  EXPECT_EQ(count(WM_PAINT, h), 1);
  EXPECT_FALSE(w32_get_update_rect(h, nullptr, 0));
  w32_update_window(h);
  EXPECT_EQ(count(WM_PAINT, h), 1);  // nothing left to paint
  w32_show_window(h, SW_MINIMIZE);
  w32_invalidate_rect(h, nullptr, 0);
  MSG m;
  EXPECT_FALSE(w32_peek_message(&m, h, 0, 0, PM_NOREMOVE));
  w32_show_window(h, SW_RESTORE);
  EXPECT_TRUE(w32_peek_message(&m, h, 0, 0, PM_NOREMOVE));
}

TEST_F(Win32Test, TimersStaySilentUntilTheClockMoves) {
  zizManualClock clock(1000000);
  HWND h = make(1, 1);
  ASSERT_EQ(w32_set_timer(h, 7, 100, nullptr), 7u);
  int64_t due = 0;
  ASSERT_TRUE(w32_next_timer_due(&due));
  EXPECT_EQ(due, 1100000);
  MSG m;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // real time does not count
  EXPECT_FALSE(w32_peek_message(&m, 0, 0, 0, PM_REMOVE));
  clock.advance(99999);
  EXPECT_FALSE(w32_peek_message(&m, 0, 0, 0, PM_REMOVE));
  clock.advance(1);
  ASSERT_TRUE(w32_peek_message(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 7u);
  ASSERT_TRUE(w32_peek_message(&m, 0, 0, 0, PM_REMOVE));  // removing starts the next period
  EXPECT_FALSE(w32_peek_message(&m, 0, 0, 0, PM_REMOVE));
  ASSERT_TRUE(w32_next_timer_due(&due));
  EXPECT_EQ(due, 1200000);
  clock.advance(500000);  // a late timer fires once, not once per period
  EXPECT_TRUE(w32_peek_message(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(w32_peek_message(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
  ASSERT_TRUE(w32_kill_timer(h, 7));
  EXPECT_FALSE(w32_next_timer_due(&due));
  EXPECT_FALSE(w32_kill_timer(h, 7));
}

int g_ticks = 0;
void tick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

TEST_F(Win32Test, ThreadTimersCallTheirProcedureOnDispatch) {
  zizManualClock clock(0);
  g_ticks = 0;
  UINT_PTR a = w32_set_timer(0, 0, 0, tick);  // below the minimum: 10 ms
  UINT_PTR b = w32_set_timer(0, 0, 30, tick);
  EXPECT_NE(a, b);
  clock.advance(10000);
  MSG m;
  ASSERT_TRUE(w32_peek_message(&m, W32_THREAD_MESSAGES, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, a);
  w32_dispatch_message(&m);
  EXPECT_EQ(g_ticks, 1);
  EXPECT_FALSE(w32_peek_message(&m, 0, 0, 0, PM_REMOVE));
  clock.advance(20000);
  int n = 0;
  while (w32_peek_message(&m, 0, 0, 0, PM_REMOVE)) ++n, w32_dispatch_message(&m);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(g_ticks, 3);
}

// Without a display the wait for a timer sleeps on the clock: a test's
// clock then stands where a real wait would have left it.
TEST_F(Win32Test, GetMessageWithoutADisplaySleepsOnTheClockUntilTheNextTimer) {
  zizManualClock clock(0);
  HWND h = make(1, 1);
  w32_set_timer(h, 3, 500, nullptr);
  MSG m;
  ASSERT_EQ(w32_get_message(&m, 0, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(clock.now(), 500000);
}

TEST_F(Win32Test, GetMessageWaitsForPostsFromOtherThreadsAndQuits) {
  HWND h = make(1, 1);
  std::thread t([h] { w32_post_message(h, WM_USER + 1, 9, 0); });
  MSG m;
  ASSERT_EQ(w32_get_message(&m, 0, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER + 1u);
  EXPECT_EQ(m.wParam, 9u);
  t.join();
  w32_post_quit_message(3);
  EXPECT_EQ(w32_get_message(&m, 0, 0, 0), 0);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(w32_get_message(&m, 4242, 0, 0), -1);
}

TEST_F(Win32Test, SendsRunHereAndNotifiesFromOtherThreadsArePosted) {
  HWND h = make(1, 1);
  seen().clear();
  ASSERT_TRUE(w32_send_notify_message(h, WM_LBUTTONDOWN, 1, 0));
  EXPECT_EQ(count(WM_LBUTTONDOWN, h), 1);
  std::thread t([h] {
    EXPECT_TRUE(w32_send_notify_message(h, WM_LBUTTONDOWN, 2, 0));
    EXPECT_EQ(w32_send_message(h, WM_USER, 0, 0), 0);
    EXPECT_EQ(w32_get_last_error(), ERROR_NOT_SUPPORTED);
  });
  t.join();
  EXPECT_EQ(count(WM_LBUTTONDOWN, h), 1);  // not run on the other thread
  MSG m;
  ASSERT_TRUE(w32_peek_message(&m, h, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_FALSE(w32_peek_message(&m, h, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, TranslatePostsCharactersOfCharacterKeys) {
  HWND h = make(1, 1);
  MSG key{h, WM_KEYDOWN, 'Q', 0, 0, {}};
  EXPECT_TRUE(w32_translate_message(&key));
  MSG shift{h, WM_KEYDOWN, 0x10, 0, 0, {}};
  EXPECT_TRUE(w32_translate_message(&shift));
  MSG move{h, WM_MOUSEMOVE, 0, 0, 0, {}};
  EXPECT_FALSE(w32_translate_message(&move));
  MSG m;
  ASSERT_TRUE(w32_peek_message(&m, h, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CHAR);
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('q'));
  EXPECT_FALSE(w32_peek_message(&m, h, 0, 0, PM_REMOVE));
}

LRESULT deny_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_POWERBROADCAST && w == PBT_APMQUERYSUSPEND) return BROADCAST_QUERY_DENY;
  return w32_def_window_proc(h, m, w, l);
}

TEST_F(Win32Test, PowerBroadcastsReachHiddenTopLevelWindows) {
  HWND power = w32_create_window_ex(0, "TestClass", "", WS_POPUPWINDOW, 0, 0, 1, 1, 0, 0, 0, nullptr);
  HWND child = make(1, 1, power);
  seen().clear();
  EXPECT_EQ(w32_test_broadcast_power(PBT_APMQUERYSUSPEND, 1), 1);
  EXPECT_EQ(count(WM_POWERBROADCAST, power), 1);
  EXPECT_EQ(count(WM_POWERBROADCAST, child), 0);
  EXPECT_EQ(seen().back().l, 1);
  w32_set_window_long_ptr(power, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&deny_proc));
  EXPECT_EQ(w32_test_broadcast_power(PBT_APMQUERYSUSPEND, 1), BROADCAST_QUERY_DENY);
  EXPECT_EQ(w32_test_broadcast_power(PBT_APMRESUMESUSPEND, 0), 1);
}

TEST_F(Win32Test, CloseDestroysThroughTheDefaultProcedure) {
  HWND h = make(1, 1);
  w32_post_message(h, WM_CLOSE, 0, 0);
  MSG m;
  ASSERT_TRUE(w32_peek_message(&m, 0, 0, 0, PM_REMOVE));
  w32_dispatch_message(&m);
  EXPECT_FALSE(w32_is_window(h));
  EXPECT_EQ(count(WM_DESTROY, h), 1);
}

}  // namespace
