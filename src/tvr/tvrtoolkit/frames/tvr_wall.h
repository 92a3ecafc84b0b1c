// The per-wall tests of a view's render room that frame drawing makes for
// each wall in use: does the wall face the camera, does it reflect, does a
// light reach it. Each answers 0 for yes and 1001 for no. Host thread only.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrRenderRoom;
struct TvrStudio;
struct TvrCamera;
struct TvrGPU;
struct TvrView;
struct TvrLight;

TvrStatus itvrLightTransformForView(TvrRenderRoom* room, TvrStudio* studio, int32_t wall,
                                    TvrCamera* camera);
// Faces the camera and the wall's segment of gpu has a reflecting front
// surface.
TvrStatus itvrLightSetupGPU(TvrRenderRoom* room, TvrStudio* studio, TvrGPU* gpu, int32_t wall,
                            TvrCamera* camera);
TvrStatus itvrLightSetupSpot(TvrRenderRoom* room, TvrView* view, int32_t wall, TvrLight* light);
