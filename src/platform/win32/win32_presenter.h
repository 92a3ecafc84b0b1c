// Presenters: what puts the layer's top-level windows on a screen.
//
// The layer knows no window system. A presenter is a table of functions
// that start-up installs (w32_presenter_install; the hosts' presenter row,
// platform/x11present, picks one), before the display opens; w32_display_open and the rest of win32_display.h call
// through it. The X11 presenter (platform/x11present) shows windows on an
// X display; the headless presenter below keeps each shown window's picture
// in memory, for hosts and tests without a screen. Without an installed
// presenter nothing opens.
//
// Every slot runs on the thread that opened the display, outside the
// layer's lock, except wake, which any thread may call at any time. A slot
// may call the layer's public functions and the services at the end of
// this file; the presenter's own lock is never held around them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"

struct W32Presenter {
  const char* name;  // "x11", "headless"
  // Connects to the screen called name (null: the presenter's default).
  // False with a phrase in why (size why_size) saying why not; nothing is
  // left open then.
  bool (*open)(const char* name, char* why, size_t why_size);
  // Takes every shown window off the screen and disconnects. Only after a
  // successful open.
  void (*close)();
  // Shows the top-level window hwnd: in a window of its own when parent is
  // 0, else filling the foreign window parent; popup: an undecorated window
  // at screen point (x, y) that takes no part in the window manager. True
  // when shown (also when shown already).
  bool (*show)(HWND hwnd, unsigned long parent, bool popup, int x, int y);
  // The window is being destroyed: its screen window goes.
  void (*forget)(HWND hwnd);
  // Puts the picture of hwnd (w32_presenter_compose) on the screen when it
  // changed or the screen lost it; 0: every shown window.
  void (*present)(HWND hwnd);
  // Blocks until input arrives, wake is called, or timeout_us passed on the
  // layer's clock (< 0: no timeout). A wake that came before the wait ends
  // it at once.
  void (*wait)(int64_t timeout_us);
  // Ends the current or the next wait. Any thread; never blocks.
  void (*wake)();
  // Turns pending input into the layer's messages. May be null.
  void (*intake)();
  // The screen's window showing hwnd; 0 when none. May be null.
  unsigned long (*xid)(HWND hwnd);
  // The screen position of hwnd's client origin, true when known. May be null.
  bool (*origin)(HWND hwnd, int* x, int* y);
  // Gives the pointer and the keyboard to the shown window hwnd (on), or
  // releases them (off). May be null.
  void (*grab)(HWND hwnd, bool on);
};

// Installs the presenter that the next w32_display_open uses (null: none).
// Not while the display is open; false then. The table must outlive its use.
bool w32_presenter_install(const W32Presenter* presenter);
const W32Presenter* w32_presenter();

// The headless presenter: "shows" windows into memory. Waits block until a
// post, a timer or a wake; nothing comes in.
const W32Presenter* w32_headless_presenter();
// The picture the headless presenter last put for hwnd (rows top first,
// 0x00RRGGBB), valid until its next present; false when it does not show
// hwnd or put nothing yet. On the display's thread.
bool w32_headless_picture(HWND hwnd, const uint32_t** pixels, int* width, int* height);

// ---- Services of the layer for presenters ----

// The picture of the top-level window top (its surface with its visible
// children's over it) into dst: width x height pixels, stride pixels a row,
// 0x00RRGGBB. Where the window is smaller the rest is left alone. Sets
// *changed when a pixel of dst changed. False when the window is gone.
bool w32_presenter_compose(HWND top, uint32_t* dst, size_t stride, int width, int height, bool* changed);
// The client size of the top-level window top; false when it is gone.
bool w32_presenter_size(HWND top, int* width, int* height);
// The window that takes the pointer at client point (x, y) of top (the
// capture, else the deepest visible window there whose procedure is not the
// default one), with the point in its client space; 0 when top is gone.
HWND w32_presenter_pointer_target(HWND top, int x, int y, POINT* local);
// The screen took a new size for top's window: the layer's window follows
// (WM_SIZE) when it differs.
void w32_presenter_resized(HWND top, int width, int height);
// The screen lost or may have lost what it showed: the next idle moment
// presents again.
void w32_presenter_note_activity();
