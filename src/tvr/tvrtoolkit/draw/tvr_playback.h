// Playback of a segment's primitive data onto an activity and the choice of
// the level of detail to play.
//
// Drawing thread only.
#pragma once

#include "tvr/tvrtoolkit/activity/tvr_pad.h"

struct TvrSegment;

// Each record's display handler (the visit procedure when the window is
// visited) in order; the first non-zero status ends the playback and is
// returned. A record whose length is damaged (below 8, not a multiple of
// 8, past the used length) ends the playback with 0.
TvrStatus itvrDisplayPrimData(TvrPad* pad, void* block);

// The primitive data of the level to draw for a threshold (squared size), or
// null; levels wanted but missing are requested from the background queue.
// kind: the GPU's kind (1 stands for a whole node: unless the window's GPU
// kind filter draws all GPUs, only a passing level is drawn for it). Only
// built levels are ever returned.
void* itvrSelectLodLevel(TvrPad* pad, TvrSegment* segment, int32_t kind, double threshold);

// The finest level (the largest size) when the threshold lies above every
// level's squared size, for a GPU that holds a node's own geometry: seen
// larger than its finest level it still shows that level, not nothing.
// Built: its data; not built: requested, null. Null while a level passes.
void* itvrSelectOversizeLevel(TvrSegment* segment, double threshold);
