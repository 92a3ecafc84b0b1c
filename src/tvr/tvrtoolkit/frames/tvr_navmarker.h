// The navigation marker, recorded into the marker segment of the window's
// navigation GPU while a navigation runs. "SMART_SCALE" (first character
// "1"-"9": 0.1-0.9, else 0.6) and "SMART_DISPLAY" (a "0" at 0-4 or 6 hides
// that element during drag-started navigations) are read once per process.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/frames/tvr_nav.h"

struct TvrPrimdataGroup;

// The recording function of the marker segment; user is the record. 0.
int itvrSpDrawMarker(TvrPrimdataGroup* group, int32_t id, uint32_t key_low, uint32_t key_high,
                     void* user);
double itvrSpMarkerScale();
// The scale a "SMART_SCALE" value gives (null: 0.6).
double itvrSpMarkerScaleOf(const char* value);
// 1 when element 0-6 is drawn under a "SMART_DISPLAY" value (null: all) in a
// navigation that is hot or not.
int itvrSpMarkerElementShown(const char* display, int element, int32_t hot);
// The inner shape's size for the record's style at scale s.
double itvrSpInnerShapeSize(const TvrSpinData* spin, double s);
// The midpoint of the root node's outline with 3-D, else the origin.
TvrStatus itvrSpModelCentre(TvrSpinData* spin, double* out);
// The three shapes of the style at a point.
TvrStatus itvrSpMarkerShape(void* target, TvrSpinData* spin, const double* at, double s);
TvrStatus itvrSpDrawCentreDisc(void* target, TvrSpinData* spin, const double* point,
                               int16_t projection_kind);
// Creates the marker GPU on first use and records its segment again.
TvrStatus itvrSpRecordMarker(TvrWindow* window, TvrSpinData* spin);
TvrStatus itvrSpDeleteMarkerSegment(TvrSpinData* spin);
