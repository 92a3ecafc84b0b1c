// GPU drawing inside a frame: a container's GPUs, a node's contents, and
// one GPU culled by its switches, classes, groups and occlusion class,
// classified against the view volume, entered as a space of its own, its
// segments each playing back the level of detail chosen for the GPU's size.
//
// Host thread only.
#pragma once

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrPad;
struct TvrNode;
struct TvrGPU;

// The GPUs of the model scheme the node shows, then its own; the first
// failing container's status.
TvrStatus itvrNodeRenderContents(TvrPad* pad, TvrNode* node);
// The GPUs of any object that holds GPUs, in order while they answer 0; 0
// for null, for an object that holds none, and while the frame's inherited
// slots switch GPU drawing off.
TvrStatus itvrContainerRenderGPUs(TvrPad* pad, void* container);
// Always 0; every space entered is left again.
TvrStatus itvrGPURender(TvrPad* pad, TvrGPU* gpu);

// Installs the GPU drawing into the traversal, the view-volume test into
// the node walk and the window-light tests into the render-room passes.
void itvrGpuDrawInstall();
