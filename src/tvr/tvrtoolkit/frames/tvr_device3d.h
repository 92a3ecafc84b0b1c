// Navigation with a six-axis 3-D motion device: a process-wide sensitivity
// and mode word, the motion callback and the device buttons.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/frames/tvr_nav.h"

// Mode bits: 0x1 translations (pan, zoom), 0x2 rotations, 0x4 a flag of
// device button 3 that no step reads.
double tvri_get_3d_device_scale();
// Stores and clamps to [1/64, 64]; returns the previous sensitivity.
double tvri_set_3d_device_scale(double scale);
int32_t tvri_get_3d_device_mode();
int32_t tvri_set_3d_device_mode(int32_t mode);  // returns the previous word

// values: tx, ty, tz, ra, rb, rc. 1 when the record has no view; else 0.
int itvrSp3dMoveCb(TvrWindow* window, int32_t flags, const double* values, int32_t button,
                   int32_t modifiers, TvrCallback* cb);
// 1 when the record has no view or the button is not handled; else 0.
int itvrSp3dButtonCb(TvrWindow* window, int32_t flags, const double* values, int32_t button,
                     int32_t modifiers, TvrCallback* cb);
