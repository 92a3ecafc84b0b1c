// The document traversal of one window frame: window space, layers,
// document, view references (picture, 3-D image, camera, studio, scene)
// and occlusion passes, with every space entered left again on every way
// out. GPUs are drawn by the GPU drawing layer, reached through the hook
// table below that its start-up installs.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrWindow;
struct TvrPad;
struct TvrScene;
struct TvrNode;

// The GPU drawing entries the traversal calls. A null slot answers 1024.
struct TvrGpuDrawHooks {
  // The GPUs of any object that holds GPUs, in the current space.
  TvrStatus (*container_render_gpus)(TvrPad* pad, void* container);
  // A node's own GPUs and those of the model scheme it shows.
  TvrStatus (*node_render_contents)(TvrPad* pad, TvrNode* node);
};
// Copies the table (null clears it).
void itvrTraverseSetGpuHooks(const TvrGpuDrawHooks* hooks);
const TvrGpuDrawHooks* itvrTraverseGpuHooks();

// view: only the view references that show it (type 13), or null for all.
// 1011 when a view is given and no view reference of a visible document
// shows it; else the first failing step's status.
TvrStatus itvrWindowDrawDocument(TvrWindow* window, void* view);
// Stores the pass, depth test on for 0 (with the depth buffer cleared),
// off for 1.
void itvrSetOcclusionPass(TvrPad* pad, int32_t pass);
void itvrTraversalReset(TvrPad* pad);
// A container's GPUs in the current space (layer 0), then its highlighted
// items of the current layer (normal passes only).
TvrStatus itvrDrawContainer(TvrPad* pad, void* container);
// The container's GPUs again for each highlighted item of its list that
// fits the current layer, routed to what the item names, under the item's
// placement and attributes; the frame is put back afterwards.
TvrStatus itvrDrawContainerItems(TvrPad* pad, void* container);
// Items whose word is set are drawn in layer 0, the others in layer 1.
struct TvrHiliteItem;
int16_t itvrHiliteItemFitsLayer(const TvrHiliteItem* item, int32_t layer);
