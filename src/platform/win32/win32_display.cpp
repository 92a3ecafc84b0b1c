// The layer's side of the display (win32_display.h): the installed
// presenter, the thread that opened it, the pictures presenters put, popup
// tracking, and the headless presenter.
#include "platform/win32/win32_display.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "platform/win32/win32_int.h"
#include "platform/win32/win32_presenter.h"
#include "basictk/baselib/ziz_thread_kept.h"

using namespace w32int;

namespace {

// The presenter and the display's thread. The pointers are atomic so that
// wake, which any thread calls, reads a table that stays valid: a presenter
// table lives for the process.
struct Display {
  std::atomic<const W32Presenter*> installed{nullptr};
  std::atomic<const W32Presenter*> open{nullptr};  // the presenter that is open, null when none
  std::thread::id thread;                            // set before open, read on the display's thread
  std::atomic<bool> activity{false};
};

Display& display() {
  static Display* d = new Display();
  return *d;
}

thread_local ZizThreadKept<std::string> t_open_failure;

}  // namespace

// ---- Presenters -------------------------------------------------------------------

bool w32_presenter_install(const W32Presenter* presenter) {
  Display& d = display();
  if (d.open.load()) return false;
  d.installed = presenter;
  return true;
}

const W32Presenter* w32_presenter() { return display().installed.load(); }

namespace {

// Windows of the subtree that paint, parents before children, siblings from
// the bottom; each with its client origin in the top window's client space
// and the clip of its parents.
struct Piece {
  HWND hwnd;
  bool shared;
  POINT origin;
  RECT clip;
};

void collect(State& s, HWND hwnd, POINT origin, RECT clip, std::vector<Piece>* out) {
  w32int::Window* w = find_window(s, hwnd);
  if (!w || !w->visible || w->minimised) return;
  const W32SurfaceBlock& b = surface_of(*w);
  RECT mine{origin.x, origin.y, origin.x + b.width, origin.y + b.height};
  RECT c{std::max(clip.left, mine.left), std::max(clip.top, mine.top), std::min(clip.right, mine.right),
         std::min(clip.bottom, mine.bottom)};
  if (c.left >= c.right || c.top >= c.bottom) return;
  out->push_back(Piece{hwnd, w->shared, origin, c});
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    w32int::Window* child = find_window(s, *it);
    if (!child) continue;
    // The child's client origin in its parent's client area.
    const RECT f = frame_of(child->style);
    collect(s, *it, POINT{origin.x + child->rect.left + f.left, origin.y + child->rect.top + f.top}, c, out);
  }
}

bool default_proc(const w32int::Window& w) { return w.proc == &w32_def_window_proc; }

}  // namespace

bool w32_presenter_size(HWND top, int* width, int* height) {
  State& s = state();
  Lock l(s.lock);
  w32int::Window* w = find_window(s, top);
  if (!w) return false;
  const SIZE c = client_size(*w);
  *width = c.cx;
  *height = c.cy;
  return true;
}

bool w32_presenter_compose(HWND top, uint32_t* dst, size_t stride, int width, int height, bool* changed) {
  State& s = state();
  std::vector<Piece> pieces;
  const W32SurfaceHooks* hooks;
  {
    Lock l(s.lock);
    w32int::Window* w = find_window(s, top);
    if (!w) return false;
    const W32SurfaceBlock& b = surface_of(*w);
    collect(s, top, POINT{0, 0}, RECT{0, 0, std::min(width, b.width), std::min(height, b.height)}, &pieces);
    hooks = s.hooks;
  }
  // Renderers with pending output put it into their blocks first.
  if (hooks && hooks->before_access)
    for (const Piece& p : pieces)
      if (p.shared) hooks->before_access(p.hwnd, false, hooks->ctx);
  // One pass: each piece straight into the presenter's buffer, the later
  // (upper) pieces over the earlier; a change is seen as it is written.
  bool any = false;
  Lock l(s.lock);
  for (const Piece& p : pieces) {
    w32int::Window* w = find_window(s, p.hwnd);
    if (!w || !w->surface) continue;
    const W32SurfaceBlock& b = *w->surface;
    const int x0 = std::max<int>(p.clip.left, p.origin.x), x1 = std::min<int>(p.clip.right, p.origin.x + b.width);
    const int y0 = std::max<int>(p.clip.top, p.origin.y), y1 = std::min<int>(p.clip.bottom, p.origin.y + b.height);
    for (int y = y0; y < y1; ++y) {
      const uint32_t* from = &b.pixels[static_cast<size_t>(y - p.origin.y) * b.width + (x0 - p.origin.x)];
      uint32_t* to = dst + static_cast<size_t>(y) * stride + x0;
      for (int x = 0; x < x1 - x0; ++x) {
        const uint32_t v = from[x] & 0xFFFFFF;
        any |= to[x] != v;
        to[x] = v;
      }
    }
  }
  if (changed) *changed = any;
  return true;
}

HWND w32_presenter_pointer_target(HWND top, int x, int y, POINT* local) {
  State& s = state();
  Lock l(s.lock);
  w32int::Window* w = find_window(s, top);
  if (!w) return 0;
  HWND target = s.capture;
  if (!target || !find_window(s, target)) {
    target = top;
    POINT at{x, y};
    for (bool deeper = true; deeper;) {
      deeper = false;
      w32int::Window* cur = find_window(s, target);
      for (HWND c : cur->children) {
        w32int::Window* child = find_window(s, c);
        if (!child || !child->visible || child->minimised) continue;
        const RECT& r = child->rect;
        if (at.x < r.left || at.x >= r.right || at.y < r.top || at.y >= r.bottom) continue;
        const RECT f = frame_of(child->style);
        at = POINT{at.x - r.left - f.left, at.y - r.top - f.top};
        target = c;
        deeper = true;
        break;
      }
    }
    for (w32int::Window* t = find_window(s, target); t && default_proc(*t) && t->parent; t = find_window(s, t->parent))
      target = t->parent;
  }
  // Client coordinates of the target from the top window's.
  int64_t ox = 0, oy = 0;
  for (w32int::Window* t = find_window(s, target); t && t->hwnd != top; t = find_window(s, t->parent)) {
    const RECT f = frame_of(t->style);
    ox += t->rect.left + f.left;
    oy += t->rect.top + f.top;
  }
  *local = POINT{static_cast<int>(x - ox), static_cast<int>(y - oy)};
  // The layer's cursor, in its screen space.
  const RECT& tr = w->rect;
  s.cursor = POINT{tr.left + x, tr.top + y};
  return target;
}

void w32_presenter_resized(HWND hwnd, int w, int h) {
  RECT now{};
  if (!w32_get_client_rect(hwnd, &now) || (now.right == w && now.bottom == h)) return;
  RECT outer{}, client{};
  w32_get_window_rect(hwnd, &outer);
  w32_get_client_rect(hwnd, &client);
  const int fw = (outer.right - outer.left) - client.right, fh = (outer.bottom - outer.top) - client.bottom;
  w32_set_window_pos(hwnd, 0, 0, 0, w + fw, h + fh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void w32_presenter_note_activity() { display().activity = true; }

// ---- The layer's calls into the presenter ----------------------------------------

namespace w32int {

bool display_serves_thread() {
  Display& d = display();
  return d.open.load() && d.thread == std::this_thread::get_id();
}

void display_intake() {
  const W32Presenter* p = display().open.load();
  if (p && p->intake) p->intake();
}

void display_note_activity() { display().activity = true; }

void display_idle() {
  Display& d = display();
  const W32Presenter* p = d.open.load();
  if (!p || !d.activity.exchange(false)) return;
  p->present(0);
}

void display_wait(int64_t timeout_us) {
  const W32Presenter* p = display().open.load();
  if (p) p->wait(timeout_us);
}

void display_wake() {
  const W32Presenter* p = display().open.load();
  if (p) p->wake();
}

void display_forget(HWND hwnd) {
  if (!display_serves_thread()) return;
  display().open.load()->forget(hwnd);
}

}  // namespace w32int

// ---- The public calls -------------------------------------------------------------

const char* w32_display_open_failure() { return t_open_failure->c_str(); }

bool w32_display_open(const char* name) {
  Display& d = display();
  if (d.open.load()) return true;
  t_open_failure->clear();
  const W32Presenter* p = d.installed.load();
  if (!p) {
    *t_open_failure = "no presenter is installed";
    return false;
  }
  char why[256] = "";
  if (!p->open(name, why, sizeof why)) {
    *t_open_failure = why[0] ? why : "the display cannot be opened";
    return false;
  }
  d.thread = std::this_thread::get_id();
  d.open = p;
  return true;
}

bool w32_display_is_open() { return display().open.load() != nullptr; }

void w32_display_close() {
  Display& d = display();
  const W32Presenter* p = d.open.load();
  if (!p) return;
  // Wakes from other threads see no presenter from here on; the presenter
  // keeps what they may still touch valid (its wake never fails).
  d.open = nullptr;
  p->close();
}

bool w32_display_show(HWND hwnd, unsigned long parent_xid) {
  if (!display_serves_thread()) return false;
  {
    State& s = state();
    Lock l(s.lock);
    w32int::Window* w = find_window(s, hwnd);
    if (!w || w->parent) return w32_set_last_error(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE), false;
  }
  if (!display().open.load()->show(hwnd, parent_xid, false, 0, 0)) return false;
  display().activity = true;
  return true;
}

unsigned long w32_display_xid(HWND hwnd) {
  const W32Presenter* p = display().open.load();
  return p && p->xid ? p->xid(hwnd) : 0;
}

void w32_display_frame(HWND hwnd) {
  Display& d = display();
  const W32Presenter* p = d.open.load();
  if (!p) return;
  if (!display_serves_thread()) {
    d.activity = true;
    p->wake();
    return;
  }
  HWND top = hwnd;
  for (HWND parent = w32_get_parent(top); parent; parent = w32_get_parent(top)) top = parent;
  p->present(top);
}

void w32_display_present() {
  if (display_serves_thread()) display().open.load()->present(0);
}

// ---- Popup menus ------------------------------------------------------------------

namespace {

constexpr const char* kPopupClass = "ZomDisplayPopup";

struct Popup {
  std::vector<RECT> items;
  W32PopupDraw draw = nullptr;
  void* ctx = nullptr;
  int highlight = -1;
  int chosen = -1;
  bool done = false;
};
Popup* g_popup = nullptr;  // the one being tracked (on the display's thread)

int item_at(const Popup& p, POINT pt) {
  for (size_t i = 0; i < p.items.size(); ++i) {
    const RECT& r = p.items[i];
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

LRESULT popup_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Popup* p = g_popup;
  if (!p) return w32_def_window_proc(hwnd, msg, wp, lp);
  const POINT pt{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = w32_begin_paint(hwnd, &ps);
      for (size_t i = 0; i < p->items.size(); ++i)
        p->draw(dc, static_cast<int>(i), p->items[i], static_cast<int>(i) == p->highlight, p->ctx);
      w32_end_paint(hwnd, &ps);
      return 0;
    }
    case WM_MOUSEMOVE: {
      const int at = item_at(*p, pt);
      if (at != p->highlight) {
        p->highlight = at;
        w32_invalidate_rect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      // The release of the click that opened the menu chooses nothing
      // outside it; a press outside closes it.
      const int at = item_at(*p, pt);
      if (at >= 0 || msg == WM_LBUTTONDOWN) {
        p->chosen = at;
        p->done = true;
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == 0x1B) p->done = true;
      return 0;
    default: return w32_def_window_proc(hwnd, msg, wp, lp);
  }
}

}  // namespace

int w32_display_track_popup(HWND owner, int x, int y, int count, const SIZE* sizes, W32PopupDraw draw,
                            void* ctx) {
  if (!display_serves_thread() || g_popup || count <= 0 || !sizes || !draw) return -1;
  const W32Presenter* p = display().open.load();
  HWND top = owner;
  for (HWND parent = w32_get_parent(top); parent; parent = w32_get_parent(top)) top = parent;
  int rx = 0, ry = 0;
  if (!p->origin || !p->origin(top, &rx, &ry)) return -1;
  Popup popup;
  popup.draw = draw;
  popup.ctx = ctx;
  int width = 1, height = 0;
  for (int i = 0; i < count; ++i) {
    popup.items.push_back(RECT{0, height, std::max(1, static_cast<int>(sizes[i].cx)), height + std::max(1, static_cast<int>(sizes[i].cy))});
    width = std::max(width, static_cast<int>(sizes[i].cx));
    height += std::max(1, static_cast<int>(sizes[i].cy));
  }
  for (RECT& r : popup.items) r.right = width;
  // The layer's screen point as a point of the presenter's screen: the top
  // window's client origin is where its screen window is.
  POINT origin{0, 0};
  w32_client_to_screen(top, &origin);
  WNDCLASSA wc{};
  if (!w32_get_class_info(0, kPopupClass, &wc)) {
    wc.lpfnWndProc = popup_proc;
    wc.lpszClassName = kPopupClass;
    w32_register_class(&wc);
  }
  HWND hwnd = w32_create_window_ex(0, kPopupClass, "", WS_POPUP | WS_VISIBLE, x, y, width, height, 0, 0, 0, nullptr);
  if (!hwnd) return -1;
  g_popup = &popup;
  if (!p->show(hwnd, 0, true, rx + x - origin.x, ry + y - origin.y)) {
    g_popup = nullptr;
    w32_destroy_window(hwnd);
    return -1;
  }
  display().activity = true;
  if (p->grab) p->grab(hwnd, true);
  MSG msg{};
  while (!popup.done && w32_is_window(hwnd) && w32_get_message(&msg, 0, 0, 0) > 0) {
    // While the menu is open, input for other windows goes nowhere.
    const bool input = (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MOUSEWHEEL) ||
                       (msg.message >= WM_KEYDOWN && msg.message <= WM_CHAR);
    if (input && msg.hwnd != hwnd) continue;
    w32_dispatch_message(&msg);
  }
  if (p->grab) p->grab(hwnd, false);
  g_popup = nullptr;
  w32_destroy_window(hwnd);
  if (msg.message == WM_QUIT) w32_post_quit_message(static_cast<int>(msg.wParam));
  return popup.done ? popup.chosen : -1;
}

// ---- The headless presenter -------------------------------------------------------

namespace {

struct HeadlessShown {
  HWND hwnd = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

struct Headless {
  std::mutex lock;  // guards the fields below; never held around layer calls
  std::condition_variable woken_cv;
  bool woken = false;
  std::list<HeadlessShown> shown;
};

Headless& headless() {
  static Headless* h = new Headless();
  return *h;
}

bool headless_open(const char*, char*, size_t) {
  Headless& h = headless();
  std::lock_guard<std::mutex> hold(h.lock);
  h.shown.clear();
  h.woken = false;
  return true;
}

void headless_close() {
  Headless& h = headless();
  std::lock_guard<std::mutex> hold(h.lock);
  h.shown.clear();
}

bool headless_show(HWND hwnd, unsigned long, bool, int, int) {
  Headless& h = headless();
  std::lock_guard<std::mutex> hold(h.lock);
  for (const HeadlessShown& s : h.shown)
    if (s.hwnd == hwnd) return true;
  h.shown.push_back(HeadlessShown{hwnd, 0, 0, {}});
  return true;
}

void headless_forget(HWND hwnd) {
  Headless& h = headless();
  std::lock_guard<std::mutex> hold(h.lock);
  h.shown.remove_if([hwnd](const HeadlessShown& s) { return s.hwnd == hwnd; });
}

void headless_present_one(HWND hwnd) {
  int w = 0, ht = 0;
  if (!w32_presenter_size(hwnd, &w, &ht)) return;
  // The picture is composed outside the lock into a buffer of our own, then
  // swapped in: the layer's calls never run under our lock.
  std::vector<uint32_t> px;
  {
    Headless& h = headless();
    std::lock_guard<std::mutex> hold(h.lock);
    for (HeadlessShown& s : h.shown)
      if (s.hwnd == hwnd) px.swap(s.pixels);
  }
  px.resize(static_cast<size_t>(w) * ht);
  w32_presenter_compose(hwnd, px.data(), static_cast<size_t>(w), w, ht, nullptr);
  Headless& h = headless();
  std::lock_guard<std::mutex> hold(h.lock);
  for (HeadlessShown& s : h.shown)
    if (s.hwnd == hwnd) {
      s.pixels.swap(px);
      s.width = w;
      s.height = ht;
    }
}

void headless_present(HWND hwnd) {
  if (hwnd) return headless_present_one(hwnd);
  std::vector<HWND> all;
  {
    Headless& h = headless();
    std::lock_guard<std::mutex> hold(h.lock);
    for (const HeadlessShown& s : h.shown) all.push_back(s.hwnd);
  }
  for (HWND one : all) headless_present_one(one);
}

void headless_wait(int64_t timeout_us) {
  Headless& h = headless();
  std::unique_lock<std::mutex> hold(h.lock);
  if (!h.woken && timeout_us != 0) {
    if (timeout_us < 0) {
      h.woken_cv.wait(hold, [&] { return h.woken; });
    } else if (zizClockReplaced()) {
      // A test's clock moves when it is slept on: the wait ends at the
      // timer, where a real wait would have left the clock.
      hold.unlock();
      zizClockSleepUs(timeout_us);
      hold.lock();
    } else {
      h.woken_cv.wait_for(hold, std::chrono::microseconds(timeout_us), [&] { return h.woken; });
    }
  }
  h.woken = false;
}

void headless_wake() {
  Headless& h = headless();
  {
    std::lock_guard<std::mutex> hold(h.lock);
    h.woken = true;
  }
  h.woken_cv.notify_all();
}

bool headless_origin(HWND hwnd, int* x, int* y) {
  POINT p{0, 0};
  if (!w32_client_to_screen(hwnd, &p)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

constexpr W32Presenter kHeadless = {
    "headless", headless_open, headless_close, headless_show, headless_forget, headless_present,
    headless_wait, headless_wake, nullptr, nullptr, headless_origin, nullptr,
};

}  // namespace

const W32Presenter* w32_headless_presenter() { return &kHeadless; }

bool w32_headless_picture(HWND hwnd, const uint32_t** pixels, int* width, int* height) {
  Headless& h = headless();
  std::lock_guard<std::mutex> hold(h.lock);
  for (const HeadlessShown& s : h.shown)
    if (s.hwnd == hwnd && s.width > 0) {
      *pixels = s.pixels.data();
      *width = s.width;
      *height = s.height;
      return true;
    }
  return false;
}
