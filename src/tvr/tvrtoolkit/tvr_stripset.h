// Display of tri-strip sets: the sides to draw, default colours and the
// hand-off of the unpacked set to the activity's strip operation.
//
// Render styles with their extra passes, deferred transparent strips and
// strip edges from the frame's edge colours are not available here: the
// render state keeps no render style, style-pass number or deferred list.
// A transparent set is drawn at once.
//
// Drawing thread only.
#pragma once

#include "tvr/tvrtoolkit/tvr_pad.h"

int itvrPrimTriStripSetDisplay(void* record, void* pad);
void itvrPrimTriStripSetInstall();
