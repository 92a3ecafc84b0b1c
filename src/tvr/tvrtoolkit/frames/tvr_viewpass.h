// One view pass of a frame, for one eye: the passes of the view's render
// room (mirror reflections in walls, projected shadows of lights on walls,
// the room lit or into the depth buffer only), then the normal pass, each
// drawing the scene, the studio, the camera and (normal pass only) the
// eye's 3-D image in up to three transparency sub-passes.
//
// Whatever a pass changes on its way (space matrices, the view's surface
// properties, stencil test, depth compare, front face, colour mask, pass
// kind and flags, routing) is put back on every way out, also when a
// device entry fails in the middle.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrPad;
struct TvrViewref;

// layer: the traversal's current layer (layer 1 runs only the normal and
// lit-room passes). The first failing drawing's status.
TvrStatus itvrViewDrawScene(TvrPad* pad, TvrViewref* ref, int32_t layer);
