// Picking in a window: a square region round a point becomes the window's
// redraw region for one collecting visit, which gathers the selected items
// into the caller's array; the region and the activity are put back.
#pragma once

#include <cstdint>

#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/tvr_status.h"
#include "tvr/tvrtoolkit/tvr_util.h"

struct TvrWindow;

struct TvrPickPoint {
  double x, y;
  int32_t a, b;
};

// The collecting visit's client data. Fields between the criterion and the
// points, and between the points and the matrices, are the collector's own.
struct TvrSelectionContext {
  int32_t* count;
  TvrArray* result;
  int32_t found;
  int32_t criterion;
  TvrPickPoint points[4];
  TvrM4x4 m44[2];
  TvrM4x3 m43[2];
  double scale;
  TvrWindow* window;
  double aperture;
};

// point: x, y in window units; aperture in window units. 1001 null window
// or closed read gate, 1005 not a window, 1009 null point or criterion 0,
// 1006 null count or holder. The count starts at 0 and the holder's array
// is emptied (or made). Answers the collecting visit's status; the
// collecting visit is not built yet: 1024.
TvrStatus TvrWindowSelect(TvrWindow* window, const double* point, double aperture,
                          int32_t criterion, int32_t* count, TvrArray* holder);
// The same; the view reference is not used.
TvrStatus TvrWindowSelectItems(TvrWindow* window, void* view_ref, const double* point,
                               double aperture, int32_t criterion, int32_t* count,
                               TvrArray* holder);
