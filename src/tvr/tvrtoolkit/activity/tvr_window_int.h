// Cross-file helpers of the window module; not for callers outside it.
#pragma once

#include "tvr/tvrtoolkit/activity/tvr_window.h"

// The screen size in pixels and its physical size in window units.
TvrStatus itvrGetScreenMetrics(int32_t* width, int32_t* height, double* phys_width,
                               double* phys_height);
// TvrWindowGetPixelSize's window case: read check, then the pixel size.
TvrStatus itvrWindowGetPixelSizeChecked(void* window, double* x, double* y);
