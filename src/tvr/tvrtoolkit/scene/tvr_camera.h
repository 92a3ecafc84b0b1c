// Cameras: a view's placement and projection.
//
// Every view owns three cameras (tvr_view.h). A camera (type 21) holds its
// placement in the studio (always of unit scale), a projection kind with
// focal, near and far distances, and two client settings; it is a graphics
// container. After a successful TvrCameraSetProjectionParams near - far is
// at least 1e-8, and for kind 1 (perspective) all three distances lie
// below -1e-8. A refused setter changes nothing but the change count.
#pragma once

#include <cstdint>

#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"

struct TvrView;

enum { TVR_PROJECTION_PERSPECTIVE = 1 };

struct TvrCamera {
  TvrHostedHeader hh;      // host: the view
  TvrM4x3 placement;       // identity at creation
  int16_t kind;            // 0 at creation
  double focal;            // 0.0
  double near_distance;    // 1.0
  double far_distance;     // -1.0
  TvrPropContainer pc;
  TvrChildList gpus;
  TvrChildList hilites;
  int32_t option;          // read back as 16 bits
  int32_t mode_kind;       // 1, 2 or 4
  double mode_values[2];   // 0.0 and 1.0 at creation
};

// 12 doubles, the application form.
TvrStatus TvrCameraGetTransform(TvrCamera* camera, double* out);
// 1006 without a matrix; 1009 when it is no rigid motion of unit scale.
TvrStatus TvrCameraSetTransform(TvrCamera* camera, const double* placement);
// Every output optional.
TvrStatus TvrCameraGetProjectionParams(TvrCamera* camera, int16_t* kind, double* focal,
                                       double* near_distance, double* far_distance);
TvrStatus TvrCameraSetProjectionParams(TvrCamera* camera, int16_t kind, double focal,
                                       double near_distance, double far_distance);
// 1009 unless kind is 1, 2 or 4 and both values are at least 0.0001.
TvrStatus TvrCameraSetModeParams(TvrCamera* camera, int32_t kind, double first, double second);
TvrStatus TvrCameraGetModeParams(TvrCamera* camera, int32_t* kind, double* first,
                                 double* second);
TvrStatus TvrCameraSetOption(TvrCamera* camera, int32_t value);
TvrStatus TvrCameraGetOption(TvrCamera* camera, int16_t* out);

TvrStatus itvrCameraCreate(TvrView* view, TvrCamera** out);
// Deletes its GPUs (1001 at the first failure) and highlight items; its
// lights lose their parent.
TvrStatus itvrCameraDelete(TvrCamera* camera);
