// Picking in a window: a square region round a point becomes the window's
// redraw region for one collecting visit, which gathers the selected items
// into the caller's array; the region and the activity are put back.
#pragma once

#include <cstdint>

#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrWindow;

// The collecting visit's client data. TvrWindowSelect fills the count,
// the array, the level, the pick point (as the near and far points' x and
// y), the matrices, the scale, the window and the aperture; the rest is the
// collecting callbacks' own.
struct TvrSelectionContext {
  int32_t* count;         // hits collected
  TvrArray* result;       // selected items, in itvrSelectedItemCompare order
  void* target;           // what hits are attributed to, or null
  int32_t level;          // the gstype collected: 2 to 5
  void* path;             // the node last entered, or null
  double near_point[3];   // the pick point in device coordinates, z the near depth
  double far_point[3];    // the same at the far depth
  double ray_start[3];    // the pick ray in device coordinates
  double ray_end[3];
  double model_start[3];  // the pick ray in the current modelling coordinates
  double model_dir[3];    // unit length
  TvrM4x4 to_device;      // model to device, and back
  TvrM4x4 from_device;
  TvrM4x3 modelling;      // the current modelling transform and its inverse
  TvrM4x3 inverse;
  double scale;           // length of the modelling transform's first row
  TvrWindow* window;
  double aperture;        // pick tolerance in device units; 0 means 0.05
  const void* record;     // the space record the matrices were taken under
};

// Runs the window visit with the selection callbacks over the context,
// which the caller has filled; the visit's status.
TvrStatus itvrWindowCollectVisit(TvrWindow* window, TvrSelectionContext* context);

// point: x, y in window units; aperture in window units. 1001 null window
// or closed read gate, 1005 not a window, 1009 null point or criterion 0,
// 1006 null count or holder. The count starts at 0 and the holder's array
// is emptied (or made), then holds the selected items (the caller deletes
// them). criterion: the level of the items, 2 container, 3 GPU, 4 segment,
// 5 primitive. Answers the collecting visit's status.
TvrStatus TvrWindowSelect(TvrWindow* window, const double* point, double aperture,
                          int32_t criterion, int32_t* count, TvrArray* holder);
// The same; the view reference is not used.
TvrStatus TvrWindowSelectItems(TvrWindow* window, void* view_ref, const double* point,
                               double aperture, int32_t criterion, int32_t* count,
                               TvrArray* holder);
