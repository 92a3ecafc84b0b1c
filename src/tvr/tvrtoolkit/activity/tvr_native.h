// Native-window calls of the window layer that only a Windows driver can
// answer: waiting messages, the default window procedure and the pointer
// warp. The driver installs its operations at start-up; until then the calls
// answer 1024 (not available).
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrWindow;

struct TvrNativeWindowOps {
  int (*events_pending)();  // nonzero when the calling thread has a message waiting
  intptr_t (*default_proc)(uintptr_t hwnd, uint32_t msg, uintptr_t w, intptr_t l);
  // Moves the pointer to client pixels (x, y) of the window's drawing surface.
  int (*warp_pointer)(TvrWindow* window, int32_t x, int32_t y);
};
void itvrSetNativeWindowOps(const TvrNativeWindowOps* ops);  // copied; null clears

// 1 or 0 into out; 1006 for a null output, 1024 without a driver.
TvrStatus TvrEventsPending(int16_t* out);
// 1009 for a null handle; the default procedure's result is dropped.
TvrStatus TvrWindowDefaultProc(uintptr_t hwnd, uint32_t msg, uintptr_t w, intptr_t l);
// A screen window's read check; nothing under graphics type 0; 1024 without
// a driver.
TvrStatus TvrScreenWindowWarpPointer(TvrWindow* window, int32_t x, int32_t y);
