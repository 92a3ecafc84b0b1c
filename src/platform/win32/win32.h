// The win32 layer: the window and message calls of the Windows user
// interface that the display drivers need, kept in this process.
//
// Our own declarations, with the meanings of the Windows calls of the same
// names: windows of registered classes with their procedures, one message
// queue per thread, paint messages from invalid areas, timers on the base
// library's clock, screen metrics, the cursor and capture. Window pixels
// live in memory surfaces that GDI (win32_gdi.h) draws into and tests read
// (win32_surface.h); nothing is shown on a screen unless a host opens the X
// display and shows its top-level windows there (win32_display.h).
//
// Handles are small integers held as uintptr_t; 0 is no handle. Every handle
// of the layer (windows, device contexts, GDI objects) comes from one
// counter, so a handle of one kind is never taken for another. Calls that
// fail set the calling thread's last error (w32_get_last_error).
//
// Threads: every call may come from any thread; the layer's tables are
// locked. A window belongs to the thread that created it: its messages go
// to that thread's queue, and window procedures are called on it, never
// while the layer holds its lock (a procedure may call back into the layer).
#pragma once

#include <cstddef>
#include <cstdint>

using HWND = uintptr_t;
using HINSTANCE = uintptr_t;
using HICON = uintptr_t;
using HCURSOR = uintptr_t;
using HBRUSH = uintptr_t;
using HMENU = uintptr_t;
using ATOM = uint16_t;
using BOOL = int;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
using UINT = uint32_t;
using DWORD = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct POINT {
  int32_t x;
  int32_t y;
};

// Right and bottom are exclusive, as in GDI.
struct RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // milliseconds on the layer's clock when posted
  POINT pt;    // cursor position when posted
};

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;  // accepted, no extra bytes are kept
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;  // a brush, or a system colour index + 1
  const char* lpszMenuName;
  const char* lpszClassName;
};

struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;  // SW_SHOWMINIMIZED, SW_SHOWNORMAL or SW_HIDE
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;  // the window rectangle in its parent's client space
};

// ---- Errors ---------------------------------------------------------------
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_INVALID_PIXEL_FORMAT = 2000;
constexpr DWORD ERROR_BUSY = 170;

DWORD w32_get_last_error();
void w32_set_last_error(DWORD code);

// ---- Messages -------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_USER = 0x0400;

// Key flags of mouse messages (wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Power broadcast events and the answer that refuses a suspend.
constexpr WPARAM PBT_APMQUERYSUSPEND = 0x0000;
constexpr WPARAM PBT_APMRESUMECRITICAL = 0x0006;
constexpr WPARAM PBT_APMRESUMESUSPEND = 0x0007;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x0012;
constexpr LRESULT BROADCAST_QUERY_DENY = 0x424D5144;

// Peek flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// The "thread messages only" window filter of w32_peek_message.
constexpr HWND W32_THREAD_MESSAGES = static_cast<HWND>(-1);

// ---- Window styles and commands -------------------------------------------
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_SAVEBITS = 0x0800;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;

// w32_get_window relations.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_CHILD = 5;

// w32_get/set_window_long_ptr indices.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWLP_USERDATA = -21;

// ---- Classes --------------------------------------------------------------
// Class names compare without regard to ASCII case. 0 with
// ERROR_CLASS_ALREADY_EXISTS for a name in use, ERROR_INVALID_PARAMETER for
// a missing name or procedure.
ATOM w32_register_class(const WNDCLASSA* wc);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
BOOL w32_unregister_class(const char* name, HINSTANCE instance);
BOOL w32_get_class_info(HINSTANCE instance, const char* name, WNDCLASSA* out);

// The system's icon and cursor resources (IDI_APPLICATION, IDC_ARROW) and
// the module's named icons: every name answers one icon or one cursor
// handle; none is ever drawn.
constexpr uintptr_t IDI_APPLICATION = 32512;
constexpr uintptr_t IDC_ARROW = 32512;
HICON w32_load_icon(HINSTANCE instance, uintptr_t name);
HICON w32_load_icon(HINSTANCE instance, const char* name);
HCURSOR w32_load_cursor(HINSTANCE instance, uintptr_t name);

// ---- Windows --------------------------------------------------------------
// Top-level windows place (x, y, width, height) on the screen; children of
// a parent in its client space. The client area is the window rectangle
// less the frame: w32_get_system_metrics(SM_CXFRAME) on each side with
// WS_THICKFRAME (else one pixel with WS_BORDER), and the caption
// (SM_CYCAPTION) on top when the style holds all of WS_CAPTION. Window
// sides are capped at 8192 pixels, positions at half the int range. WM_CREATE
// goes to the procedure before the call returns; a result of -1 fails the
// creation. A window with WS_VISIBLE is shown at once.
HWND w32_create_window_ex(DWORD ex_style, const char* class_name, const char* title, DWORD style,
                          int x, int y, int width, int height, HWND parent, HMENU menu,
                          HINSTANCE instance, void* param);
// Sends WM_DESTROY to the window and then to its children, destroys the
// children, its timers, properties, pending messages and surface. The
// capture and the foreground forget it.
BOOL w32_destroy_window(HWND hwnd);
BOOL w32_is_window(HWND hwnd);
HWND w32_get_parent(HWND hwnd);
// Siblings are kept in z-order, the top first.
HWND w32_get_window(HWND hwnd, UINT relation);

BOOL w32_get_window_rect(HWND hwnd, RECT* out);  // screen coordinates
BOOL w32_get_client_rect(HWND hwnd, RECT* out);  // (0, 0, width, height)
BOOL w32_client_to_screen(HWND hwnd, POINT* pt);
BOOL w32_screen_to_client(HWND hwnd, POINT* pt);

// Moving resizes the surface (kept pixels stay, new ones are black) and,
// with repaint, invalidates the whole client area. WM_SIZE goes to the
// procedure when the client size changed.
BOOL w32_move_window(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// insert_after: HWND_TOP, HWND_BOTTOM or a sibling to go below.
BOOL w32_set_window_pos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL w32_bring_window_to_top(HWND hwnd);

// Answers whether the window was visible before. Showing a window
// invalidates its client area; minimising hides its client area from
// painting until it is restored.
BOOL w32_show_window(HWND hwnd, int cmd);
BOOL w32_is_window_visible(HWND hwnd);  // the window and all its parents
BOOL w32_is_iconic(HWND hwnd);
BOOL w32_get_window_placement(HWND hwnd, WINDOWPLACEMENT* out);

// Window text is kept as 16-bit text. The narrow forms read and write bytes
// as Latin-1; characters above 0xFF read back as '?'.
BOOL w32_set_window_text(HWND hwnd, const char* text);
BOOL w32_set_window_text_w(HWND hwnd, const char16_t* text);
int w32_get_window_text(HWND hwnd, char* out, int size);  // the count copied
int w32_get_window_text_w(HWND hwnd, char16_t* out, int size);
int w32_get_window_text_length(HWND hwnd);

// Properties: named words on a window (names compare with ASCII case
// ignored). Getting an absent one answers 0; removing answers its value.
BOOL w32_set_prop(HWND hwnd, const char* name, uintptr_t value);
uintptr_t w32_get_prop(HWND hwnd, const char* name);
uintptr_t w32_remove_prop(HWND hwnd, const char* name);

// GWLP_WNDPROC replaces the procedure (answering the previous one),
// GWLP_USERDATA is a free word, GWL_STYLE the style. 0 with
// ERROR_INVALID_PARAMETER for other indices.
intptr_t w32_get_window_long_ptr(HWND hwnd, int index);
intptr_t w32_set_window_long_ptr(HWND hwnd, int index, intptr_t value);
LRESULT w32_call_window_proc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM w, LPARAM l);

// The foreground window (0 when none). Setting it brings it to the top.
BOOL w32_set_foreground_window(HWND hwnd);
HWND w32_get_foreground_window();

// ---- Message queue ----------------------------------------------------------
// Posting puts the message at the end of the queue of the window's thread;
// hwnd 0 posts to the calling thread's own queue.
BOOL w32_post_message(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
void w32_post_quit_message(int exit_code);
// Calls the procedure at once on the window's own thread. From another
// thread: 0 with ERROR_NOT_SUPPORTED (cross-thread sends are not
// available).
LRESULT w32_send_message(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
// The window's own thread: the procedure runs now; another thread: the
// message is posted to the window's queue and the call returns.
BOOL w32_send_notify_message(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

// Looks for a message of the calling thread: posted messages in order, then
// WM_QUIT, then WM_PAINT for a visible window with an invalid area, then
// WM_TIMER for a due timer. hwnd 0 takes every message of the thread,
// W32_THREAD_MESSAGES only those posted without a window, another handle
// only that window's. A range [min, max] other than 0, 0 keeps messages in
// it. PM_REMOVE removes a posted message; WM_PAINT stays until the area is
// validated, and a removed WM_TIMER starts the timer's next period.
BOOL w32_peek_message(MSG* out, HWND hwnd, UINT min, UINT max, UINT flags);
// Waits (on the real clock, in short steps that also watch the layer's
// clock; on the display's thread on the X connection and the next timer)
// until w32_peek_message finds a message and removes it. Answers 0 for
// WM_QUIT, 1 otherwise, -1 for a bad window handle.
BOOL w32_get_message(MSG* out, HWND hwnd, UINT min, UINT max);
// For a WM_KEYDOWN of a character key (letters, digits, space, return,
// backspace, tab, escape) posts the WM_CHAR of that key (letters lower
// case: no keyboard state is kept). Nonzero for key messages.
BOOL w32_translate_message(const MSG* msg);
// Calls the window's procedure, or a WM_TIMER's timer procedure given in
// lParam. 0 for a message without a window.
LRESULT w32_dispatch_message(const MSG* msg);
// WM_PAINT: validates (begin and end paint); WM_ERASEBKGND: fills the
// client area with the class brush, 1; WM_CLOSE: destroys the window;
// WM_POWERBROADCAST: 1; everything else 0.
LRESULT w32_def_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

// ---- Painting ---------------------------------------------------------------
// The invalid area of a window is kept as one rectangle: invalidating grows
// it to cover the new rectangle (null: the client area), validating removes
// a rectangle when it covers the area or a full band of it (null: all).
BOOL w32_invalidate_rect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL w32_validate_rect(HWND hwnd, const RECT* rect);
// The invalid rectangle; false when the area is empty (out then all 0).
BOOL w32_get_update_rect(HWND hwnd, RECT* out, BOOL erase);
// Sends WM_PAINT to the procedure at once when the area is not empty.
BOOL w32_update_window(HWND hwnd);

// ---- Timers -------------------------------------------------------------------
// Timers run on the base library's clock (zizClockNowUs): a timer is due
// when its period has passed on that clock, so under a test clock it fires
// only when the test advances it. Periods below 10 ms count as 10 ms. With
// hwnd 0 the id is chosen and answered; with a window the given id
// (re)starts that window's timer and is answered. 0 on failure.
UINT_PTR w32_set_timer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL w32_kill_timer(HWND hwnd, UINT_PTR id);
// The clock reading (microseconds) at which the calling thread's next timer
// falls due; false when the thread has no timer.
BOOL w32_next_timer_due(int64_t* due_us);

// ---- Power broadcasts (tests) -------------------------------------------------
// Sends WM_POWERBROADCAST (event, data) to every top-level window of the
// calling thread, the power window included, in creation order. For
// PBT_APMQUERYSUSPEND answers BROADCAST_QUERY_DENY when any window answered
// it, else 1; for other events 1.
LRESULT w32_test_broadcast_power(WPARAM event, LPARAM data);

// ---- Screen, cursor, capture --------------------------------------------------
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_MOUSEPRESENT = 19;
int w32_get_system_metrics(int index);  // 0 for unknown indices

// The screen the layer reports: 1280 x 1024, 24 bits, with a mouse unless a
// test says otherwise. Tests may change it; the cursor is clamped to it.
struct W32Screen {
  int width = 1280;
  int height = 1024;
  int bits_per_pixel = 24;
  bool mouse_present = true;
};
void w32_test_set_screen(const W32Screen& screen);
W32Screen w32_screen();

BOOL w32_get_cursor_pos(POINT* out);
BOOL w32_set_cursor_pos(int x, int y);  // clamped to the screen
// The capture is per process here (one pointer); answers the previous one.
HWND w32_set_capture(HWND hwnd);
BOOL w32_release_capture();
HWND w32_get_capture();

// ---- Debugger output ----------------------------------------------------------
// Writes the text to the sink a test set and, when ZOM_DEBUG_OUTPUT is set
// (the debugger listening), to standard error as one line
// "debugger: <text>" (a trailing newline of the text is not doubled).
void w32_output_debug_string(const char* text);
using W32DebugSink = void (*)(const char* text, void* ctx);
void w32_test_set_debug_sink(W32DebugSink sink, void* ctx);

// ---- Module -------------------------------------------------------------------
// The handle of the running module, as the hosts pass it (a constant).
HINSTANCE w32_get_module_handle(const char* name);

// Destroys every window, class, timer, queue and GDI object and restores
// the default screen, so that a test starts from nothing. Only for tests;
// no other thread may use the layer meanwhile.
void w32_test_reset();
