// Stereo drawing offsets of a window: the eye separation and the picture
// shift that puts the point of interest on the screen plane, and the shift
// applied to every view of the window's document.
#pragma once

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrWindow;

// From the first view reference of the window's document. Outputs are
// optional; without a document, view reference, scene or root node both
// given outputs become 0.0 and the failing read's status (1011 when
// missing) is returned.
TvrStatus TvrWindowGetStereoOffsets(TvrWindow* window, double* eye, double* shift);
// Adds a to every view camera's x translation and b to every picture's
// first depth value; the negated pair undoes it.
TvrStatus TvrWindowShiftViews(TvrWindow* window, double a, double b);
// Twelve doubles (four rows of three) into a 4x4 with (0, 0, 0, 1) as the
// last column; null gives the identity. 1006 for a null output.
TvrStatus itvrM4x3ToM4x4(const double* m12, double* out16);
