// A window's light set-up: the lights of the view being drawn handed to
// the driver's eight light slots (slot 0 the ambient light, 1-7 the others,
// first come first served), each in the coordinate space it is given in.
//
// Host thread only.
#pragma once

#include <cstdint>

#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrWindow;
struct TvrView;

enum { TVR_LIGHT_SLOTS = 8, TVR_LIGHT_OP_SWITCH = 4, TVR_LIGHT_OP_DEFINE = 7 };

// The set-up pass for one view; 0.
TvrStatus itvrWindowSetupLights(TvrWindow* window, TvrView* view);
// The light defined in a slot through m; 1001 for a subtype outside 1-4.
TvrStatus itvrWindowDefineLight(TvrWindow* window, TvrLight* light, const TvrM4x3* m,
                                int32_t slot);
// Each light whose bit differs between mask and the window's mask switched
// to its bit in mask; 0.
TvrStatus itvrWindowEnableLights(TvrWindow* window, uint32_t mask);
TvrStatus itvrWindowSwitchLight(TvrWindow* window, TvrLight* light, int16_t on);
TvrStatus itvrWindowLightsOff(TvrWindow* window);  // slots 0-7 off; 0
