// Screen defaults.
#include "tvr/tvrtoolkit/core/tvr_screen.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_width{TVR_SCREEN_DEFAULT_WIDTH};
std::atomic<int32_t> g_height{TVR_SCREEN_DEFAULT_HEIGHT};
std::atomic<TvrWindowPixelSizeFn> g_window_hook{nullptr};
}  // namespace

// One bad dimension discards both, so 1920 by 0 leaves the earlier pair in place and the divisions
// in TvrWindowGetPixelSize cannot meet a zero.
void itvrSetScreenSize(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  g_width = width;
  g_height = height;
}

void itvrGetScreenSize(int32_t* width, int32_t* height) {
  if (width) *width = g_width;
  if (height) *height = g_height;
}

void itvrScreenSetWindowPixelSizeHook(TvrWindowPixelSizeFn fn) { g_window_hook = fn; }

TvrStatus TvrWindowGetPixelSize(void* window, double* x, double* y) {
  if (!x || !y) return TVR_NULL_OUTPUT;
  if (window) {
    // One load into a local, so the test and the call use the same pointer.
    TvrWindowPixelSizeFn fn = g_window_hook;
    return fn ? fn(window, x, y) : TVR_NOT_SUPPORTED;
  }
  // At 1000 by 750, x is 13.0 / 1000 = 0.013 and y is 9.75 / 750 = 0.013.
  double w = g_width, h = g_height;
  *x = kTvrScreenUnitsWide / w;
  *y = (kTvrScreenUnitsWide * h / w) / h;
  return TVR_OK;
}
