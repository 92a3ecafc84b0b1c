// Internal GDI helpers shared by the GDI files of the win32 layer.
#pragma once

#include "platform/win32/win32_int.h"

namespace w32int {

// The pixels a context draws into: a window's surface or the bitmap of a
// memory context. mono: pixels are 0 or 1.
struct Canvas {
  uint32_t* px = nullptr;
  int width = 0;
  int height = 0;
  bool mono = false;
};

// The stock slot (unused by the stock indices) of the 1 x 1 monochrome
// bitmap that new memory contexts hold.
constexpr int kStockBitmap = 9;

Dc* find_dc(State& s, HDC hdc);
GdiObject* find_object(State& s, uintptr_t h);
bool canvas_of(State& s, const Dc& dc, Canvas* out);  // false: nothing to draw into

// COLORREF (0x00BBGGRR) to a pixel word of the canvas.
inline uint32_t to_pixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline uint32_t to_mono(COLORREF c) {
  return ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) >= 384 ? 1 : 0;
}
inline uint32_t canvas_color(const Canvas& cv, COLORREF c) { return cv.mono ? to_mono(c) : to_pixel(c); }
DWORD sys_color(int index);

// Printer contexts (win32_print.cpp), called outside the layer's lock.
HDC print_create_dc(const char* device, const void* init);
HBITMAP print_release(HDC hdc);  // ends its document; answers the page bitmap, 0 for others
void print_reset();

// A logical point of the context in device pixels (its map mode and
// viewport origin), and a logical length in pixels (at least 1).
POINT to_device(const Dc& dc, POINT p);
int to_device_length(const Dc& dc, int length);
int dpi_of(const Dc& dc);  // LOGPIXELS of the context

// Runs the surface hooks around one GDI access of a context's pixels (only
// for window surfaces marked shared). Made and destroyed outside the lock.
class HookScope {
 public:
  HookScope(HDC hdc, bool write);
  ~HookScope();
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;
  void touched(int left, int top, int right, int bottom);  // grows the changed area

 private:
  HWND m_hwnd = 0;
  const W32SurfaceHooks* m_hooks = nullptr;
  bool m_write = false;
  bool m_any = false;
  RECT m_dirty{};
};

}  // namespace w32int
