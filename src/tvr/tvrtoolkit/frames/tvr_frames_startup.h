// The frames layer's start-up: what a frame draws with, installed into the
// layers below (the traversal's GPU and node drawing, the node walk's box
// test, the render rooms' lights, the primitive kinds' visit-display
// handlers); the layer's row of the start-up table.
#pragma once

struct ZomLayer;

// The start of the layer's row, which comes after the draw and device layers'
// rows; before the library starts.
void itvrFramesRegister();

// One row ("graphics frames") over the device layer.
extern const ZomLayer kTvrFramesLayer;
