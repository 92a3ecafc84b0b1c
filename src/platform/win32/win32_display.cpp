// The X display back end of the layer's top-level windows (win32_display.h).
//
// One connection for the process, opened by a host on its window thread.
// Xlib runs thread-safe (XInitThreads), but events are read and frames put
// only on that thread; other threads wake its wait through a pipe.
#include "platform/win32/win32_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "platform/win32/win32_gdi_int.h"
#include "platform/win32/win32_int.h"

using namespace w32int;

namespace {

// One shown window: the X window, its image and the last pixels put.
struct Shown {
  HWND hwnd = 0;
  ::Window xwin = 0;
  ::Window foreign = 0;  // the host's window it fills, 0 for its own
  int width = 0, height = 0;  // the X window's size as last known
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool use_shm = false;
  std::vector<uint32_t> last;  // the pixels on screen, rows top first
  bool dirty = true;           // put the next composite even when equal
  bool popup = false;          // a menu: its pointer events are its own
};

struct XConn {
  std::mutex lock;  // guards the fields below; never held around layer calls
  ::Display* x = nullptr;
  std::thread::id thread;
  Atom wm_protocols = 0, wm_delete = 0;
  Visual* visual = nullptr;
  int depth = 0;
  bool shm = false;
  // A list: an XImage made with XShmCreateImage keeps the address of its
  // window's shared-memory record, which must not move when another
  // window (a popup menu) comes or goes.
  std::list<Shown> shown;
  int wake[2] = {-1, -1};
  std::atomic<bool> activity{false};
  std::atomic<bool> open{false};
};

XConn& display() {
  static XConn* d = new XConn();
  return *d;
}

// A host's window may go before ours: requests on a window that is gone
// fail without ending the process, as Xlib's own handler would.
int ignore_error(::Display*, XErrorEvent*) { return 0; }

bool g_shm_failed = false;
int shm_error(::Display*, XErrorEvent*) {
  g_shm_failed = true;
  return 0;
}

void free_image(::Display* x, Shown& s) {
  if (!s.image) return;
  if (s.use_shm) {
    XShmDetach(x, &s.shm);
    XSync(x, False);
    shmdt(s.shm.shmaddr);
    s.image->data = nullptr;
  }
  XDestroyImage(s.image);
  s.image = nullptr;
  s.use_shm = false;
}

// An image of the window's size, in shared memory when the server takes it.
bool make_image(XConn& d, Shown& s, int w, int h) {
  free_image(d.x, s);
  if (w < 1 || h < 1) return true;
  if (d.shm) {
    s.image = XShmCreateImage(d.x, d.visual, static_cast<unsigned>(d.depth), ZPixmap, nullptr, &s.shm,
                              static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (s.image) {
      s.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(s.image->bytes_per_line) * h, IPC_CREAT | 0600);
      void* at = s.shm.shmid >= 0 ? shmat(s.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (at != reinterpret_cast<void*>(-1)) {
        s.shm.shmaddr = s.image->data = static_cast<char*>(at);
        s.shm.readOnly = False;
        g_shm_failed = false;
        XErrorHandler old = XSetErrorHandler(shm_error);
        XShmAttach(d.x, &s.shm);
        XSync(d.x, False);
        XSetErrorHandler(old);
        shmctl(s.shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        if (!g_shm_failed) {
          s.use_shm = true;
          return true;
        }
        shmdt(at);
      } else if (s.shm.shmid >= 0) {
        shmctl(s.shm.shmid, IPC_RMID, nullptr);
      }
      s.image->data = nullptr;
      XDestroyImage(s.image);
      s.image = nullptr;
    }
    d.shm = false;  // the server cannot share with us: plain images from now on
  }
  char* data = static_cast<char*>(std::calloc(static_cast<size_t>(w) * h, 4));
  if (!data) return false;
  s.image = XCreateImage(d.x, d.visual, static_cast<unsigned>(d.depth), ZPixmap, 0, data,
                         static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!s.image) {
    std::free(data);
    return false;
  }
  return true;
}

Shown* find_shown(XConn& d, HWND hwnd) {
  for (Shown& s : d.shown)
    if (s.hwnd == hwnd) return &s;
  return nullptr;
}

Shown* find_xwin(XConn& d, ::Window xwin) {
  for (Shown& s : d.shown)
    if (s.xwin == xwin || (s.foreign && s.foreign == xwin)) return &s;
  return nullptr;
}

// ---- Composite: the window's surface and its visible children's over it ----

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

// The top window's picture (width x height, rows top first); false when
// the window is gone.
bool composite(HWND top, std::vector<uint32_t>* out, int* width, int* height) {
  State& s = state();
  std::vector<Piece> pieces;
  const W32SurfaceHooks* hooks;
  {
    Lock l(s.lock);
    w32int::Window* w = find_window(s, top);
    if (!w) return false;
    *width = surface_of(*w).width;
    *height = surface_of(*w).height;
    collect(s, top, POINT{0, 0}, RECT{0, 0, *width, *height}, &pieces);
    hooks = s.hooks;
  }
  // Renderers with pending output put it into their blocks first.
  if (hooks && hooks->before_access)
    for (const Piece& p : pieces)
      if (p.shared) hooks->before_access(p.hwnd, false, hooks->ctx);
  out->assign(static_cast<size_t>(*width) * *height, 0);
  Lock l(s.lock);
  for (const Piece& p : pieces) {
    w32int::Window* w = find_window(s, p.hwnd);
    if (!w || !w->surface) continue;
    const W32SurfaceBlock& b = *w->surface;
    const RECT c{p.clip.left, p.clip.top, std::min<int>(p.clip.right, *width), std::min<int>(p.clip.bottom, *height)};
    for (int y = c.top; y < c.bottom; ++y) {
      const int sy = y - p.origin.y;
      if (sy < 0 || sy >= b.height) continue;
      const uint32_t* from = &b.pixels[static_cast<size_t>(sy) * b.width];
      uint32_t* to = &(*out)[static_cast<size_t>(y) * *width];
      for (int x = c.left; x < c.right; ++x) {
        const int sx = x - p.origin.x;
        if (sx >= 0 && sx < b.width) to[x] = from[sx] & 0xFFFFFF;
      }
    }
  }
  return true;
}

// Puts the window's picture on the screen when it changed, or when the
// screen lost it (an expose, a new size).
void present_one(XConn& d, HWND hwnd) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!composite(hwnd, &px, &w, &h)) return;
  std::lock_guard<std::mutex> hold(d.lock);
  Shown* s = find_shown(d, hwnd);
  if (!s || !d.x) return;
  if (w != s->width || h != s->height) {
    // The layer resized the window: the X window follows.
    if (!s->foreign && w > 0 && h > 0) XResizeWindow(d.x, s->xwin, static_cast<unsigned>(w), static_cast<unsigned>(h));
    s->width = w;
    s->height = h;
    s->dirty = true;
  }
  if (!s->dirty && px == s->last) return;
  if (!s->image || s->image->width != w || s->image->height != h) {
    if (!make_image(d, *s, w, h)) return;
  }
  if (!s->image) return;
  for (int y = 0; y < h; ++y)
    std::memcpy(s->image->data + static_cast<size_t>(y) * s->image->bytes_per_line, &px[static_cast<size_t>(y) * w],
                static_cast<size_t>(w) * 4);
  GC gc = DefaultGC(d.x, DefaultScreen(d.x));
  if (s->use_shm) {
    XShmPutImage(d.x, s->xwin, gc, s->image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), False);
  } else {
    XPutImage(d.x, s->xwin, gc, s->image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  }
  // The server has read the shared pixels before the next frame writes them.
  XSync(d.x, False);
  s->last = std::move(px);
  s->dirty = false;
}

void present_all(XConn& d) {
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> hold(d.lock);
    for (const Shown& s : d.shown) list.push_back(s.hwnd);
  }
  for (HWND h : list) present_one(d, h);
}

// ---- Input ------------------------------------------------------------------------

WPARAM key_flags(unsigned state) {
  WPARAM f = 0;
  if (state & Button1Mask) f |= MK_LBUTTON;
  if (state & Button2Mask) f |= MK_MBUTTON;
  if (state & Button3Mask) f |= MK_RBUTTON;
  if (state & ShiftMask) f |= MK_SHIFT;
  if (state & ControlMask) f |= MK_CONTROL;
  return f;
}

bool default_proc(const w32int::Window& w) { return w.proc == &w32_def_window_proc; }

// The window that takes the pointer at client point (x, y) of top, and
// the point in its client space.
HWND pointer_target(HWND top, int x, int y, POINT* local) {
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
  auto origin = [&](HWND h) {
    int64_t ox = 0, oy = 0;
    for (w32int::Window* t = find_window(s, h); t && t->hwnd != top; t = find_window(s, t->parent)) {
      const RECT f = frame_of(t->style);
      ox += t->rect.left + f.left;
      oy += t->rect.top + f.top;
    }
    return POINT{static_cast<int32_t>(ox), static_cast<int32_t>(oy)};
  };
  POINT o = origin(target);
  *local = POINT{x - o.x, y - o.y};
  // The layer's cursor, in its screen space.
  const RECT& tr = w->rect;
  s.cursor = POINT{tr.left + x, tr.top + y};
  return target;
}

LPARAM point_param(POINT p) {
  return static_cast<LPARAM>((static_cast<uint32_t>(p.y) & 0xFFFF) << 16 | (static_cast<uint32_t>(p.x) & 0xFFFF));
}

WPARAM virtual_key(KeySym k) {
  if (k >= XK_a && k <= XK_z) return 'A' + (k - XK_a);
  if (k >= XK_A && k <= XK_Z) return 'A' + (k - XK_A);
  if (k >= XK_0 && k <= XK_9) return '0' + (k - XK_0);
  if (k >= XK_F1 && k <= XK_F12) return 0x70 + (k - XK_F1);
  switch (k) {
    case XK_space: return ' ';
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Escape: return 0x1B;
    case XK_Tab: return 0x09;
    case XK_BackSpace: return 0x08;
    case XK_Left: return 0x25;
    case XK_Up: return 0x26;
    case XK_Right: return 0x27;
    case XK_Down: return 0x28;
    case XK_Shift_L: case XK_Shift_R: return 0x10;
    case XK_Control_L: case XK_Control_R: return 0x11;
    default: return 0;
  }
}

void post_button(HWND top, const XButtonEvent& e, bool press) {
  POINT local{};
  if (e.button == 4 || e.button == 5) {
    if (!press) return;
    HWND target = pointer_target(top, e.x, e.y, &local);
    const int delta = e.button == 4 ? W32_WHEEL_DELTA : -W32_WHEEL_DELTA;
    POINT screen{e.x, e.y};
    w32_client_to_screen(top, &screen);
    w32_post_message(target, WM_MOUSEWHEEL,
                     (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | key_flags(e.state),
                     point_param(screen));
    return;
  }
  static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
  static constexpr WPARAM kBit[] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
  if (e.button < 1 || e.button > 3) return;
  const int i = static_cast<int>(e.button) - 1;
  HWND target = pointer_target(top, e.x, e.y, &local);
  if (!target) return;
  // X gives the state before the event: the button itself is added or taken.
  WPARAM flags = key_flags(e.state);
  flags = press ? flags | kBit[i] : flags & ~kBit[i];
  w32_post_message(target, press ? kDown[i] : kUp[i], flags, point_param(local));
}

void post_size(HWND hwnd, int w, int h) {
  RECT now{};
  if (!w32_get_client_rect(hwnd, &now) || (now.right == w && now.bottom == h)) return;
  RECT outer{}, client{};
  w32_get_window_rect(hwnd, &outer);
  w32_get_client_rect(hwnd, &client);
  const int fw = (outer.right - outer.left) - client.right, fh = (outer.bottom - outer.top) - client.bottom;
  w32_set_window_pos(hwnd, 0, 0, 0, w + fw, h + fh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// One X event into the layer's messages.
void translate(XConn& d, XEvent& e) {
  HWND hwnd = 0;
  bool foreign_event = false, popup_event = false;
  {
    std::lock_guard<std::mutex> hold(d.lock);
    Shown* s = find_xwin(d, e.xany.window);
    if (!s) return;
    hwnd = s->hwnd;
    foreign_event = s->foreign && e.xany.window == s->foreign;
    popup_event = s->popup;
    if (e.type == ConfigureNotify) {
      if (foreign_event) {
        // The host's window changed size: ours fills it.
        XResizeWindow(d.x, s->xwin, static_cast<unsigned>(std::max(1, e.xconfigure.width)),
                      static_cast<unsigned>(std::max(1, e.xconfigure.height)));
        return;
      }
      s->width = e.xconfigure.width;
      s->height = e.xconfigure.height;
      s->dirty = true;
    }
    if (e.type == Expose) s->dirty = true;
  }
  switch (e.type) {
    case ConfigureNotify: post_size(hwnd, e.xconfigure.width, e.xconfigure.height); break;
    case Expose: d.activity = true; break;
    case ClientMessage:
      if (static_cast<Atom>(e.xclient.data.l[0]) == d.wm_delete) w32_post_message(hwnd, WM_CLOSE, 0, 0);
      break;
    case DestroyNotify:
      // The host's window, or ours, went by another client's hand: the
      // window closes (our own destruction forgets the window first).
      if (foreign_event || e.xdestroywindow.window == e.xdestroywindow.event) w32_post_message(hwnd, WM_CLOSE, 0, 0);
      break;
    case ButtonPress:
    case ButtonRelease:
      if (popup_event) {
        const UINT m = e.type == ButtonPress ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        w32_post_message(hwnd, m, key_flags(e.xbutton.state), point_param(POINT{e.xbutton.x, e.xbutton.y}));
        break;
      }
      post_button(hwnd, e.xbutton, e.type == ButtonPress);
      break;
    case MotionNotify: {
      // Only the newest position of a run of motions counts: motions that
      // follow at once, never one past a press or release, which would
      // move the pointer before the button changed.
      XEvent next;
      while (XEventsQueued(d.x, QueuedAfterReading) > 0 && XPeekEvent(d.x, &next) && next.type == MotionNotify &&
             next.xmotion.window == e.xmotion.window)
        XNextEvent(d.x, &e);
      POINT local{e.xmotion.x, e.xmotion.y};
      HWND target = popup_event ? hwnd : pointer_target(hwnd, e.xmotion.x, e.xmotion.y, &local);
      if (target) w32_post_message(target, WM_MOUSEMOVE, key_flags(e.xmotion.state), point_param(local));
      break;
    }
    case KeyPress:
    case KeyRelease: {
      KeySym k = XLookupKeysym(&e.xkey, 0);
      WPARAM vk = virtual_key(k);
      HWND target = popup_event || !w32_get_capture() ? hwnd : w32_get_capture();
      if (vk) w32_post_message(target, e.type == KeyPress ? WM_KEYDOWN : WM_KEYUP, vk, 1);
      break;
    }
    case FocusIn: w32_post_message(hwnd, WM_SETFOCUS, 0, 0); break;
    case FocusOut: w32_post_message(hwnd, WM_KILLFOCUS, 0, 0); break;
    default: break;
  }
}

}  // namespace

namespace w32int {

bool display_serves_thread() {
  XConn& d = display();
  return d.open.load() && d.thread == std::this_thread::get_id();
}

void display_intake() {
  XConn& d = display();
  char drain[64];
  while (d.wake[0] >= 0 && read(d.wake[0], drain, sizeof drain) > 0) {
  }
  for (;;) {
    XEvent e;
    {
      std::lock_guard<std::mutex> hold(d.lock);
      if (!d.x || !XPending(d.x)) return;
      XNextEvent(d.x, &e);
    }
    translate(d, e);
  }
}

void display_note_activity() { display().activity = true; }

void display_idle() {
  XConn& d = display();
  if (!d.activity.exchange(false)) return;
  present_all(d);
}

void display_wait(int64_t timeout_us) {
  XConn& d = display();
  int xfd = -1;
  {
    std::lock_guard<std::mutex> hold(d.lock);
    if (!d.x) return;
    XFlush(d.x);
    if (XPending(d.x)) return;
    xfd = ConnectionNumber(d.x);
  }
  pollfd fds[2] = {{xfd, POLLIN, 0}, {d.wake[0], POLLIN, 0}};
  int ms = -1;
  if (timeout_us >= 0) ms = static_cast<int>(std::min<int64_t>((timeout_us + 999) / 1000, 1 << 30));
  poll(fds, d.wake[0] >= 0 ? 2 : 1, ms);
}

void display_wake() {
  XConn& d = display();
  if (d.open.load() && d.wake[1] >= 0) {
    const char b = 1;
    ssize_t n = write(d.wake[1], &b, 1);
    (void)n;  // a full pipe already wakes the wait
  }
}

void display_forget(HWND hwnd) {
  XConn& d = display();
  if (!d.open.load()) return;
  std::lock_guard<std::mutex> hold(d.lock);
  for (auto it = d.shown.begin(); it != d.shown.end(); ++it) {
    if (it->hwnd != hwnd) continue;
    free_image(d.x, *it);
    XDestroyWindow(d.x, it->xwin);
    XFlush(d.x);
    d.shown.erase(it);
    return;
  }
}

}  // namespace w32int

namespace {
thread_local std::string t_open_failure;
}  // namespace

const char* w32_display_open_failure() { return t_open_failure.c_str(); }

bool w32_display_open(const char* name) {
  XConn& d = display();
  if (d.open.load()) return true;
  const char* which = name ? name : std::getenv("DISPLAY");
  t_open_failure.clear();
  if (!which || !*which) {
    t_open_failure = "no display is named (DISPLAY)";
    return false;
  }
  static const bool threads = XInitThreads() != 0;
  if (!threads) {
    t_open_failure = "Xlib has no thread support";
    return false;
  }
  std::lock_guard<std::mutex> hold(d.lock);
  d.x = XOpenDisplay(which);
  if (!d.x) {
    t_open_failure = std::string("cannot open the display ") + which;
    return false;
  }
  const int screen = DefaultScreen(d.x);
  d.visual = DefaultVisual(d.x, screen);
  d.depth = DefaultDepth(d.x, screen);
  // Surfaces are 0x00RRGGBB words: the screen must take them as they are.
  if (d.visual->c_class != TrueColor || d.visual->red_mask != 0xFF0000 || d.visual->green_mask != 0xFF00 ||
      d.visual->blue_mask != 0xFF || (d.depth != 24 && d.depth != 32)) {
    char why[160];
    snprintf(why, sizeof why, "the display %s has a %d-bit %s visual, not 24-bit true colour", which, d.depth,
             d.visual->c_class == TrueColor ? "true-colour" : "non-true-colour");
    t_open_failure = why;
    XCloseDisplay(d.x);
    d.x = nullptr;
    return false;
  }
  XSetErrorHandler(ignore_error);
  d.wm_protocols = XInternAtom(d.x, "WM_PROTOCOLS", False);
  d.wm_delete = XInternAtom(d.x, "WM_DELETE_WINDOW", False);
  d.shm = XShmQueryExtension(d.x);
  if (pipe2(d.wake, O_NONBLOCK | O_CLOEXEC) != 0) d.wake[0] = d.wake[1] = -1;
  d.thread = std::this_thread::get_id();
  d.open = true;
  return true;
}

bool w32_display_is_open() { return display().open.load(); }

void w32_display_close() {
  XConn& d = display();
  if (!d.open.load()) return;
  std::lock_guard<std::mutex> hold(d.lock);
  for (Shown& s : d.shown) {
    free_image(d.x, s);
    XDestroyWindow(d.x, s.xwin);
  }
  d.shown.clear();
  XCloseDisplay(d.x);
  d.x = nullptr;
  d.open = false;
  for (int& fd : d.wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

namespace {

// Shows hwnd; popup: an override-redirect window at root position (px, py).
bool show(HWND hwnd, unsigned long parent_xid, bool popup, int px, int py) {
  XConn& d = display();
  if (!display_serves_thread()) return false;
  RECT client{};
  {
    State& s = state();
    Lock l(s.lock);
    w32int::Window* w = find_window(s, hwnd);
    if (!w || w->parent) return w32_set_last_error(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE), false;
  }
  w32_get_client_rect(hwnd, &client);
  char title[512];
  w32_get_window_text(hwnd, title, sizeof title);
  int fill_w = 0, fill_h = 0;
  {
    std::lock_guard<std::mutex> hold(d.lock);
    if (find_shown(d, hwnd)) return true;
    ::Window root = RootWindow(d.x, DefaultScreen(d.x));
    int w = std::max(1, static_cast<int>(client.right)), h = std::max(1, static_cast<int>(client.bottom));
    if (parent_xid) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(d.x, parent_xid, &a)) return false;
      w = std::max(1, a.width);
      h = std::max(1, a.height);
    }
    XSetWindowAttributes attrs{};
    attrs.background_pixel = 0;
    attrs.override_redirect = popup ? True : False;
    attrs.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       KeyPressMask | KeyReleaseMask | FocusChangeMask;
    Shown s;
    s.hwnd = hwnd;
    s.foreign = parent_xid;
    s.popup = popup;
    s.xwin = XCreateWindow(d.x, parent_xid ? parent_xid : root, px, py, static_cast<unsigned>(w),
                           static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWEventMask | CWOverrideRedirect, &attrs);
    if (!s.xwin) return false;
    if (parent_xid) {
      XSelectInput(d.x, parent_xid, StructureNotifyMask);
    } else if (!popup) {
      XStoreName(d.x, s.xwin, title);
      XSetWMProtocols(d.x, s.xwin, &d.wm_delete, 1);
    }
    XMapWindow(d.x, s.xwin);
    // The window exists for every client once the call returns.
    XSync(d.x, False);
    s.width = static_cast<int>(client.right);
    s.height = static_cast<int>(client.bottom);
    d.shown.push_back(std::move(s));
    fill_w = w;
    fill_h = h;
  }
  // A foreign window's size is the layer window's from now on.
  if (parent_xid) post_size(hwnd, fill_w, fill_h);
  d.activity = true;
  return true;
}

// ---- Popup menus ------------------------------------------------------------------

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

bool w32_display_show(HWND hwnd, unsigned long parent_xid) { return show(hwnd, parent_xid, false, 0, 0); }

int w32_display_track_popup(HWND owner, int x, int y, int count, const SIZE* sizes, W32PopupDraw draw,
                            void* ctx) {
  XConn& d = display();
  if (!display_serves_thread() || g_popup || count <= 0 || !sizes || !draw) return -1;
  HWND top = owner;
  for (HWND p = w32_get_parent(top); p; p = w32_get_parent(top)) top = p;
  ::Window xtop = static_cast<::Window>(w32_display_xid(top));
  if (!xtop) return -1;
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
  // The layer's screen point as a point of the X screen: the top window's
  // client origin is where its X window is.
  POINT origin{0, 0};
  w32_client_to_screen(top, &origin);
  int rx = 0, ry = 0;
  {
    std::lock_guard<std::mutex> hold(d.lock);
    ::Window child = 0;
    XTranslateCoordinates(d.x, xtop, RootWindow(d.x, DefaultScreen(d.x)), 0, 0, &rx, &ry, &child);
  }
  WNDCLASSA wc{};
  if (!w32_get_class_info(0, kPopupClass, &wc)) {
    wc.lpfnWndProc = popup_proc;
    wc.lpszClassName = kPopupClass;
    w32_register_class(&wc);
  }
  HWND hwnd = w32_create_window_ex(0, kPopupClass, "", WS_POPUP | WS_VISIBLE, x, y, width, height, 0, 0, 0, nullptr);
  if (!hwnd) return -1;
  g_popup = &popup;
  if (!show(hwnd, 0, true, rx + x - origin.x, ry + y - origin.y)) {
    g_popup = nullptr;
    w32_destroy_window(hwnd);
    return -1;
  }
  {
    std::lock_guard<std::mutex> hold(d.lock);
    ::Window xpop = find_shown(d, hwnd)->xwin;
    XSync(d.x, False);
    XGrabPointer(d.x, xpop, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XGrabKeyboard(d.x, xpop, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  }
  MSG msg{};
  while (!popup.done && w32_is_window(hwnd) && w32_get_message(&msg, 0, 0, 0) > 0) {
    // While the menu is open, input for other windows goes nowhere.
    const bool input = (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MOUSEWHEEL) ||
                       (msg.message >= WM_KEYDOWN && msg.message <= WM_CHAR);
    if (input && msg.hwnd != hwnd) continue;
    w32_dispatch_message(&msg);
  }
  {
    std::lock_guard<std::mutex> hold(d.lock);
    XUngrabPointer(d.x, CurrentTime);
    XUngrabKeyboard(d.x, CurrentTime);
  }
  g_popup = nullptr;
  w32_destroy_window(hwnd);
  if (msg.message == WM_QUIT) w32_post_quit_message(static_cast<int>(msg.wParam));
  return popup.done ? popup.chosen : -1;
}

unsigned long w32_display_xid(HWND hwnd) {
  XConn& d = display();
  std::lock_guard<std::mutex> hold(d.lock);
  Shown* s = find_shown(d, hwnd);
  return s ? s->xwin : 0;
}

void w32_display_frame(HWND hwnd) {
  XConn& d = display();
  if (!d.open.load()) return;
  if (!display_serves_thread()) {
    d.activity = true;
    display_wake();
    return;
  }
  HWND top = hwnd;
  for (HWND p = w32_get_parent(top); p; p = w32_get_parent(top)) top = p;
  present_one(d, top);
}

void w32_display_present() {
  if (display_serves_thread()) present_all(display());
}
