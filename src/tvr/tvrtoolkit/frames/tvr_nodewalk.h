// The scene node walk inside a frame: every scene node gets a node space
// frame on the window's render-context stack, its placement and property
// entries applied, its contents drawn through the GPU drawing hook
// (tvr_traverse.h), its children walked. Bounding boxes are tested against
// the view volume through the hook below, which the clipping layer
// installs; without it no box is culled.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrPad;
struct TvrNode;
struct TvrSpaceFrame;

// The view-volume test of a box (six doubles, node coordinates) in the
// current frame; may clear class-mask bits of the frame.
typedef TvrStatus (*TvrClassifyViewFn)(TvrPad* pad, const double* box, TvrSpaceFrame* frame);
void itvrNodeWalkSetClassifyHook(TvrClassifyViewFn fn);

// From start (null: the root of the current view's scene). Every node
// space entered is left again, also when a node's drawing fails.
TvrStatus itvrRenderSceneNode(TvrPad* pad, TvrNode* start);
// The ancestors of node (or of the scene root) applied to the current
// frame, from the top down; start gets the node walked from.
void itvrNodeApplyAncestors(TvrPad* pad, TvrNode* node, TvrNode** start);
TvrStatus itvrNodeRender(TvrPad* pad, TvrNode* node);
TvrStatus itvrNodeWalk(TvrPad* pad, TvrNode* node, TvrSpaceFrame* top, int16_t full);
// The scene's node tree from the root, in layer 0; visit words 3 and 4
// around it.
struct TvrScene;
TvrStatus itvrDrawSceneGPUs(TvrPad* pad, TvrScene* scene);

// Fog for a view pass from the window's current camera (switch, kind and
// range), in layer 0 only, of a kind the device's fog mask allows (else
// linear, else none); the render state's fog flag says it was switched on.
void itvrPassSetupFog(TvrPad* pad);

// The user clip planes of a space record (those after the six view-volume
// planes) to the device: the frame's clip-state bits 12 + 2i set, the
// device handed the user planes' equations (four doubles each, in order)
// with the record's mask shifted down by 12. Disable undoes both.
struct TvrSpaceRecord;
void itvrSpaceEnableClipPlanes(TvrPad* pad, const TvrSpaceRecord* record);
void itvrSpaceDisableClipPlanes(TvrPad* pad);
