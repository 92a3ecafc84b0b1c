// Internal state of the win32 layer, shared by its files. One lock guards
// every table; code holding it never calls a window procedure, a timer
// procedure or a surface hook.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_surface.h"

namespace w32int {

struct WindowClass {
  std::string name;  // as registered
  WNDCLASSA wc{};
  std::string menu_name;
  int windows = 0;  // live windows of the class
};

struct Window {
  HWND hwnd = 0;
  std::thread::id thread;
  std::string class_key;  // lower-cased class name
  WNDPROC proc = nullptr;
  HBRUSH background = 0;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = 0;
  std::vector<HWND> children;  // z-order, top first
  RECT rect{};                 // in the parent's client space (screen for top-level)
  bool visible = false;
  bool minimised = false;
  std::u16string text;
  std::map<std::string, uintptr_t> props;  // lower-cased names
  intptr_t user_data = 0;
  bool has_update = false;
  RECT update{};
  bool erase = false;
  bool destroying = false;
  HDC dc = 0;
  std::shared_ptr<W32SurfaceBlock> surface;
  bool shared = false;
  uint64_t order = 0;  // creation order
};

struct Queue {
  std::deque<MSG> posted;
  bool quit = false;
  int quit_code = 0;
  std::condition_variable cv;
};

struct Timer {
  HWND hwnd = 0;
  UINT_PTR id = 0;
  std::thread::id thread;
  int64_t period_us = 0;
  int64_t due_us = 0;
  TIMERPROC proc = nullptr;
};

// ---- GDI objects ----
enum class Kind { Pen, Brush, Bitmap, Font, Palette };

struct Pen {
  int style = PS_SOLID;  // PS_* (style bits only)
  int width = 1;
  COLORREF color = 0;
  std::vector<int> dashes;  // on/off lengths for PS_USERSTYLE and the fixed dash styles
};
struct Brush {
  bool null = false;
  COLORREF color = 0;
};
struct Bitmap {
  int width = 0;
  int height = 0;
  int bpp = 32;                  // 1 or 32
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, or 0/1 for monochrome
  HDC selected_in = 0;
};
struct Font {};
struct Palette {};

struct GdiObject {
  Kind kind;
  bool stock = false;
  std::variant<Pen, Brush, Bitmap, Font, Palette> v;
  int selections = 0;  // contexts holding it (pens, brushes, fonts, palettes)
};

enum class DcKind { Window, Memory, Screen };

struct Dc {
  DcKind kind = DcKind::Screen;
  HWND hwnd = 0;
  HBITMAP bitmap = 0;
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  HPALETTE palette = 0;
  int rop2 = R2_COPYPEN;
  COLORREF text_color = 0;
  COLORREF bk_color = 0xFFFFFF;
  int bk_mode = OPAQUE;
  UINT align = TA_LEFT | TA_TOP;
  POINT pos{0, 0};
  int map_mode = MM_TEXT;  // MM_TEXT or MM_HIMETRIC
  POINT viewport{0, 0};    // device position of the logical origin
  bool has_page = false;   // a page context: device caps come from page
  W32PageCaps page{};
};

struct State {
  std::mutex lock;
  uintptr_t next_handle = 0x1000;
  std::map<std::string, WindowClass> classes;  // lower-cased names
  std::unordered_map<HWND, Window> windows;
  std::vector<HWND> top;  // top-level windows in z-order, the top first
  uint64_t next_order = 1;
  std::unordered_map<std::thread::id, Queue> queues;
  std::vector<Timer> timers;
  UINT_PTR next_timer_id = 1;
  HWND foreground = 0;
  HWND capture = 0;
  POINT cursor{0, 0};
  W32Screen screen;
  W32DebugSink debug_sink = nullptr;
  void* debug_ctx = nullptr;
  // GDI
  std::unordered_map<uintptr_t, GdiObject> objects;
  std::unordered_map<HDC, Dc> dcs;
  HGDIOBJ stock[17] = {};
  DWORD batch_limit = 20;
  const W32SurfaceHooks* hooks = nullptr;
};

State& state();  // the one instance (a function-local static)
using Lock = std::unique_lock<std::mutex>;

uintptr_t new_handle(State& s);
Window* find_window(State& s, HWND hwnd);  // null for a bad handle
Queue& queue_of(State& s, std::thread::id thread);
std::string lower(const char* text);
DWORD now_ms();
// Non-client sizes of a window style: left, top, right, bottom.
RECT frame_of(DWORD style);
// The window's surface, made at its client size when nothing asked for it
// yet: a window nobody draws into or reads (a frame its child covers)
// holds no pixels.
W32SurfaceBlock& surface_of(Window& w);
// The client area's size, with or without a surface.
SIZE client_size(const Window& w);

// The installed presenter (win32_display.cpp). Called outside the lock,
// except display_wake, which never blocks.
bool display_serves_thread();  // the display is open and this is its thread
void display_intake();         // pending X events into messages
void display_note_activity();  // a message was taken: the screen may be behind
void display_idle();           // puts changed windows on the screen after activity
void display_wait(int64_t timeout_us);  // the screen's input, a wake or the timeout (< 0: none)
void display_wake();
void display_forget(HWND hwnd);  // the window is being destroyed

// GDI parts used by the window code (all under the lock).
void gdi_init_stock(State& s);
HDC gdi_make_window_dc(State& s, HWND hwnd);
void gdi_drop_dc(State& s, HDC hdc);  // releases the context's selections
void gdi_reset(State& s);

}  // namespace w32int
