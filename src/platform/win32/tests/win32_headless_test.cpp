// The headless presenter: windows "shown" into memory.
#include <chrono>
#include <thread>

#include "platform/win32/tests/win32_fixture.h"
#include "platform/win32/win32_display.h"
#include "platform/win32/win32_presenter.h"

namespace w32test {
namespace {

// The headless presenter: a shown window's picture is its surface with its
// children's over it, kept in memory; a GDI change is in the next picture
// once the thread runs out of messages; the wait blocks, and wakes for
// timers and for posts from other threads.
class HeadlessTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    ASSERT_TRUE(w32_presenter_install(w32_headless_presenter()));
    ASSERT_TRUE(w32_display_open(nullptr));
  }
  void TearDown() override {
    w32_display_close();
    w32_presenter_install(nullptr);
    Win32Test::TearDown();
  }
  static uint32_t shown_pixel(HWND hwnd, int x, int y) {
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    if (!w32_headless_picture(hwnd, &px, &w, &h) || x >= w || y >= h) return 0xFFFFFFFF;
    return px[static_cast<size_t>(y) * w + x];
  }
};

TEST_F(HeadlessTest, TheShownPictureIsTheWindowWithItsChildrenAndFollowsItsChanges) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = "RedClass";
  wc.hbrBackground = w32_create_solid_brush(W32_RGB(255, 0, 0));
  ASSERT_NE(w32_register_class(&wc), 0);
  HWND top = make(200, 100);
  HWND red = w32_create_window_ex(0, "RedClass", "", WS_CHILD | WS_VISIBLE, 20, 10, 50, 50, top, 0, 0, nullptr);
  w32_show_window(top, SW_SHOW);
  for (HWND h : {top, red}) {
    w32_invalidate_rect(h, nullptr, TRUE);
    w32_update_window(h);
  }
  ASSERT_TRUE(w32_display_show(top, 0));
  EXPECT_FALSE(w32_display_show(red, 0));
  w32_display_present();
  struct Case {
    int x, y;
    uint32_t want;
  } const kCases[] = {{5, 5, 0x0000FF}, {30, 20, 0xFF0000}, {69, 59, 0xFF0000}, {70, 60, 0x0000FF}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(shown_pixel(top, c.x, c.y), c.want);
  }

  HDC dc = w32_get_dc(top);
  RECT r{0, 0, 10, 10};
  HBRUSH white = w32_create_solid_brush(W32_RGB(255, 255, 255));
  w32_fill_rect(dc, &r, white);
  w32_delete_object(white);
  w32_post_message(top, WM_USER, 0, 0);
  MSG m;
  ASSERT_EQ(w32_get_message(&m, 0, 0, 0), 1);
  EXPECT_FALSE(w32_peek_message(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(shown_pixel(top, 5, 5), 0xFFFFFFu);
}

TEST_F(HeadlessTest, TheWaitBlocksUntilATimerOrAPostFromAnotherThread) {
  HWND top = make(50, 50);
  w32_show_window(top, SW_SHOW);
  ASSERT_TRUE(w32_display_show(top, 0));
  w32_validate_rect(top, nullptr);
  w32_set_timer(top, 7, 30, nullptr);
  MSG m;
  ASSERT_EQ(w32_get_message(&m, 0, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  w32_kill_timer(top, 7);
  std::thread poster([top] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w32_post_message(top, WM_USER + 1, 0, 0);
  });
  ASSERT_EQ(w32_get_message(&m, 0, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  poster.join();
}

}  // namespace
}  // namespace w32test
