// Display handlers of the text-attribute kinds and the image reference, and
// the multi-polyline set-up that text stroking draws its polylines with.
//
// The text kind's handler strokes the text with the current space frame's
// text attributes (tvr_text.h).
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/activity/tvr_pad.h"

int itvrPrimTextDisplay(void* record, void* pad);
int itvrPrimTextFontDisplay(void* record, void* pad);
int itvrPrimTextHeightDisplay(void* record, void* pad);
int itvrPrimTextThicknessDisplay(void* record, void* pad);
int itvrPrimTextRotangleDisplay(void* record, void* pad);
int itvrPrimTextSlantangleDisplay(void* record, void* pad);
int itvrPrimTextWidthfactorDisplay(void* record, void* pad);
int itvrPrimTextMirroredDisplay(void* record, void* pad);
int itvrPrimTextUnderlinedDisplay(void* record, void* pad);
int itvrPrimImagerefDisplay(void* record, void* pad);
// counts: points per polyline; points: 3 floats each. 0.
int itvrPrimMultiPolylineSetupAndDisplay(TvrPad* pad, const uint32_t* counts, int32_t polylines,
                                         const float* points);
void itvrPrimTextDisplayInstall();
