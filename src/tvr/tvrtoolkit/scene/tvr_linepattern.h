// Device line patterns: a line style's dash lengths approximated by 16
// on/off bits and a repeat factor, for devices that stipple lines
// themselves.
//
// Threads: the pattern cache is the process's, locked, so drawing threads
// share what one of them fitted.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

enum : int32_t {
  TVR_LINE_PATTERN_NONE = 91,  // no device pattern for these dashes
  TVR_LINE_PATTERN_SLOTS = 10,
  TVR_LINE_PATTERN_MAX_DASHES = 16,
};

// dashes: count lengths, drawn and blank in turn, drawn first; offset: the
// phase along the pattern. 0 with pattern (low 16 bits, bit 0 first) and
// factor (1-255); 91 for more than 16 dashes, a negative or non-finite
// offset, a non-finite or non-positive length, or a total of 0 (outputs
// untouched). slot 0-9 with at most 10 dashes caches the fit.
TvrStatus tvri_dashes_to_pattern(int32_t slot, int32_t count, const double* lengths, double offset,
                                 uint32_t* pattern, int32_t* factor);
// Bits per dash for a period of n bits; order: dash indices by decreasing
// length. Prints a message to standard error when the bits cannot be made to
// add up to n, and leaves them as they are.
void tvri_convert_to_ptn_list(double total, int32_t n, int32_t count, const double* lengths,
                              const int32_t* order, int32_t* bits);
// 1 when the style draws solid: its pattern's fixed and adaptive lengths
// (kept by the style's set-up) are both 1e-9 or less; 0 when it is dashed.
// A style of zero-length dashes only is solid. 1 for null.
struct TvrLinestyle;
int16_t itvrLinestyleIsSolid(const TvrLinestyle* style);
// Device objects of glyphs: handed to the GDI layer's delete (installed by
// the GDI driver; nothing to release without one). 0.
typedef int32_t (*TvrDeleteDeviceObjectFn)(uintptr_t handle);
void itvrSetDeleteDeviceObject(TvrDeleteDeviceObjectFn fn);
TvrStatus tvri_release_device_object(uintptr_t handle);
