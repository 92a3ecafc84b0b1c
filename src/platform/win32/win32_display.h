// Real windows on a screen, for a host that asks for them.
//
// Until a host opens the display the layer shows nothing (win32.h). The
// display is the presenter the host installed (win32_presenter.h): with the
// X11 presenter, once it is open, top-level windows the host hands to
// w32_display_show are shown as X11 windows whose client area is the window's surface with its children's
// surfaces over it (child windows stay the layer's own). X input, resize,
// expose and close become the layer's messages on the thread that opened
// the display:
// - buttons 1, 2, 3 give WM_L/M/RBUTTONDOWN and UP, motion WM_MOUSEMOVE,
//   with the MK_ bits of the buttons held and of Shift and Ctrl; buttons 4
//   and 5 give WM_MOUSEWHEEL steps of +120 and -120. They go to the capture
//   window, else to the deepest visible window under the pointer; a window
//   whose procedure is the default one handles no input, so its parent gets
//   them (the drivers' canvases hold pixels only);
// - keys give WM_KEYDOWN and WM_KEYUP with virtual-key codes (letters in
//   upper case, digits, space, return, escape, tab, backspace, arrows, F1 to
//   F12, Shift and Ctrl);
// - a new size of the X window resizes the layer's window (WM_SIZE), an
//   expose repaints it from its surfaces, the window manager's close gives
//   WM_CLOSE, focus WM_SETFOCUS and WM_KILLFOCUS.
// The thread's message waits (w32_get_message, and w32_peek_message
// finding nothing) wait on the screen's input and the thread's next timer
// together, so an idle window takes no CPU; the screen follows the surfaces
// whenever the thread runs out of messages and at every buffer swap
// (w32_display_frame), by one copy of the pixels into the presenter's
// buffer (MIT-SHM where the X server has it) and one put, never by drawing
// again.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"
#include "platform/win32/win32_gdi.h"

constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr int W32_WHEEL_DELTA = 120;

// Opens the installed presenter's display (name null: its default, $DISPLAY
// for X) for the calling thread. False, with nothing changed, when no
// presenter is installed or its display cannot be opened; true when it is
// open already.
bool w32_display_open(const char* name);
// Why the calling thread's last w32_display_open answered false, as a
// phrase ("cannot open the display :99"); empty after a success.
const char* w32_display_open_failure();
bool w32_display_is_open();
// Takes every window off the display and closes it.
void w32_display_close();

// Shows the top-level window hwnd: in an X window of its own, titled with
// its text and sized to its client area, when parent_xid is 0; else in a
// child window filling the foreign X window parent_xid (a host's drawable,
// such as a Java canvas's), whose size it then follows. Only from the
// thread that opened the display. False without the display, for a child
// window or a bad handle, or when the server refuses.
bool w32_display_show(HWND hwnd, unsigned long parent_xid);
// The X window showing hwnd; 0 when none.
unsigned long w32_display_xid(HWND hwnd);

// Tracks a popup menu of count items on the display: a window at (x, y) in
// the layer's screen space, under the top-level window of owner, whose
// items are stacked from the top with the given sizes; draw paints item i
// into rect (highlighted while the pointer is over it). The pointer is
// the popup's until a button press or a release over an item, or Escape:
// answers the item chosen, or -1 for none (a press outside). Messages of
// other windows go on meanwhile. -1 at once when owner is not shown.
using W32PopupDraw = void (*)(HDC dc, int index, const RECT& rect, bool highlighted, void* ctx);
int w32_display_track_popup(HWND owner, int x, int y, int count, const SIZE* sizes, W32PopupDraw draw,
                            void* ctx);

// A renderer finished a frame in a window's pixels: its top-level window is
// copied to the screen now (on the display's thread; elsewhere at its next
// wait).
void w32_display_frame(HWND hwnd);
// Copies every shown window whose pixels changed to the screen now.
void w32_display_present();
