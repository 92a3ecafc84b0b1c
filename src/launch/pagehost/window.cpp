#include "launch/pagehost/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basictk/life/zom_life.h"
#include "platform/win32/win32_display.h"
#include "platform/win32/win32_presenter.h"
#include "platform/x11present/x11_presenter.h"

bool pagehost_window_wanted() {
  const char* v = std::getenv("ZOMPAGEHOST_WINDOW");
  return v && std::strcmp(v, "1") == 0;
}

namespace {
const char* g_failure = nullptr;  // why the presenter did not start, else null
}  // namespace

bool pagehost_window_open() {
  // The host makes no Xlib call before the presenter's row, which the
  // control's table later finds running.
  g_failure = nullptr;
  if (!zom_life_start(kX11PresenterLayer)) return g_failure = zom_life_failure(), false;
  if (w32_presenter() != x11_presenter()) return g_failure = "no display is named (DISPLAY)", false;
  return w32_display_open(nullptr);
}
const char* pagehost_window_failure() { return g_failure ? g_failure : w32_display_open_failure(); }
void pagehost_window_close() { w32_display_close(); }

namespace {

// The control fills the frame: each child of the frame takes its client area.
void fit_children(HWND frame, int width, int height) {
  for (HWND c = w32_get_window(frame, GW_CHILD); c; c = w32_get_window(c, GW_HWNDNEXT))
    w32_move_window(c, 0, 0, width, height, TRUE);
}

}  // namespace

int pagehost_window_run(ComTestContainer& browser, const PagehostCore& core,
                        const std::function<bool()>& want_picture,
                        const std::function<void()>& picture) {
  if (!core.queue_state) return PAGEHOST_WINDOW_NO_QUEUE;
  const HWND frame = browser.frame();
  if (!w32_display_show(frame, 0)) return PAGEHOST_WINDOW_NO_DISPLAY;
  RECT size{};
  w32_get_client_rect(frame, &size);
  MSG msg;
  while (w32_is_window(frame) && w32_get_message(&msg, 0, 0, 0) > 0) {
    // Closing ends the loop here: the control goes before its frame.
    if (msg.message == WM_CLOSE && msg.hwnd == frame) break;
    w32_translate_message(&msg);
    w32_dispatch_message(&msg);
    RECT now{};
    if (w32_get_client_rect(frame, &now) && (now.right != size.right || now.bottom != size.bottom)) {
      size = now;
      fit_children(frame, now.right, now.bottom);
    }
    // As the pump settles: nothing left to dispatch, after a tick or with no
    // timer at all.
    MSG next;
    if (!want_picture() || (msg.message != WM_TIMER && w32_next_timer_due(nullptr)) ||
        w32_peek_message(&next, 0, 0, 0, PM_NOREMOVE))
      continue;
    int running = 0, idle = 0;
    if (core.queue_state(&running, &idle) != 0) return PAGEHOST_WINDOW_NO_QUEUE;
    if (idle) picture();
  }
  return PAGEHOST_WINDOW_CLOSED;
}
