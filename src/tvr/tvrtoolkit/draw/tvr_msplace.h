// Modelling-space placements and symbol references: placements whose
// anchor, orientation and size may be given in the window, document or
// picture space, applied to the primitives that follow or to one symbol.
//
// In a perspective view a target anchor goes back through the frame's
// projection, and a target size grows with the anchor's depth over the
// reference depth, so that both hold on the screen; a view without those
// depths draws nothing under a target placement.
//
// Drawing thread only.
#pragma once

#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"

int itvrPrimMSSpecDisplay(void* record, void* pad);
TvrStatus itvrApplyMSSpec(TvrPad* pad, const TvrPlacementDesc* placement);
// Plays the symbol's level of detail under its placement in a symbol space
// of its own. Outside a symbol space the reference is drawn only when the
// frame draws its modelling-space mode (2 with a target space, which then
// stays in force). A symbol whose data reaches itself stops when the space
// stack is full; a placement of size 0 draws nothing. 0.
int itvrPrimSymbolrefDisplay(void* record, void* pad);
void itvrPrimMSSpecInstall();
