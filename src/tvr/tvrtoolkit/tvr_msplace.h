// Modelling-space placements and symbol references: placements whose
// anchor, orientation and size may be given in the window, document or
// picture space, applied to the primitives that follow or to one symbol.
//
// Perspective target placements are not available here: the camera's
// reference depth and focal distance are not kept by the space frames, so
// anchors and sizes are taken as in a parallel view.
//
// Drawing thread only.
#pragma once

#include "tvr/tvrtoolkit/tvr_pad.h"
#include "tvr/tvrtoolkit/tvr_primkinds.h"

int itvrPrimMSSpecDisplay(void* record, void* pad);
TvrStatus itvrApplyMSSpec(TvrPad* pad, const TvrPlacementDesc* placement);
// Plays the symbol's level of detail under its placement in a symbol space
// of its own. A symbol whose data reaches itself stops when the space stack
// is full; a placement of size 0 draws nothing. 0.
int itvrPrimSymbolrefDisplay(void* record, void* pad);
void itvrPrimMSSpecInstall();
