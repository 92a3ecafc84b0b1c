// Display of tri-strip sets: the render style of the space frame (surfaces,
// hidden and visible edges over the view pass's sub-passes 0 to 2), the
// sides to draw with their lighting and colours, strip edges and
// silhouettes, and transparent surfaces deferred until the opaque ones are
// drawn, then drawn strip by strip from back to front.
//
// Edge colours come from the face values the frame inherits: the first
// value of a face code is the visible edges' colour, the second the hidden
// edges' (-1 draws none). Edge codes 0x1000000, 0x2000000 and 0x3000000 are
// the three edge types, 0x6000000 the silhouettes.
//
// A side is textured when the record brings its texture coordinates and
// the render state has texture layers for it; coordinates are not made
// from the placements here.
//
// Deferral happens only while a view pass keeps a deferred list in the
// render state (itvrDeferredStripsBegin); the list is drawn and freed by the
// pass. Drawing thread only.
#pragma once

#include "tvr/tvrtoolkit/activity/tvr_pad.h"

struct TvrTriStripSet;
struct TvrStripAttributes;

int itvrPrimTriStripSetDisplay(void* record, void* pad);
void itvrPrimTriStripSetInstall();

// The surface of a set with its strip attributes; defer: transparent
// surfaces go on the deferred list instead of the device.
void itvrTriStripSetDrawSurface(TvrPad* pad, TvrTriStripSet* record, const TvrStripAttributes* sa,
                                uint32_t clip_mask, int16_t defer);

// The deferred list of the pad's render state (one per view pass).
void itvrDeferredStripsBegin(TvrPad* pad);
int32_t itvrDeferredStripsCount(const TvrPad* pad);
// Frees every entry and the list.
void itvrDeferredStripsEnd(TvrPad* pad);
// Draws the list sorted by depth, back faces then front faces, entering
// the spaces down to each entry's own with view_ref. 0; 1001 for an entry
// of a space other than the scene (10), studio (20) or camera (30).
TvrStatus itvrRenderDeferredStrips(TvrPad* pad, void* view_ref);
// Orders entry pointers by increasing depth.
int itvrDeferredStripCompare(const void* a, const void* b);
