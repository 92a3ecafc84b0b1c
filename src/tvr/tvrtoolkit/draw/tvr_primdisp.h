// Display handlers of the line, point and arc kinds and of the attribute
// kinds: each draws one primitive record onto an activity, straight through
// the activity's operations or, when clip planes or software line work are
// in play, through the line pipeline. Statuses of operations and stages are
// handed back unchanged; a record that cannot be seen or is damaged (no
// number in its angles) draws nothing and answers 0.
//
// Drawing thread only; an arc's display cache is filled at its first
// display.
#pragma once

#include "tvr/tvrtoolkit/activity/tvr_pad.h"

int itvrPrimLineDisplay(void* record, void* pad);
int itvrPrimMultispacelineDisplay(void* record, void* pad);
int itvrPrimMultiLineDisplay(void* record, void* pad);
int itvrPrimMultiPolylineDisplay(void* record, void* pad);
int itvrPrimMultiPolylineWithAttDisplay(void* record, void* pad);
int itvrPrimMultiPointDisplay(void* record, void* pad);
int itvrPrimArcDisplay(void* record, void* pad);
int itvrPrimEllipticArcDisplay(void* record, void* pad);
int itvrPrimEcolorDisplay(void* record, void* pad);
int itvrPrimTextColorDisplay(void* record, void* pad);
int itvrPrimClassMaskDisplay(void* record, void* pad);
int itvrPrimSurfpropDisplay(void* record, void* pad);
int itvrPrimPointSizeDisplay(void* record, void* pad);
int itvrPrimLineWidthDisplay(void* record, void* pad);
int itvrPrimLinestyleDisplay(void* record, void* pad);

// The handlers into their kinds' rows (draw and, for attribute kinds,
// activity-visit slots).
void itvrPrimDisplayInstall();
