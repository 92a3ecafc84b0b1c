#include "control/ctlwindow.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* kClassName = "ZomControlChild";

}  // namespace

void CtlWindow::registerClass() {
  // Looked up on every creation rather than remembered: a test that resets
  // the win32 layer takes every class with it.
  WNDCLASSA wc{};
  HINSTANCE inst = w32_get_module_handle(nullptr);
  if (w32_get_class_info(inst, kClassName, &wc)) return;
  wc.lpfnWndProc = &CtlWindow::proc;
  wc.lpszClassName = kClassName;
  wc.hInstance = inst;
  w32_register_class(&wc);  // a racing thread's registration serves as well
}

CtlWindow::~CtlWindow() { destroyWindow(); }

bool CtlWindow::createWindow(HWND parent, const char* name, int child_id, int x, int y, int width,
                             int height, bool visible) {
  registerClass();
  // Without a parent the window is a popup on the screen (the rate menu).
  DWORD style = (parent ? WS_CHILD : WS_POPUP) | (visible ? WS_VISIBLE : 0);
  HWND h = w32_create_window_ex(0, kClassName, name, style, x, y, width, height, parent,
                                static_cast<HMENU>(child_id), w32_get_module_handle(nullptr), this);
  return h != 0;
}

void CtlWindow::destroyWindow() {
  if (hwnd_ && w32_is_window(hwnd_)) {
    w32_set_window_long_ptr(hwnd_, GWLP_USERDATA, 0);
    w32_destroy_window(hwnd_);
  }
  hwnd_ = 0;
}

void CtlWindow::dialogUnitsToPixels(int width_du, int height_du, int* width, int* height) {
  // Dialog units are a quarter of the font's average width and an eighth
  // of its height.
  HDC dc = w32_get_dc(0);
  TEXTMETRICA tm{};
  if (!w32_get_text_metrics(dc, &tm) || tm.tmAveCharWidth < 1) tm.tmAveCharWidth = 8, tm.tmHeight = 13;
  w32_release_dc(0, dc);
  *width = width_du * tm.tmAveCharWidth / 4;
  *height = height_du * tm.tmHeight / 8;
}

LRESULT CtlWindow::onMessage(UINT msg, WPARAM w, LPARAM l) {
  return w32_def_window_proc(hwnd_, msg, w, l);
}

LRESULT CtlWindow::proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<CtlWindow*>(w32_get_window_long_ptr(hwnd, GWLP_USERDATA));
  if (msg == WM_CREATE && !self && l) {
    // The object rides in the creation parameter; from here on the window
    // finds it in its user word.
    self = reinterpret_cast<CtlWindow*>(l);
    self->hwnd_ = hwnd;
    w32_set_window_long_ptr(hwnd, GWLP_USERDATA, l);
  }
  if (!self || self->hwnd_ != hwnd) return w32_def_window_proc(hwnd, msg, w, l);
  if (msg == WM_DESTROY) {
    LRESULT r = self->onMessage(msg, w, l);
    self->hwnd_ = 0;
    w32_set_window_long_ptr(hwnd, GWLP_USERDATA, 0);
    return r;
  }
  return self->onMessage(msg, w, l);
}

void ctl_trace(const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  w32_output_debug_string(text);
}
