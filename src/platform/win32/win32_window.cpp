// Window classes, windows, their geometry, text and properties; screen
// metrics, cursor, capture and debugger output.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/ziz_clock.h"
#include "platform/win32/win32_gdi_int.h"
#include "platform/win32/win32_int.h"

using namespace w32int;

namespace w32int {

// Keeps the process-wide table of window classes and windows and answers for their geometry,
// stacking, text, properties, capture and cursor. Handles are looked up in one shared state under
// its lock, and a failing lookup stores an error code for the calling thread. Calls that change
// windows do so in two steps: they update the records under the lock, then release it to run
// window procedures, surface hooks and the display code, which may call back in. Positions are
// stored relative to the parent's client area and turned into screen positions on request. Pixels
// live in surface blocks made on first use and replaced when the client size changes.
State& state() {
  static State s;
  return s;
}

// Counts upward, so a destroyed window's handle is not given to a new one and stale handles fail
// their lookup. Call with the state's lock held.
uintptr_t new_handle(State& s) { return s.next_handle++; }

// The pointer leads into the table and is good only while the lock is held, since
// w32_destroy_window erases entries. After a window procedure has run, look the handle up again.
// An unknown handle gives null.
Window* find_window(State& s, HWND hwnd) {
  auto it = s.windows.find(hwnd);
  return it == s.windows.end() ? nullptr : &it->second;
}

// The first use by a thread creates its queue.
Queue& queue_of(State& s, std::thread::id thread) { return s.queues[thread]; }

// Makes the key for case-blind names of classes and properties; null gives the empty text. The
// cast to unsigned char is needed because tolower is undefined for negative values.
std::string lower(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The 32-bit count wraps after about 49.7 days, so compare two times by unsigned subtraction, not
// by size.
DWORD now_ms() { return static_cast<DWORD>(zizClockNowUs() / 1000); }

// Frame sizes chosen so that a client rectangle grown by width + 2 x
// SM_CXFRAME and height + SM_CYCAPTION + SM_CYFRAME + 2 gives back exactly
// that client area for a captioned, sizeable window.
constexpr int kFrame = 2;
// For a 640 x 480 client area such a window is 644 x 502: 2 + 2 across, and 18 + 2 + 2 down.
constexpr int kCaption = 18;

// The widths of the frame on each side, not a rectangle on the screen. WS_CAPTION consists of
// several bits, one of them WS_BORDER, so all of them must be set for a caption; a plain border
// adds 1 on each side and no caption.
RECT frame_of(DWORD style) {
  int side = (style & WS_THICKFRAME) ? kFrame : (style & WS_BORDER) ? 1 : 0;
  int top = side + ((style & WS_CAPTION) == WS_CAPTION ? kCaption : 0);
  return RECT{side, top, side, side};
}

}  // namespace w32int

namespace {

// One code for each thread. Success does not clear it, so it means something only after a call
// that reported failure.
thread_local DWORD t_last_error = 0;

// Returns false so that BOOL functions can return it directly; those with another result type
// write "fail(code), 0".
bool fail(DWORD code) {
  t_last_error = code;
  return false;
}


// Window sides are kept below this, so that a surface never passes 256 MiB.
constexpr int kMaxSide = 8192;

// A window smaller than its frame has a client side of 0, never a negative one.
int client_width(const Window& w) {
  RECT f = frame_of(w.style);
  return std::max(0, (w.rect.right - w.rect.left) - f.left - f.right);
}
int client_height(const Window& w) {
  RECT f = frame_of(w.style);
  return std::max(0, (w.rect.bottom - w.rect.top) - f.top - f.bottom);
}

// The rectangle of a window at (x, y) of the given size, sides capped and
// kept inside the int range.
RECT place(int x, int y, int width, int height) {
  // With the origin held to half the int range, adding a side of at most 8192 cannot overflow. Too
  // large a size is cut without an error.
  width = std::clamp(width, 0, kMaxSide);
  height = std::clamp(height, 0, kMaxSide);
  x = std::clamp(x, INT32_MIN / 2, INT32_MAX / 2);
  y = std::clamp(y, INT32_MIN / 2, INT32_MAX / 2);
  return RECT{x, y, x + width, y + height};
}

int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Screen position of the client area's top-left pixel (sums of nested
// positions saturate instead of wrapping).
POINT client_origin(State& s, const Window& w) {
  // Adds up frames and positions towards the root. A borderless child at (10, 10) in a captioned,
  // sizeable window at (100, 100) has its origin at x = 100 + 2 + 10 = 112 and y = 100 + 20 + 10 =
  // 130.
  RECT f = frame_of(w.style);
  int64_t x = int64_t{w.rect.left} + f.left, y = int64_t{w.rect.top} + f.top;
  if (Window* parent = find_window(s, w.parent)) {
    POINT o = client_origin(s, *parent);
    x += o.x;
    y += o.y;
  }
  return POINT{clamp32(x), clamp32(y)};
}

// The list that holds w, topmost window first. It goes by the parent alone, not by WS_CHILD, so a
// popup with a parent is in the parent's list. The reference needs the lock held.
std::vector<HWND>& siblings(State& s, const Window& w) {
  if (Window* parent = find_window(s, w.parent)) return parent->children;
  return s.top;
}

// A surface at the client size; kept pixels stay. Answers whether the
// block was replaced.
bool make_surface(Window& w) {
  int cw = client_width(w), ch = client_height(w);
  if (w.surface && w.surface->width == cw && w.surface->height == ch) return false;
  // A new block is made instead of resizing the old one, because a renderer may still hold the old
  // one through its shared pointer.
  auto block = std::make_shared<W32SurfaceBlock>();
  block->width = cw;
  block->height = ch;
  block->pixels.assign(static_cast<size_t>(cw) * ch, 0);
  if (w.surface) {
    // Keeps the overlap at the top left: going from 4 x 3 to 6 x 2 copies 4 pixels from each of 2
    // rows, and the new columns stay 0.
    int kw = std::min(cw, w.surface->width), kh = std::min(ch, w.surface->height);
    for (int y = 0; y < kh; ++y)
      std::copy_n(&w.surface->pixels[static_cast<size_t>(y) * w.surface->width], kw,
                  &block->pixels[static_cast<size_t>(y) * cw]);
  }
  w.surface = std::move(block);
  return true;
}

// Marks the whole client area for repainting with its background erased. An empty client area has
// nothing to paint and keeps its update state as it was.
void invalidate_all(Window& w) {
  int cw = client_width(w), ch = client_height(w);
  if (cw <= 0 || ch <= 0) return;
  w.has_update = true;
  w.update = RECT{0, 0, cw, ch};
  w.erase = true;
}

// Makes a surface follow the client size; a window without one keeps none
// until one is asked for (surface_of).
bool fit_surface(Window& w) {
  // Most geometry changes come before anyone has drawn, so a window that nobody painted costs no
  // pixel memory.
  if (!w.surface) return false;
  return make_surface(w);
}

// Copies the procedure under the lock and calls it after release, because it may call any function
// of the layer. Answers 0 when the window is gone.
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

// The caller passes the shared flag as it read it under the lock, so the window's record is not
// needed here. The hook runs unlocked and may use the surface functions.
void notify_changed(HWND hwnd, bool shared, bool gone) {
  const W32SurfaceHooks* hooks;
  {
    State& s = state();
    Lock l(s.lock);
    hooks = s.hooks;
  }
  if (shared && hooks && hooks->changed) hooks->changed(hwnd, gone, hooks->ctx);
}

// Pre-order: the window, then its children's subtrees.
void collect_subtree(State& s, HWND hwnd, std::vector<HWND>* out) {
  Window* w = find_window(s, hwnd);
  if (!w) return;
  out->push_back(hwnd);
  for (HWND c : w->children) collect_subtree(s, c, out);
}

}  // namespace

namespace w32int {

// Makes the block on first use, filled with 0. The reference holds only until the block is
// replaced, so take it again after a resize.
W32SurfaceBlock& surface_of(Window& w) {
  if (!w.surface) make_surface(w);
  return *w.surface;
}

SIZE client_size(const Window& w) { return SIZE{client_width(w), client_height(w)}; }

}  // namespace w32int

DWORD w32_get_last_error() { return t_last_error; }
void w32_set_last_error(DWORD code) { t_last_error = code; }

// ---- Classes ------------------------------------------------------------------

ATOM w32_register_class(const WNDCLASSA* wc) {
  // A class without a procedure is refused, so a new window starts with one to call.
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc)
    return fail(ERROR_INVALID_PARAMETER), 0;
  State& s = state();
  Lock l(s.lock);
  std::string key = lower(wc->lpszClassName);
  if (s.classes.count(key)) return fail(ERROR_CLASS_ALREADY_EXISTS), 0;
  WindowClass c;
  c.name = wc->lpszClassName;
  c.wc = *wc;
  c.menu_name = wc->lpszMenuName ? wc->lpszMenuName : "";
  // The caller's pointers may die after this call, so they are not kept; w32_get_class_info puts
  // in pointers to the copies.
  c.wc.lpszClassName = nullptr;  // the copies above hold the texts
  c.wc.lpszMenuName = nullptr;
  s.classes.emplace(key, std::move(c));
  // Atoms of registered classes, in the range Windows gives them.
  return static_cast<ATOM>(0xC000 + s.classes.size());
}

BOOL w32_unregister_class(const char* name, HINSTANCE) {
  State& s = state();
  Lock l(s.lock);
  auto it = s.classes.find(lower(name));
  if (it == s.classes.end()) return fail(ERROR_CLASS_DOES_NOT_EXIST);
  // Counted up by creation and down by destruction. It keeps the class record for as long as a
  // window refers to it.
  if (it->second.windows > 0) return fail(ERROR_CLASS_HAS_WINDOWS);
  s.classes.erase(it);
  return 1;
}

BOOL w32_get_class_info(HINSTANCE, const char* name, WNDCLASSA* out) {
  State& s = state();
  Lock l(s.lock);
  auto it = s.classes.find(lower(name));
  if (it == s.classes.end()) return fail(ERROR_CLASS_DOES_NOT_EXIST);
  if (out) {
    *out = it->second.wc;
    // The texts belong to the class record and are not copies for the caller, so they must not be
    // used after the class is unregistered.
    out->lpszClassName = it->second.name.c_str();
    out->lpszMenuName = it->second.menu_name.empty() ? nullptr : it->second.menu_name.c_str();
  }
  return 1;
}

// Fixed handles below the counter's range: never deleted, never drawn.
HICON w32_load_icon(HINSTANCE, uintptr_t) { return 0x0101; }
HICON w32_load_icon(HINSTANCE, const char*) { return 0x0101; }
HCURSOR w32_load_cursor(HINSTANCE, uintptr_t) { return 0x0102; }

// ---- Windows ------------------------------------------------------------------

HWND w32_create_window_ex(DWORD ex_style, const char* class_name, const char* title, DWORD style,
                          int x, int y, int width, int height, HWND parent, HMENU,
                          HINSTANCE, void* param) {
  State& s = state();
  HWND hwnd;
  bool show;
  {
    Lock l(s.lock);
    // All checks come before the window is entered, so a refused call leaves no trace.
    auto it = s.classes.find(lower(class_name));
    if (it == s.classes.end()) return fail(ERROR_CANNOT_FIND_WND_CLASS), 0;
    if (parent && !find_window(s, parent)) return fail(ERROR_INVALID_WINDOW_HANDLE), 0;
    if ((style & WS_CHILD) && !parent) return fail(ERROR_INVALID_PARAMETER), 0;
    if (width < 0 || height < 0) return fail(ERROR_INVALID_PARAMETER), 0;
    hwnd = new_handle(s);
    Window& w = s.windows[hwnd];
    w.hwnd = hwnd;
    w.thread = std::this_thread::get_id();
    w.class_key = it->first;
    w.proc = it->second.wc.lpfnWndProc;
    w.background = it->second.wc.hbrBackground;
    // Visibility is kept in a field of its own, and w32_get_window_long_ptr adds the bit back when
    // asked for the style.
    w.style = style & ~WS_VISIBLE;
    w.ex_style = ex_style;
    w.parent = parent;
    w.rect = place(x, y, width, height);
    w.order = s.next_order++;
    // Each byte becomes one UTF-16 unit. Going through unsigned char keeps 0xE9 as U+00E9 instead
    // of sign-extending it to 0xFFE9.
    for (const char* p = title; p && *p; ++p) w.text.push_back(static_cast<unsigned char>(*p));
    w.dc = gdi_make_window_dc(s, hwnd);
    // A new window goes to the front of its list, which is the top of the stacking order.
    siblings(s, w).insert(siblings(s, w).begin(), hwnd);
    it->second.windows++;
    show = style & WS_VISIBLE;
  }
  // Sent with the lock released and the window fully entered, so the procedure can already use the
  // handle. The LPARAM is param itself. An answer of -1 undoes the creation, and the procedure
  // then gets WM_DESTROY as well.
  if (call_proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    w32_destroy_window(hwnd);
    return fail(ERROR_INVALID_PARAMETER), 0;
  }
  // Shown only after WM_CREATE, so the procedure finds its window hidden while it sets it up.
  if (show) w32_show_window(hwnd, SW_SHOW);
  return hwnd;
}

// Works in three steps: mark the subtree under the lock, tell procedures, hooks and display
// without it, then take the lock again and erase the records. The handles stay valid through the
// middle step, so a procedure can still query its window in WM_DESTROY.
BOOL w32_destroy_window(HWND hwnd) {
  State& s = state();
  std::vector<HWND> doomed;
  std::vector<std::pair<HWND, bool>> shared;
  {
    Lock l(s.lock);
    Window* w = find_window(s, hwnd);
    if (!w) return fail(ERROR_INVALID_WINDOW_HANDLE);
    // A procedure that destroys its window again from WM_DESTROY ends up here, which stops the
    // recursion.
    if (w->destroying) return 1;
    collect_subtree(s, hwnd, &doomed);
    for (HWND h : doomed) {
      Window* d = find_window(s, h);
      d->destroying = true;
      shared.emplace_back(h, d->shared);
    }
  }
  // Parents hear of it before their children, in the order of collect_subtree.
  for (HWND h : doomed) call_proc(h, WM_DESTROY, 0, 0);
  for (auto& [h, sh] : shared) notify_changed(h, sh, true);
  display_forget(hwnd);

  Lock l(s.lock);
  // Backwards, so children go before their parents: siblings needs the parent's record to find the
  // list that holds the child.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    Window* w = find_window(s, *it);
    if (!w) continue;
    auto& sib = siblings(s, *w);
    sib.erase(std::remove(sib.begin(), sib.end(), *it), sib.end());
    auto c = s.classes.find(w->class_key);
    if (c != s.classes.end()) c->second.windows--;
    gdi_drop_dc(s, w->dc);
    // Timers and posted messages of the window go with it, so nothing is delivered later to a dead
    // handle.
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                  [&](const Timer& t) { return t.hwnd == *it; }),
                   s.timers.end());
    auto q = s.queues.find(w->thread);
    if (q != s.queues.end()) {
      auto& posted = q->second.posted;
      posted.erase(std::remove_if(posted.begin(), posted.end(),
                                  [&](const MSG& m) { return m.hwnd == *it; }),
                   posted.end());
    }
    if (s.foreground == *it) s.foreground = 0;
    if (s.capture == *it) s.capture = 0;
    s.windows.erase(*it);
  }
  return 1;
}

BOOL w32_is_window(HWND hwnd) {
  State& s = state();
  Lock l(s.lock);
  return find_window(s, hwnd) != nullptr;
}

HWND w32_get_parent(HWND hwnd) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return fail(ERROR_INVALID_WINDOW_HANDLE), 0;
  return w->parent;
}

HWND w32_get_window(HWND hwnd, UINT relation) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return fail(ERROR_INVALID_WINDOW_HANDLE), 0;
  // Children are kept topmost first, so this is the top child.
  if (relation == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  const auto& sib = siblings(s, *w);
  // The window is in its own sibling list, so the list is not empty and front and back are valid
  // below.
  auto pos = std::find(sib.begin(), sib.end(), hwnd) - sib.begin();
  switch (relation) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return pos + 1 < static_cast<long>(sib.size()) ? sib[pos + 1] : 0;
    case GW_HWNDPREV: return pos > 0 ? sib[pos - 1] : 0;
    default: return fail(ERROR_INVALID_PARAMETER), 0;
  }
}

BOOL w32_get_window_rect(HWND hwnd, RECT* out) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w || !out) return fail(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
  RECT r = w->rect;
  // The stored rectangle is relative to the parent's client area; a top-level window's is already
  // in screen coordinates.
  if (Window* parent = find_window(s, w->parent)) {
    POINT o = client_origin(s, *parent);
    r = RECT{clamp32(int64_t{r.left} + o.x), clamp32(int64_t{r.top} + o.y), clamp32(int64_t{r.right} + o.x),
             clamp32(int64_t{r.bottom} + o.y)};
  }
  *out = r;
  return 1;
}

BOOL w32_get_client_rect(HWND hwnd, RECT* out) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w || !out) return fail(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
  *out = RECT{0, 0, client_width(*w), client_height(*w)};
  return 1;
}

BOOL w32_client_to_screen(HWND hwnd, POINT* pt) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w || !pt) return fail(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
  POINT o = client_origin(s, *w);
  // Summed in 64 bits and then clamped, so extreme points stick at the int limits instead of
  // wrapping.
  pt->x = clamp32(int64_t{pt->x} + o.x);
  pt->y = clamp32(int64_t{pt->y} + o.y);
  return 1;
}

BOOL w32_screen_to_client(HWND hwnd, POINT* pt) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w || !pt) return fail(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
  POINT o = client_origin(s, *w);
  pt->x = clamp32(int64_t{pt->x} - o.x);
  pt->y = clamp32(int64_t{pt->y} - o.y);
  return 1;
}

// Changes stacking, position and size in one go. Every check that can fail comes before the first
// change, so a refused call leaves the window as it was. WM_SIZE is sent only when the client size
// really changed, not for a mere move.
BOOL w32_set_window_pos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  State& s = state();
  bool resized = false, replaced = false, shared = false;
  int cw = 0, ch = 0;
  {
    Lock l(s.lock);
    Window* w = find_window(s, hwnd);
    if (!w) return fail(ERROR_INVALID_WINDOW_HANDLE);
    if (!(flags & SWP_NOSIZE) && (cx < 0 || cy < 0)) return fail(ERROR_INVALID_PARAMETER);
    if (!(flags & SWP_NOZORDER)) {
      auto& sib = siblings(s, *w);
      if (insert_after != HWND_TOP && insert_after != HWND_BOTTOM &&
          std::find(sib.begin(), sib.end(), insert_after) == sib.end())
        return fail(ERROR_INVALID_WINDOW_HANDLE);
      // Taken out first and the neighbour looked up afterwards, because the removal shifts
      // positions. With the list A, B, C, putting A after C gives B, C, A.
      sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
      if (insert_after == HWND_TOP)
        sib.insert(sib.begin(), hwnd);
      else if (insert_after == HWND_BOTTOM)
        sib.push_back(hwnd);
      else
        sib.insert(std::find(sib.begin(), sib.end(), insert_after) + 1, hwnd);
    }
    // Measured before the rectangle changes, to tell below whether the client size did.
    int oldw = client_width(*w), oldh = client_height(*w);
    int wx = (flags & SWP_NOMOVE) ? w->rect.left : x;
    int wy = (flags & SWP_NOMOVE) ? w->rect.top : y;
    int ww = (flags & SWP_NOSIZE) ? w->rect.right - w->rect.left : cx;
    int wh = (flags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : cy;
    w->rect = place(wx, wy, ww, wh);
    // Differs from resized: a window without a surface can change size while no block is replaced.
    replaced = fit_surface(*w);
    cw = client_width(*w);
    ch = client_height(*w);
    resized = cw != oldw || ch != oldh;
    if (resized) invalidate_all(*w);
    shared = w->shared;
  }
  // The hooks hear of the new block before WM_SIZE, so a renderer has caught up when the procedure
  // starts to draw.
  if (replaced) notify_changed(hwnd, shared, false);
  if (resized) {
    // Height in the upper 16 bits, width in the lower: 640 x 480 is sent as 0x01E00280.
    call_proc(hwnd, WM_SIZE, 0, static_cast<LPARAM>((ch & 0xFFFF) << 16 | (cw & 0xFFFF)));
  }
  return 1;
}

BOOL w32_move_window(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER makes the 0 passed for insert_after irrelevant, so the window keeps its place in
  // the stack.
  if (!w32_set_window_pos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) return 0;
  if (repaint) w32_invalidate_rect(hwnd, nullptr, 1);
  return 1;
}

BOOL w32_bring_window_to_top(HWND hwnd) {
  return w32_set_window_pos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The answer is whether the window was visible before, not whether the call worked: showing a
// hidden window answers 0, as an error does.
BOOL w32_show_window(HWND hwnd, int cmd) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return fail(ERROR_INVALID_WINDOW_HANDLE);
  bool was = w->visible;
  bool was_min = w->minimised;
  switch (cmd) {
    case SW_HIDE: w->visible = false; break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: w->visible = true; w->minimised = false; break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: w->visible = true; w->minimised = true; break;
    case SW_SHOW:
    case SW_SHOWNA:
    // SW_SHOW leaves the minimised state alone; only SW_SHOWNORMAL and SW_RESTORE end it.
    case SW_SHOWNOACTIVATE: w->visible = true; break;
    default: return fail(ERROR_INVALID_PARAMETER);
  }
  // Repaints only on coming into view, from hidden or from minimised. Showing a window that is
  // already up adds no paint work.
  if (w->visible && !w->minimised && (!was || was_min)) invalidate_all(*w);
  return was;
}

BOOL w32_is_window_visible(HWND hwnd) {
  State& s = state();
  Lock l(s.lock);
  // Walks up to the root: one hidden ancestor hides the window, whatever its own flag says.
  for (Window* w = find_window(s, hwnd); w; w = find_window(s, w->parent))
    if (!w->visible) return 0;
  // A bad handle skips the loop altogether, so it has to be told apart from a visible window here.
  return find_window(s, hwnd) != nullptr;
}

BOOL w32_is_iconic(HWND hwnd) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  return w && w->minimised;
}

BOOL w32_get_window_placement(HWND hwnd, WINDOWPLACEMENT* out) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w || !out) return fail(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
  *out = WINDOWPLACEMENT{};
  out->length = sizeof(WINDOWPLACEMENT);
  out->showCmd = w->minimised ? SW_SHOWMINIMIZED : w->visible ? SW_SHOWNORMAL : SW_HIDE;
  // Minimising changes only a flag and never the rectangle, so this is the restored position also
  // while minimised. It stays relative to the parent.
  out->rcNormalPosition = w->rect;
  return 1;
}

// ---- Text ---------------------------------------------------------------------

BOOL w32_set_window_text_w(HWND hwnd, const char16_t* text) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return fail(ERROR_INVALID_WINDOW_HANDLE);
  w->text = text ? text : u"";
  return 1;
}

BOOL w32_set_window_text(HWND hwnd, const char* text) {
  std::u16string wide;
  for (const char* p = text; p && *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
  return w32_set_window_text_w(hwnd, wide.c_str());
}

int w32_get_window_text_w(HWND hwnd, char16_t* out, int size) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return fail(ERROR_INVALID_WINDOW_HANDLE), 0;
  if (!out || size <= 0) return 0;
  // One place is kept for the final 0: "window" read with size 5 gives "wind" and the answer 4.
  int n = std::min(static_cast<int>(w->text.size()), size - 1);
  std::copy_n(w->text.data(), n, out);
  out[n] = 0;
  return n;
}

int w32_get_window_text(HWND hwnd, char* out, int size) {
  // Checked here too, because size sets the length of the buffer below.
  if (!out || size <= 0) return 0;
  std::vector<char16_t> wide(static_cast<size_t>(size));
  int n = w32_get_window_text_w(hwnd, wide.data(), size);
  // Undoes the widening of w32_set_window_text. A unit above 0xFF has no byte form and becomes
  // '?'. For a bad handle n is 0, and out becomes the empty text.
  for (int i = 0; i < n; ++i) out[i] = wide[i] > 0xFF ? '?' : static_cast<char>(wide[i]);
  out[n] = 0;
  return n;
}

int w32_get_window_text_length(HWND hwnd) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return fail(ERROR_INVALID_WINDOW_HANDLE), 0;
  // Counts UTF-16 units without the final 0, so a buffer needs one more.
  return static_cast<int>(w->text.size());
}

// ---- Properties and window words --------------------------------------------------

BOOL w32_set_prop(HWND hwnd, const char* name, uintptr_t value) {
  if (!name) return fail(ERROR_INVALID_PARAMETER);
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return fail(ERROR_INVALID_WINDOW_HANDLE);
  w->props[lower(name)] = value;
  return 1;
}

// 0 means no such property, a bad handle or a stored 0; no error code tells them apart.
uintptr_t w32_get_prop(HWND hwnd, const char* name) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w || !name) return 0;
  auto it = w->props.find(lower(name));
  return it == w->props.end() ? 0 : it->second;
}

uintptr_t w32_remove_prop(HWND hwnd, const char* name) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w || !name) return 0;
  auto it = w->props.find(lower(name));
  if (it == w->props.end()) return 0;
  uintptr_t v = it->second;
  w->props.erase(it);
  return v;
}

intptr_t w32_get_window_long_ptr(HWND hwnd, int index) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return fail(ERROR_INVALID_WINDOW_HANDLE), 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(w->proc);
    case GWLP_USERDATA: return w->user_data;
    // The two state bits are not stored in the style but put together here from the window's
    // fields.
    case GWL_STYLE: return static_cast<intptr_t>(w->style | (w->visible ? WS_VISIBLE : 0) |
                                                  (w->minimised ? WS_MINIMIZE : 0));
    default: return fail(ERROR_INVALID_PARAMETER), 0;
  }
}

intptr_t w32_set_window_long_ptr(HWND hwnd, int index, intptr_t value) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return fail(ERROR_INVALID_WINDOW_HANDLE), 0;
  intptr_t old;
  switch (index) {
    case GWLP_WNDPROC:
      // A null procedure is refused, as later messages would have nothing to run.
      if (!value) return fail(ERROR_INVALID_PARAMETER), 0;
      old = reinterpret_cast<intptr_t>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_USERDATA:
      old = w->user_data;
      w->user_data = value;
      return old;
    case GWL_STYLE:
      old = static_cast<intptr_t>(w->style);
      // The state bits are dropped, so setting a style can neither show nor minimise a window;
      // w32_show_window does that.
      w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE);
      return old;
    default: return fail(ERROR_INVALID_PARAMETER), 0;
  }
}

LRESULT w32_call_window_proc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  return proc ? proc(hwnd, msg, w, l) : 0;
}

BOOL w32_set_foreground_window(HWND hwnd) {
  {
    State& s = state();
    Lock l(s.lock);
    if (!find_window(s, hwnd)) return fail(ERROR_INVALID_WINDOW_HANDLE);
    s.foreground = hwnd;
  }
  // Called after the block above has released the lock, since it takes the lock itself.
  return w32_bring_window_to_top(hwnd);
}

HWND w32_get_foreground_window() {
  State& s = state();
  Lock l(s.lock);
  return s.foreground;
}

// ---- Screen, cursor, capture ---------------------------------------------------

int w32_get_system_metrics(int index) {
  State& s = state();
  Lock l(s.lock);
  switch (index) {
    case SM_CXSCREEN: return s.screen.width;
    case SM_CYSCREEN: return s.screen.height;
    // The same constants that frame_of uses, so window sizes worked out from these metrics give
    // the wanted client area.
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFRAME:
    case SM_CYFRAME: return kFrame;
    case SM_MOUSEPRESENT: return s.screen.mouse_present ? 1 : 0;
    default: return 0;
  }
}

void w32_test_set_screen(const W32Screen& screen) {
  State& s = state();
  Lock l(s.lock);
  s.screen = screen;
}

W32Screen w32_screen() {
  State& s = state();
  Lock l(s.lock);
  return s.screen;
}

BOOL w32_get_cursor_pos(POINT* out) {
  if (!out) return fail(ERROR_INVALID_PARAMETER);
  State& s = state();
  Lock l(s.lock);
  *out = s.cursor;
  return 1;
}

BOOL w32_set_cursor_pos(int x, int y) {
  State& s = state();
  Lock l(s.lock);
  // The last pixel is width - 1: on a screen 1024 wide, x = 5000 becomes 1023. The inner max keeps
  // the upper bound at 0 or more for an empty screen, as clamp needs ordered bounds.
  s.cursor.x = std::clamp(x, 0, std::max(0, s.screen.width - 1));
  s.cursor.y = std::clamp(y, 0, std::max(0, s.screen.height - 1));
  return 1;
}

HWND w32_set_capture(HWND hwnd) {
  State& s = state();
  Lock l(s.lock);
  HWND old = s.capture;
  // A bad handle, 0 included, leaves the capture where it is; w32_release_capture is the way to
  // end it.
  if (find_window(s, hwnd)) s.capture = hwnd;
  return old;
}

BOOL w32_release_capture() {
  State& s = state();
  Lock l(s.lock);
  s.capture = 0;
  return 1;
}

HWND w32_get_capture() {
  State& s = state();
  Lock l(s.lock);
  return s.capture;
}

// ---- Debugger output, module ------------------------------------------------------

void w32_output_debug_string(const char* text) {
  std::string line = text ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // As on Windows, nobody sees the output unless a debugger listens: here
  // ZOM_DEBUG_OUTPUT plays the debugger on standard error.
  if (const char* on = std::getenv("ZOM_DEBUG_OUTPUT"); on && *on)
    std::fprintf(stderr, "debugger: %s\n", line.c_str());
  W32DebugSink sink;
  void* ctx;
  {
    State& s = state();
    Lock l(s.lock);
    sink = s.debug_sink;
    ctx = s.debug_ctx;
  }
  // Called after the lock is released, so a sink may use the layer. It gets the line without its
  // trailing line breaks.
  if (sink) sink(line.c_str(), ctx);
}

void w32_test_set_debug_sink(W32DebugSink sink, void* ctx) {
  State& s = state();
  Lock l(s.lock);
  s.debug_sink = sink;
  s.debug_ctx = ctx;
}

HINSTANCE w32_get_module_handle(const char*) { return 0x00400000; }

// Puts the state back for the next test. Windows are dropped without WM_DESTROY and without the
// surface hooks. print_reset runs first, before the state's lock is taken, so the two locks are
// not nested here. The error code is cleared for the calling thread only.
void w32_test_reset() {
  print_reset();
  State& s = state();
  Lock l(s.lock);
  s.windows.clear();
  s.top.clear();
  s.classes.clear();
  s.queues.clear();
  s.timers.clear();
  s.foreground = 0;
  s.capture = 0;
  s.cursor = POINT{0, 0};
  s.screen = W32Screen{};
  s.debug_sink = nullptr;
  s.debug_ctx = nullptr;
  gdi_reset(s);
  t_last_error = 0;
}
