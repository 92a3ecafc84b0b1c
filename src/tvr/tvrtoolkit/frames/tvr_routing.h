// Routing: drawing restricted to what one highlight item names, for the
// highlighted items of a frame and for the direct display of one GPU or
// segment outside frames.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrPad;
struct TvrWindow;
struct TvrGPU;
struct TvrSegment;
struct TvrHiliteItem;

// Sets the activity's routing for item, or clears it (null item): 0, or
// 1001 when the path's container level holds neither a model scheme nor a
// scene node.
TvrStatus itvrSetRoutingdata(TvrPad* pad, TvrHiliteItem* item);

// The GPU (or segment) drawn on its own into the window, through a
// temporary highlight item of the container that holds it (a window,
// document or picture; a picture's needs view_ref). colorref: the colour
// it is drawn in, or null; matrix: 16 doubles placed in front, or null.
// 1001/1005 bad handles, 1009 bad container or view reference, 1001 when
// the item cannot be made; else the drawing's status. The container's
// item list is as before afterwards.
TvrStatus TvrWindowDisplayGPU(TvrWindow* window, void* view_ref, TvrGPU* gpu, void* colorref,
                              const double* matrix);
TvrStatus TvrWindowDisplaySegment(TvrWindow* window, void* view_ref, TvrSegment* segment,
                                  void* colorref, const double* matrix);
// Draws the container's GPUs under the routing of item, in the spaces down
// to the container.
TvrStatus itvrWindowDisplayHiliteItem(TvrWindow* window, void* container, void* view_ref,
                                      TvrHiliteItem* item, const double* matrix);
