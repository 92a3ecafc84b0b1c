// One frame of a window: TvrWindowDraw and its forms, and the window visit.
//
// A frame prepares the current activity, lets the background queue run,
// steps the rate control (tvr_rate.h), runs the document traversal
// (tvr_traverse.h) and finishes the drawing state; the queue is sorted
// afterwards whatever the traversal answered.
#pragma once

#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrWindow;

// 1001 null window or closed gate, 1005 not a window, else the
// traversal's status.
TvrStatus TvrWindowDraw(TvrWindow* window);
// Only the view references showing view: 1011 when none does.
TvrStatus TvrWindowDrawView(TvrWindow* window, void* view);
// The traversal under the client's 27 visit words; 1001 when the visit
// cannot start or end.
TvrStatus TvrWindowDrawVisit(TvrWindow* window, const TvrVisitWord* callbacks);
// The traversal under a whole 45-word block. One visit runs at a time in
// the process: a nested one is refused with 1001 (recorded as 1000).
TvrStatus itvrWindowVisit(TvrWindow* window, const TvrVisitCallbacks* callbacks);
// Texture placements whose outline is stale get it from the geometry of
// the window's scene, in one visit, while the window's texture-refresh
// flag is set (and no visit is running); the flag is cleared. 0.
TvrStatus itvrWindowReloadTextures(TvrWindow* window);
