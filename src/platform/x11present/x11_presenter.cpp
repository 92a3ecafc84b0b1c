// The X11 presenter (x11_presenter.h).
//
// One connection for the process, opened by a host on its window thread.
// Xlib runs thread-safe (XInitThreads at install), but events are read and
// pictures put only on that thread; other threads wake its wait through a
// pipe that lives as long as the process, so a wake racing a close never
// writes into a descriptor that was closed and reused.
//
// Errors: the X requests of this connection can fail through no fault of
// ours (a host's window, or ours inside it, destroyed by another client
// while we draw). Every entry that makes requests runs them in an error
// scope: our handler is installed, the requests are made, a sync brings
// their errors in, and the handler that was there before is put back. So
// no error of ours ends the process, none is left to arrive after the
// scope, and an error of another connection (a host's toolkit, GL) goes to
// the handler before ours, also during a scope. Xlib's handler is one for
// the process: a host whose other threads set it while our scope runs
// gets it back from us as it was when the scope began.
#include "platform/x11present/x11_presenter.h"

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
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "platform/win32/win32_display.h"
#include "platform/win32/win32_presenter.h"

namespace {

// One shown window: the X window and the image its picture is composed in.
struct Shown {
  HWND hwnd = 0;
  ::Window xwin = 0;
  ::Window foreign = 0;       // the host's window it fills, 0 for its own
  int width = 0, height = 0;  // the X window's size as last known
  XImage* image = nullptr;    // what is on the screen, composed in place
  XShmSegmentInfo shm{};
  bool use_shm = false;
  bool dirty = true;       // put the next picture even when unchanged
  bool popup = false;      // a menu: its pointer events are its own
};

struct XConn {
  std::mutex lock;  // guards the fields below; never held around layer calls
  ::Display* x = nullptr;
  Atom wm_protocols = 0, wm_delete = 0;
  Visual* visual = nullptr;
  int depth = 0;
  bool shm = false;
  // A list: an XImage made with XShmCreateImage keeps the address of its
  // window's shared-memory record, which must not move when another
  // window (a popup menu) comes or goes.
  std::list<Shown> shown;
  std::atomic<int> errors{0};  // errors of this connection so far
  // The wake pipe: made at the first open, never closed.
  std::atomic<int> wake_read{-1}, wake_write{-1};
};

XConn& conn() {
  static XConn* d = new XConn();
  return *d;
}

// The settings, read once at install.
bool g_no_shm = false;

// The handler before the current scope's and the scope's connection; null
// outside a scope. Another thread's error may come in during a scope.
std::atomic<XErrorHandler> g_previous{nullptr};
std::atomic<::Display*> g_scoped{nullptr};

int scoped_error(::Display* x, XErrorEvent* e) {
  if (x == g_scoped.load()) {
    ++conn().errors;
    return 0;
  }
  const XErrorHandler previous = g_previous.load();
  return previous ? previous(x, e) : 0;
}

// Requests of ours inside, their errors taken. Only on the display's
// thread with the connection's lock held; scopes do not nest.
class ErrorScope {
 public:
  explicit ErrorScope(::Display* x) : x_(x) {
    g_scoped = x;
    g_previous = XSetErrorHandler(scoped_error);
  }
  ~ErrorScope() {
    XSync(x_, False);
    XSetErrorHandler(g_previous.exchange(nullptr));
    g_scoped = nullptr;
  }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;

 private:
  ::Display* x_;
};

void free_image(XConn& d, Shown& s) {
  if (!s.image) return;
  if (s.use_shm) {
    XShmDetach(d.x, &s.shm);
    XSync(d.x, False);
    shmdt(s.shm.shmaddr);
    s.image->data = nullptr;
  }
  XDestroyImage(s.image);
  s.image = nullptr;
  s.use_shm = false;
}

// An image of the window's size, cleared, in shared memory when the server
// takes it.
bool make_image(XConn& d, Shown& s, int w, int h) {
  free_image(d, s);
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
        // A server on another machine cannot attach: the error says so.
        const int before = d.errors;
        XShmAttach(d.x, &s.shm);
        XSync(d.x, False);
        shmctl(s.shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        if (d.errors == before) {
          std::memset(s.image->data, 0, static_cast<size_t>(s.image->bytes_per_line) * h);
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

// ---- Present ------------------------------------------------------------------------

// Puts the window's picture on the screen when it changed, or when the
// screen lost it (an expose, a new size). The picture is composed straight
// into the image (the shared segment where there is one): one pass over
// the pixels and one put, whose sync both ends its error scope and tells
// that the server has read the segment before the next picture writes it.
void present_one(HWND hwnd) {
  XConn& d = conn();
  int w = 0, h = 0;
  if (!w32_presenter_size(hwnd, &w, &h)) return;
  std::unique_lock<std::mutex> hold(d.lock);
  Shown* s = find_shown(d, hwnd);
  if (!s || !d.x) return;
  if (w != s->width || h != s->height || !s->image || s->image->width != w || s->image->height != h) {
    ErrorScope scope(d.x);
    if (w != s->width || h != s->height) {
    // The layer resized the window: the X window follows.
      if (!s->foreign && w > 0 && h > 0)
        XResizeWindow(d.x, s->xwin, static_cast<unsigned>(w), static_cast<unsigned>(h));
      s->width = w;
      s->height = h;
    }
    s->dirty = true;
    if ((!s->image || s->image->width != w || s->image->height != h) && !make_image(d, *s, w, h)) return;
  }
  if (!s->image) return;
  // The image is ours while we compose (only this thread puts it, and the
  // layer never calls us back from compose): the lock is not held, so the
  // layer's calls never run under it.
  XImage* image = s->image;
  hold.unlock();
  bool changed = false;
  const bool ok = w32_presenter_compose(hwnd, reinterpret_cast<uint32_t*>(image->data),
                                        static_cast<size_t>(image->bytes_per_line) / 4, w, h, &changed);
  hold.lock();
  s = find_shown(d, hwnd);
  if (!ok || !s || s->image != image || (!changed && !s->dirty)) return;
  ErrorScope scope(d.x);
  GC gc = DefaultGC(d.x, DefaultScreen(d.x));
  if (s->use_shm) {
    XShmPutImage(d.x, s->xwin, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), False);
  } else {
    XPutImage(d.x, s->xwin, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  }
  s->dirty = false;
}

void present(HWND hwnd) {
  if (hwnd) return present_one(hwnd);
  XConn& d = conn();
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> hold(d.lock);
    for (const Shown& s : d.shown) list.push_back(s.hwnd);
  }
  for (HWND h : list) present_one(h);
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
    HWND target = w32_presenter_pointer_target(top, e.x, e.y, &local);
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
  HWND target = w32_presenter_pointer_target(top, e.x, e.y, &local);
  if (!target) return;
  // X gives the state before the event: the button itself is added or taken.
  WPARAM flags = key_flags(e.state);
  flags = press ? flags | kBit[i] : flags & ~kBit[i];
  w32_post_message(target, press ? kDown[i] : kUp[i], flags, point_param(local));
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
        ErrorScope scope(d.x);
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
    case ConfigureNotify: w32_presenter_resized(hwnd, e.xconfigure.width, e.xconfigure.height); break;
    case Expose: w32_presenter_note_activity(); break;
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
      HWND target = popup_event ? hwnd : w32_presenter_pointer_target(hwnd, e.xmotion.x, e.xmotion.y, &local);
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


// ---- The table's other slots -----------------------------------------------------

bool open(const char* name, char* why, size_t why_size) {
  XConn& d = conn();
  const char* which = name ? name : std::getenv("DISPLAY");
  if (!which || !*which) return snprintf(why, why_size, "no display is named (DISPLAY)"), false;
  std::lock_guard<std::mutex> hold(d.lock);
  d.x = XOpenDisplay(which);
  if (!d.x) return snprintf(why, why_size, "cannot open the display %s", which), false;
  const int screen = DefaultScreen(d.x);
  d.visual = DefaultVisual(d.x, screen);
  d.depth = DefaultDepth(d.x, screen);
  // Surfaces are 0x00RRGGBB words: the screen must take them as they are.
  if (d.visual->c_class != TrueColor || d.visual->red_mask != 0xFF0000 || d.visual->green_mask != 0xFF00 ||
      d.visual->blue_mask != 0xFF || (d.depth != 24 && d.depth != 32)) {
    snprintf(why, why_size, "the display %s has a %d-bit %s visual, not 24-bit true colour", which, d.depth,
             d.visual->c_class == TrueColor ? "true-colour" : "non-true-colour");
    XCloseDisplay(d.x);
    d.x = nullptr;
    return false;
  }
  ErrorScope scope(d.x);
  d.wm_protocols = XInternAtom(d.x, "WM_PROTOCOLS", False);
  d.wm_delete = XInternAtom(d.x, "WM_DELETE_WINDOW", False);
  d.shm = !g_no_shm && XShmQueryExtension(d.x);
  if (d.wake_read.load() < 0) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      d.wake_write = fds[1];
      d.wake_read = fds[0];
    }
  }
  return true;
}

void close_display() {
  XConn& d = conn();
  std::lock_guard<std::mutex> hold(d.lock);
  if (!d.x) return;
  {
    ErrorScope scope(d.x);
    for (Shown& s : d.shown) {
      free_image(d, s);
      XDestroyWindow(d.x, s.xwin);
    }
  }
  d.shown.clear();
  XCloseDisplay(d.x);
  d.x = nullptr;
}

bool show(HWND hwnd, unsigned long parent_xid, bool popup, int px, int py) {
  XConn& d = conn();
  int cw = 0, ch = 0;
  if (!w32_presenter_size(hwnd, &cw, &ch)) return false;
  char title[512];
  w32_get_window_text(hwnd, title, sizeof title);
  int fill_w = 0, fill_h = 0;
  {
    std::lock_guard<std::mutex> hold(d.lock);
    if (!d.x) return false;
    if (find_shown(d, hwnd)) return true;
    ErrorScope scope(d.x);
    ::Window root = RootWindow(d.x, DefaultScreen(d.x));
    int w = std::max(1, cw), h = std::max(1, ch);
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
    const int before = d.errors;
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
    if (d.errors != before) {
      // The host's window went meanwhile, or the server refused.
      XDestroyWindow(d.x, s.xwin);
      XSync(d.x, False);
      return false;
    }
    s.width = cw;
    s.height = ch;
    d.shown.push_back(std::move(s));
    fill_w = w;
    fill_h = h;
  }
  // A foreign window's size is the layer window's from now on.
  if (parent_xid) w32_presenter_resized(hwnd, fill_w, fill_h);
  return true;
}

void forget(HWND hwnd) {
  XConn& d = conn();
  std::lock_guard<std::mutex> hold(d.lock);
  if (!d.x) return;
  for (auto it = d.shown.begin(); it != d.shown.end(); ++it) {
    if (it->hwnd != hwnd) continue;
    ErrorScope scope(d.x);
    free_image(d, *it);
    XDestroyWindow(d.x, it->xwin);
    d.shown.erase(it);
    return;
  }
}

void intake() {
  XConn& d = conn();
  char drain[64];
  const int wake = d.wake_read.load();
  while (wake >= 0 && read(wake, drain, sizeof drain) > 0) {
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

void wait(int64_t timeout_us) {
  XConn& d = conn();
  int xfd = -1;
  {
    std::lock_guard<std::mutex> hold(d.lock);
    if (!d.x) return;
    XFlush(d.x);
    if (XPending(d.x)) return;
    xfd = ConnectionNumber(d.x);
  }
  const int wake = d.wake_read.load();
  pollfd fds[2] = {{xfd, POLLIN, 0}, {wake, POLLIN, 0}};
  int ms = -1;
  if (timeout_us >= 0) {
    // A test's clock moves when it is slept on: the timer is due at once.
    if (zizClockReplaced()) {
      zizClockSleepUs(timeout_us);
      ms = 0;
    } else {
      ms = static_cast<int>(std::min<int64_t>((timeout_us + 999) / 1000, 1 << 30));
    }
  }
  poll(fds, wake >= 0 ? 2 : 1, ms);
}

void wake() {
  // The descriptor, once made, stays open for the process.
  const int fd = conn().wake_write.load();
  if (fd < 0) return;
  const char b = 1;
  ssize_t n = write(fd, &b, 1);
  (void)n;  // a full pipe already wakes the wait
}

unsigned long xid(HWND hwnd) {
  XConn& d = conn();
  std::lock_guard<std::mutex> hold(d.lock);
  Shown* s = find_shown(d, hwnd);
  return s ? s->xwin : 0;
}

bool origin(HWND hwnd, int* x, int* y) {
  XConn& d = conn();
  std::lock_guard<std::mutex> hold(d.lock);
  Shown* s = find_shown(d, hwnd);
  if (!s || !d.x) return false;
  ::Window child = 0;
  ErrorScope scope(d.x);
  return XTranslateCoordinates(d.x, s->xwin, RootWindow(d.x, DefaultScreen(d.x)), 0, 0, x, y, &child);
}

void grab(HWND hwnd, bool on) {
  XConn& d = conn();
  std::lock_guard<std::mutex> hold(d.lock);
  Shown* s = find_shown(d, hwnd);
  if (!d.x) return;
  ErrorScope scope(d.x);
  if (on && s) {
    XSync(d.x, False);
    XGrabPointer(d.x, s->xwin, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XGrabKeyboard(d.x, s->xwin, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  } else if (!on) {
    XUngrabPointer(d.x, CurrentTime);
    XUngrabKeyboard(d.x, CurrentTime);
  }
}

constexpr W32Presenter kX11 = {
    "x11", open, close_display, show, forget, present, wait, wake, intake, xid, origin, grab,
};

}  // namespace

const W32Presenter* x11_presenter() { return &kX11; }

bool x11_presenter_install() {
  static const bool threads = [] {
    g_no_shm = [] {
      const char* v = std::getenv("ZOM_X_NO_SHM");
      return v && *v && std::strcmp(v, "0") != 0;
    }();
    return XInitThreads() != 0;
  }();
  if (!threads) return false;
  return w32_presenter_install(&kX11);
}

namespace {

bool start_presenter() {
  const char* name = std::getenv("DISPLAY");
  if (name && *name) return x11_presenter_install();
  return w32_presenter_install(w32_headless_presenter());
}

void stop_presenter() {
  w32_display_close();
  w32_presenter_install(nullptr);
}

constexpr ZomRow kPresenterRows[] = {
    {"presenter", start_presenter, stop_presenter, ZOM_THREAD_HOST},
};

}  // namespace

constinit const ZomLayer kX11PresenterLayer = {"presenter", &kZomBaseLayer, kPresenterRows, 1};

int x11_presenter_error_count() { return conn().errors.load(); }

bool x11_presenter_uses_shm() {
  XConn& d = conn();
  std::lock_guard<std::mutex> hold(d.lock);
  for (const Shown& s : d.shown)
    if (s.use_shm) return true;
  return false;
}
