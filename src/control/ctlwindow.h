// A child window of the control over the win32 layer: one window class for
// all of the control's own children, whose procedure hands every message to
// the object that made the window.
#pragma once

#include "platform/win32/win32.h"
#include "platform/win32/win32_gdi.h"

// Messages the children handle beyond those of the win32 header.
constexpr UINT CTL_WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT CTL_WM_MOUSELEAVE = 0x02A3;
constexpr UINT CTL_WM_COMMAND = 0x0111;

class CtlWindow {
 public:
  CtlWindow() = default;
  CtlWindow(const CtlWindow&) = delete;
  CtlWindow& operator=(const CtlWindow&) = delete;
  virtual ~CtlWindow();  // destroys the window when it still exists

  // Makes the window as a child of parent; onMessage sees its WM_CREATE.
  // False (and the win32 layer's last error set) when it could not be made.
  bool createWindow(HWND parent, const char* name, int child_id, int x, int y, int width,
                    int height, bool visible);
  void destroyWindow();
  HWND hwnd() const { return hwnd_; }

  // Pixels of a template's size in dialog units, by the layer's font.
  static void dialogUnitsToPixels(int width_du, int height_du, int* width, int* height);

 protected:
  // Every message of the window; the default is the layer's.
  virtual LRESULT onMessage(UINT msg, WPARAM w, LPARAM l);

 private:
  static void registerClass();
  static LRESULT proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
  HWND hwnd_ = 0;
};

// Mouse position in a message's lParam.
inline int ctl_x_of(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
inline int ctl_y_of(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }
inline LPARAM ctl_make_point(int x, int y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | (x & 0xFFFF));
}

// Writes a formatted debug trace to the debugger output.
void ctl_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
