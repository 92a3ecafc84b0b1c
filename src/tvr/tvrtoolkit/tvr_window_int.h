// The window record's links to the objects of the graphics core and the
// scene graph it owns or reads (background image and texture, colour
// scheme, highlight items, stereo switch, trail functions). Cross-file
// helpers of the window module; not for callers outside it.
#pragma once

#include "tvr/tvrtoolkit/tvr_window.h"

// The screen size in pixels and its physical size in window units.
TvrStatus itvrGetScreenMetrics(int32_t* width, int32_t* height, double* phys_width,
                               double* phys_height);
// A new background image without pixel type and pixel data.
void itvrWindowCreateBackgroundImage(TvrWindow* window);
// Background texture, its placement and the background image; 1001 when a
// deletion failed (the fields are cleared all the same).
TvrStatus itvrWindowDeleteBackground(TvrWindow* window);
// The colour scheme's two background colours (0 to 1 each).
void itvrWindowSchemeBackground(double bottom[3], double top[3]);
// Removes and deletes the window's highlight items; 1001 on failure.
TvrStatus itvrWindowClearHilites(TvrWindow* window);
void itvrWindowSwitchToStereo(TvrWindow* window);
void itvrWindowDefaultTrailFunctions(TvrWindow* window);
