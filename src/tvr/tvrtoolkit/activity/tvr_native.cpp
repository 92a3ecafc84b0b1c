// The native-window calls, through the operations a driver installed.
#include "tvr/tvrtoolkit/activity/tvr_native.h"

#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {
// Passes three window-system calls on to the operations a driver put in g_ops. Each entry checks
// its arguments first and then its own operation, so a table with some members null still serves
// the others.
TvrNativeWindowOps g_ops{};
}  // namespace

void itvrSetNativeWindowOps(const TvrNativeWindowOps* ops) { g_ops = ops ? *ops : TvrNativeWindowOps{}; }

TvrStatus TvrEventsPending(int16_t* out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = 0;
  if (!g_ops.events_pending) return TVR_NOT_SUPPORTED;
  *out = g_ops.events_pending() ? 1 : 0;
  return TVR_OK;
}

TvrStatus TvrWindowDefaultProc(uintptr_t hwnd, uint32_t msg, uintptr_t w, intptr_t l) {
  if (!hwnd) return TVR_INVALID;
  if (!g_ops.default_proc) return TVR_NOT_SUPPORTED;
  g_ops.default_proc(hwnd, msg, w, l);
  return TVR_OK;
}

TvrStatus TvrScreenWindowWarpPointer(TvrWindow* window, int32_t x, int32_t y) {
  TvrStatus rc = itvrObjectCheckReadable(window, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  // Tested before the operation, so graphics type 0 gives TVR_OK for a valid window even when no
  // warp is installed.
  if (tvri_get_graphics_type() == TVR_GTYPE_NO_GRAPHICS) return TVR_OK;
  if (!g_ops.warp_pointer) return TVR_NOT_SUPPORTED;
  g_ops.warp_pointer(window, x, y);
  return TVR_OK;
}
