// Client operations beside the model display: the release of a per-item
// attribute array and the dominant axis of device values.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/tvr_primattr.h"
#include "tvr/tvrtoolkit/tvr_util.h"

// Frees the array's contents; the block stays with the caller. 0.
TvrStatus TvrPrimAttrArrayFree(TvrPrimAttrArray* array, int32_t items);
// Keeps the first element of largest magnitude (ties keep the earlier one)
// and zeroes the others.
void tvri_keep_dominant_axis(float* values, int32_t count);
