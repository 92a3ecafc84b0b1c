// Message queues, paint messages, timers, dispatch and the default
// procedure.
#include <algorithm>
#include <chrono>

#include "basictk/baselib/ziz_clock.h"
#include "platform/win32/win32_int.h"

using namespace w32int;

namespace {

// Gives each thread its messages and carries them to window and timer procedures. Posted messages
// wait in a queue per thread, while quit, paint and timer messages are made during the search from
// a flag, the update rectangles and the timer table. Table access happens under the layer's lock,
// which is released before a procedure is called or the display is waited on. Posting and setting
// a timer wake the target thread, which then searches again from the start.
constexpr int64_t kMinTimerUs = 10000;

// A min and max of 0 mean no filter; otherwise both ends are included.
bool in_range(UINT msg, UINT min, UINT max) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

// Windows that may paint: shown, not minimised, every parent shown too.
bool paintable(State& s, const Window& w) {
  // One hidden or minimised ancestor is enough to hold the paint back; the update area stays until
  // the window can be seen.
  for (const Window* p = &w; p; p = find_window(s, p->parent))
    if (!p->visible || p->minimised) return false;
  return true;
}

// Copies the procedure under the lock and calls it after release, since the mutex is not recursive
// and procedures post, send and paint through this layer. A window that is gone answers 0.
LRESULT call_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  State& s = state();
  WNDPROC proc;
  {
    Lock l(s.lock);
    Window* w = find_window(s, hwnd);
    if (!w || !w->proc) return 0;
    proc = w->proc;
  }
  return proc(hwnd, msg, wp, lp);
}

// Time and cursor are taken when the message is made: at posting for queued messages, at retrieval
// for paint, quit and timer messages.
MSG make_msg(State& s, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return MSG{hwnd, msg, wp, lp, now_ms(), s.cursor};
}

// The search of w32_peek_message, under the lock.
bool peek_locked(State& s, MSG* out, HWND hwnd, UINT min, UINT max, UINT flags) {
  auto me = std::this_thread::get_id();
  Queue& q = queue_of(s, me);
  // A filter of 0 takes everything, W32_THREAD_MESSAGES only messages without a window, and any
  // other handle only that window's own, not its children's.
  auto wanted = [&](HWND h) {
    if (hwnd == 0) return true;
    if (hwnd == W32_THREAD_MESSAGES) return h == 0;
    return h == hwnd;
  };
  // Posted messages come before quit, paint and timers. The oldest match is taken, and those the
  // filter skips keep their place.
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!wanted(it->hwnd) || !in_range(it->message, min, max)) continue;
    *out = *it;
    if (flags & PM_REMOVE) q.posted.erase(it);
    return true;
  }
  // Quit is a flag, not a queue entry, so it shows up only once no posted message matches. A
  // filter on one window hides it.
  if (q.quit && (hwnd == 0 || hwnd == W32_THREAD_MESSAGES) && in_range(WM_QUIT, min, max)) {
    *out = make_msg(s, 0, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0);
    if (flags & PM_REMOVE) q.quit = false;
    return true;
  }
  // PM_REMOVE changes nothing here: WM_PAINT comes back on every search until painting or
  // validating clears the update area. Among several windows the one created first is served.
  if (in_range(WM_PAINT, min, max) && hwnd != W32_THREAD_MESSAGES) {
    const Window* best = nullptr;
    for (auto& [h, w] : s.windows) {
      if (w.thread != me || !w.has_update || !wanted(h) || !paintable(s, w)) continue;
      if (!best || w.order < best->order) best = &w;
    }
    if (best) {
      *out = make_msg(s, best->hwnd, WM_PAINT, 0, 0);
      return true;
    }
  }
  if (in_range(WM_TIMER, min, max)) {
    int64_t now = zizClockNowUs();
    Timer* due = nullptr;
    for (Timer& t : s.timers) {
      if (t.thread != me || t.due_us > now || !wanted(t.hwnd)) continue;
      if (!due || t.due_us < due->due_us) due = &t;
    }
    if (due) {
      *out = make_msg(s, due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc));
      // The next due time counts from now, so missed periods merge into one message. A 10000 us
      // timer due at 100000 but taken at 135000 is next due at 145000. Without PM_REMOVE it stays
      // due.
      if (flags & PM_REMOVE) due->due_us = now + due->period_us;
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- Posting and sending ------------------------------------------------------------

BOOL w32_post_message(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  State& s = state();
  Lock lk(s.lock);
  // Without a window the message goes to the calling thread's own queue.
  std::thread::id target = std::this_thread::get_id();
  if (hwnd) {
    Window* win = find_window(s, hwnd);
    if (!win) return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), 0;
    target = win->thread;
  }
  Queue& q = queue_of(s, target);
  q.posted.push_back(make_msg(s, hwnd, msg, w, l));
  q.cv.notify_all();
  // The target may be blocked in the display's wait instead of on its queue, so both are woken.
  display_wake();
  return 1;
}

void w32_post_quit_message(int exit_code) {
  State& s = state();
  Lock lk(s.lock);
  Queue& q = queue_of(s, std::this_thread::get_id());
  // A second call before the quit is taken only replaces the exit code.
  q.quit = true;
  q.quit_code = exit_code;
  q.cv.notify_all();
  display_wake();
}

LRESULT w32_send_message(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  {
    State& s = state();
    Lock lk(s.lock);
    Window* win = find_window(s, hwnd);
    if (!win) return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), 0;
    // Only the window's own thread may send; a call from another thread fails at once and does not
    // wait for an answer.
    if (win->thread != std::this_thread::get_id()) return w32_set_last_error(ERROR_NOT_SUPPORTED), 0;
  }
  return call_proc(hwnd, msg, w, l);
}

BOOL w32_send_notify_message(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  bool here;
  {
    State& s = state();
    Lock lk(s.lock);
    Window* win = find_window(s, hwnd);
    if (!win) return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), 0;
    here = win->thread == std::this_thread::get_id();
  }
  // For another thread's window the message is queued, so the answer tells only that it was
  // posted.
  if (!here) return w32_post_message(hwnd, msg, w, l);
  call_proc(hwnd, msg, w, l);
  return 1;
}

// ---- Retrieval ----------------------------------------------------------------------

BOOL w32_peek_message(MSG* out, HWND hwnd, UINT min, UINT max, UINT flags) {
  if (!out) return 0;
  // On the display's thread X input comes in first, and a look that finds
  // nothing brings the screen up to date.
  const bool shown = display_serves_thread();
  if (shown) display_intake();
  State& s = state();
  Lock lk(s.lock);
  const bool found = peek_locked(s, out, hwnd, min, max, flags);
  lk.unlock();
  // A message that was only looked at is still waiting, so it does not count as activity.
  if (shown && found && (flags & PM_REMOVE)) display_note_activity();
  if (shown && !found) display_idle();
  return found;
}

// Answers -1 for a null out or a bad window, 0 for WM_QUIT and 1 otherwise, so a loop that tests
// only for non-zero goes on after an error.
BOOL w32_get_message(MSG* out, HWND hwnd, UINT min, UINT max) {
  if (!out) return -1;
  State& s = state();
  Lock lk(s.lock);
  if (hwnd && hwnd != W32_THREAD_MESSAGES && !find_window(s, hwnd))
    return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), -1;
  for (;;) {
    if (peek_locked(s, out, hwnd, min, max, PM_REMOVE)) {
      lk.unlock();
      if (display_serves_thread()) display_note_activity();
      return out->message == WM_QUIT ? 0 : 1;
    }
    // The next timer this call would take: one it filters out never ends
    // the wait.
    int64_t timeout = -1;
    auto me = std::this_thread::get_id();
    for (const Timer& t : s.timers)
      if (t.thread == me && in_range(WM_TIMER, min, max) &&
          (hwnd == 0 || (hwnd == W32_THREAD_MESSAGES ? t.hwnd == 0 : t.hwnd == hwnd)))
        timeout = timeout < 0 ? t.due_us : std::min(timeout, t.due_us);
    // Until here timeout holds an absolute due time. Due at 5000000 with the clock at 4998500
    // leaves 1500 us, an overdue timer leaves 0, and -1 still means no timer.
    if (timeout >= 0) timeout = std::max<int64_t>(0, timeout - zizClockNowUs());
    if (display_serves_thread()) {
      // Wait on the screen's input, a post from another thread and the
      // thread's next timer together.
      lk.unlock();
      // Drawing done so far is put on the screen before the thread blocks.
      display_idle();
      display_wait(timeout);
      display_intake();
      lk.lock();
      continue;
    }
    // No screen: a post or a new timer notifies the queue; the next timer
    // ends the wait. A test's clock moves when it is slept on, so the wait
    // for a timer on it leaves the clock where a real wait would.
    Queue& q = queue_of(s, me);
    if (timeout < 0) {
      // The lock is held from the search up to the wait, which releases it, so no post can slip in
      // between unseen. A wake without cause only repeats the search.
      q.cv.wait(lk);
    } else if (zizClockReplaced()) {
      lk.unlock();
      zizClockSleepUs(timeout);
      lk.lock();
    } else {
      q.cv.wait_for(lk, std::chrono::microseconds(timeout));
    }
  }
}

BOOL w32_translate_message(const MSG* msg) {
  if (!msg) return 0;
  constexpr UINT kSysKeyDown = 0x0104, kSysKeyUp = 0x0105;
  bool key = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP ||
             msg->message == kSysKeyDown || msg->message == kSysKeyUp;
  // All four key messages answer non-zero, but only WM_KEYDOWN can produce a character.
  if (msg->message != WM_KEYDOWN) return key;
  WPARAM vk = msg->wParam, ch = 0;
  if (vk >= 'A' && vk <= 'Z')
    ch = vk - 'A' + 'a';
  else if ((vk >= '0' && vk <= '9') || vk == ' ' || vk == 0x0D || vk == 0x08 || vk == 0x09 || vk == 0x1B)
    ch = vk;
  // WM_CHAR goes to the back of the queue, behind messages already posted. Key 0x41 ('A') arrives
  // as 0x61 ('a').
  if (ch) w32_post_message(msg->hwnd, WM_CHAR, ch, msg->lParam);
  return 1;
}

LRESULT w32_dispatch_message(const MSG* msg) {
  if (!msg) return 0;
  // The search puts the timer's procedure into lParam. With none set, the message goes on to the
  // window procedure, or is dropped when there is no window.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, now_ms());
    return 0;
  }
  if (!msg->hwnd) return 0;
  return call_proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT w32_def_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Beginning the paint clears the update area; otherwise the same WM_PAINT would be made
      // again on the next search.
      if (w32_begin_paint(hwnd, &ps)) w32_end_paint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      {
        State& s = state();
        Lock lk(s.lock);
        Window* win = find_window(s, hwnd);
        if (!win) return 0;
        brush = win->background;
      }
      RECT r;
      // Answering 0 makes w32_begin_paint set fErase, which leaves the background to the caller.
      if (!brush || !w32_get_client_rect(hwnd, &r)) return 0;
      w32_fill_rect(static_cast<HDC>(w), &r, brush);
      return 1;
    }
    case WM_CLOSE: w32_destroy_window(hwnd); return 0;
    case WM_POWERBROADCAST: return 1;
    default: return 0;
  }
}

// ---- Painting -----------------------------------------------------------------------

BOOL w32_invalidate_rect(HWND hwnd, const RECT* rect, BOOL erase) {
  State& s = state();
  Lock lk(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), 0;
  const SIZE client = client_size(*w);
  int cw = client.cx, ch = client.cy;
  RECT r = rect ? *rect : RECT{0, 0, cw, ch};
  // Clipped to the client area: {-10, 20, 150, 200} in a 100 x 80 client becomes {0, 20, 100, 80}.
  // If nothing is left, the call succeeds and marks nothing.
  r = RECT{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, cw), std::min(r.bottom, ch)};
  if (r.left >= r.right || r.top >= r.bottom) return 1;
  if (w->has_update) {
    RECT& u = w->update;
    // One rectangle is kept per window, so the union also covers the space between two distant
    // areas.
    u = RECT{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
             std::max(u.bottom, r.bottom)};
  } else {
    w->update = r;
    w->has_update = true;
  }
  // A later call without erase does not cancel an erase already asked for.
  if (erase) w->erase = true;
  return 1;
}

BOOL w32_validate_rect(HWND hwnd, const RECT* rect) {
  State& s = state();
  Lock lk(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), 0;
  if (!w->has_update) return 1;
  RECT& u = w->update;
  if (!rect) {
    w->has_update = false;
  } else {
    const RECT& r = *rect;
    // The update area must stay one rectangle, so only a cut across its full width or height
    // shrinks it. From {0, 0, 100, 80}, validating {0, 0, 100, 30} leaves {0, 30, 100, 80}, while
    // {10, 10, 20, 20} changes nothing.
    bool spans_x = r.left <= u.left && r.right >= u.right;
    bool spans_y = r.top <= u.top && r.bottom >= u.bottom;
    if (spans_x && spans_y) {
      w->has_update = false;
    } else if (spans_x) {  // a horizontal band off the top or bottom
      if (r.top <= u.top && r.bottom > u.top) u.top = r.bottom;
      else if (r.bottom >= u.bottom && r.top < u.bottom) u.bottom = r.top;
    } else if (spans_y) {  // a vertical band off the left or right
      if (r.left <= u.left && r.right > u.left) u.left = r.right;
      else if (r.right >= u.right && r.left < u.right) u.right = r.left;
    }
    if (u.left >= u.right || u.top >= u.bottom) w->has_update = false;
  }
  if (!w->has_update) w->erase = false;
  return 1;
}

BOOL w32_get_update_rect(HWND hwnd, RECT* out, BOOL) {
  State& s = state();
  Lock lk(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), 0;
  if (out) *out = w->has_update ? w->update : RECT{0, 0, 0, 0};
  return w->has_update;
}

BOOL w32_update_window(HWND hwnd) {
  bool paint;
  {
    State& s = state();
    Lock lk(s.lock);
    Window* w = find_window(s, hwnd);
    if (!w) return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), 0;
    paint = w->has_update && paintable(s, *w);
  }
  // Calls the procedure directly, ahead of anything queued. A window that cannot paint keeps its
  // update area for later.
  if (paint) call_proc(hwnd, WM_PAINT, 0, 0);
  return 1;
}

HDC w32_begin_paint(HWND hwnd, PAINTSTRUCT* ps) {
  HDC dc;
  bool erase;
  RECT area;
  {
    State& s = state();
    Lock lk(s.lock);
    Window* w = find_window(s, hwnd);
    if (!w || !ps) return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), 0;
    dc = w->dc;
    area = w->has_update ? w->update : RECT{0, 0, 0, 0};
    erase = w->has_update && w->erase;
    // Cleared before the erase and the drawing, so an invalidation made meanwhile starts a new
    // update area and is not lost.
    w->has_update = false;
    w->erase = false;
  }
  ps->hdc = dc;
  ps->rcPaint = area;
  // fErase tells the procedure that the background still needs erasing.
  ps->fErase = erase && !call_proc(hwnd, WM_ERASEBKGND, dc, 0);
  return dc;
}

// Nothing is left to undo: the update area went at the beginning, and the context stays with the
// window.
BOOL w32_end_paint(HWND, const PAINTSTRUCT*) { return 1; }

// ---- Timers ---------------------------------------------------------------------------

UINT_PTR w32_set_timer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  State& s = state();
  Lock lk(s.lock);
  std::thread::id thread = std::this_thread::get_id();
  if (hwnd) {
    Window* w = find_window(s, hwnd);
    if (!w) return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), 0;
    thread = w->thread;
  } else {
    // Without a window the id passed in is ignored; the caller needs the one answered to kill the
    // timer.
    id = s.next_timer_id++;
  }
  // An elapse of 1 ms is raised to 10000 us, while 50 ms gives 50000. The cast comes before the
  // multiplication so that long periods do not overflow 32 bits.
  int64_t period = std::max<int64_t>(static_cast<int64_t>(elapse_ms) * 1000, kMinTimerUs);
  Timer t{hwnd, id, thread, period, zizClockNowUs() + period, proc};
  // A waiting thread computes its wait anew.
  queue_of(s, thread).cv.notify_all();
  // The lock is still held, so a woken thread cannot search before the timer is in the table.
  display_wake();
  for (Timer& old : s.timers)
    if (hwnd && old.hwnd == hwnd && old.id == id) {
      // The same window and id restart the existing timer with the new period and procedure.
      // Timers without a window never match here.
      old = t;
      return id;
    }
  s.timers.push_back(t);
  return id;
}

BOOL w32_kill_timer(HWND hwnd, UINT_PTR id) {
  State& s = state();
  Lock lk(s.lock);
  auto it = std::find_if(s.timers.begin(), s.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == s.timers.end()) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  s.timers.erase(it);
  // A WM_TIMER already posted is made from the table, so none is left behind.
  return 1;
}

// Looks at the calling thread's timers without a filter; the time answered may already have
// passed. With no timer it answers 0 and leaves due_us untouched.
BOOL w32_next_timer_due(int64_t* due_us) {
  State& s = state();
  Lock lk(s.lock);
  auto me = std::this_thread::get_id();
  bool any = false;
  int64_t best = 0;
  for (const Timer& t : s.timers) {
    if (t.thread != me) continue;
    if (!any || t.due_us < best) best = t.due_us;
    any = true;
  }
  if (any && due_us) *due_us = best;
  return any;
}

// ---- Power broadcasts -------------------------------------------------------------------

LRESULT w32_test_broadcast_power(WPARAM event, LPARAM data) {
  // Handles are collected under the lock and called after it, since the procedures may create or
  // destroy windows. One destroyed on the way answers 0 through call_proc.
  std::vector<std::pair<uint64_t, HWND>> targets;
  {
    State& s = state();
    Lock lk(s.lock);
    auto me = std::this_thread::get_id();
    for (HWND h : s.top) {
      Window* w = find_window(s, h);
      if (w->thread == me) targets.emplace_back(w->order, h);
    }
  }
  // Sorts by creation order, which comes first in each pair, instead of the z-order of s.top.
  std::sort(targets.begin(), targets.end());
  bool denied = false;
  // A denial does not stop the round: the remaining windows still get the event, and the denial
  // counts only for PBT_APMQUERYSUSPEND.
  for (auto& [order, h] : targets)
    if (call_proc(h, WM_POWERBROADCAST, event, data) == BROADCAST_QUERY_DENY) denied = true;
  return event == PBT_APMQUERYSUSPEND && denied ? BROADCAST_QUERY_DENY : 1;
}
