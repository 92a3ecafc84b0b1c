// Client operations beside the model display: the release of a per-item
// attribute array and the dominant axis of device values.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

// Frees the array's contents; the block stays with the caller. 0.
TvrStatus TvrPrimAttrArrayFree(TvrPrimAttrArray* array, int32_t items);
// Keeps the first element of largest magnitude (ties keep the earlier one)
// and zeroes the others.
void tvri_keep_dominant_axis(float* values, int32_t count);
// A valuator event: kind 2, the word index + 1 in the place of a pointer
// event's x and value x 0.008 in that of its y. Answers 1.
TvrStatus tvri_fill_valuator_event(int32_t index, float value, TvrEventRecord* event);
