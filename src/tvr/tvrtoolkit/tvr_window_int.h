// Cross-file helpers of the window module; not for callers outside it.
#pragma once

#include "tvr/tvrtoolkit/tvr_window.h"

// The screen size in pixels and its physical size in window units.
TvrStatus itvrGetScreenMetrics(int32_t* width, int32_t* height, double* phys_width,
                               double* phys_height);
// The colour scheme's two background colours (0 to 1 each).
void itvrWindowSchemeBackground(double bottom[3], double top[3]);
