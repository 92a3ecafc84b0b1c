// The redraw region of a window, direct clearing, clear rectangles in
// pixels and the clipping of bitmap outlines against the window.
//
// Rectangles come in corner form (x0, y0, x1, y1) or range form (x-from,
// x-to, y-from, y-to); each call says which.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_object.h"

struct TvrWindow;
struct TvrPad;
struct TvrImage;

// Cleared: flag 0, corners (-m, -m) and (m, m), m just below 100000.
// rect: corner form; mode 1 keeps it as given, other modes snap both
// corners to pixel positions. No checks.
void itvrWindowSetRedrawRegion(TvrWindow* window, int16_t mode, int16_t set, const double* rect);
// Setter checks; 1024 unless the current activity takes a region.
TvrStatus TvrWindowSetRedrawRegion(TvrWindow* window, int16_t set, const double* rect);
// Setter checks; the corners only when set and rect is not null.
TvrStatus TvrWindowGetRedrawRegion(TvrWindow* window, int16_t* set, double* rect);
// A window point moved onto the centre of its device pixel; 0.
TvrStatus itvrWindowSnapPoint(const TvrWindow* window, double* x, double* y);
// The window, or the rectangle (corner form) with the switch, cleared to
// the background; 1001 for the switch without a rectangle.
TvrStatus itvrWindowClear(TvrWindow* window, int16_t use_rect, const double* rect);
// rect: range form or null for the whole window. out: x, y, width, height
// in pixels; rect_out (range form, may be null): the window-unit rectangle.
// 1029 when nothing of the window is left.
TvrStatus itvrActivityRectToPixels(TvrPad* pad, const double* rect, int32_t* out, double* rect_out);
// Bounds x0, y0, x1, y1 inclusive. 1 when something is to be drawn, 0 when
// nothing is or when the clipped source would leave the image.
int itvrWindowTrimBitmapOutline(TvrPad* pad, const TvrImage* image, int32_t x, int32_t y,
                                const int32_t* sub, int32_t* dst, int32_t* src);
