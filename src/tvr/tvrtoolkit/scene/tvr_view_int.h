// Shared by the objects a view owns (and documents): the parts of a
// graphics container.
#pragma once

#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"

// Empty property container, GPU list and highlight list (hilites may be
// null for objects without one).
TvrStatus itvrContainerPartsInit(void* owner, TvrPropContainer* pc, TvrChildList* gpus,
                                 TvrChildList* hilites);
// Deletes the first GPU until none is left, frees the GPU list and the
// property container, clears the highlight list. 1001 at the first failure.
TvrStatus itvrContainerPartsRelease(TvrPropContainer* pc, TvrChildList* gpus,
                                    TvrChildList* hilites);
// A getmem record of size bytes with its header for type, or 1001.
TvrStatus itvrViewObjectAlloc(size_t size, int32_t type, void** out);
