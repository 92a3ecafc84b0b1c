// The primitive kinds' visit handlers: while a window is visited, each
// geometric primitive played back is handed to the client's callback word
// of its kind instead of being drawn. Attribute kinds keep their drawing
// handlers, so later primitives see their attributes.
//
// A handler passes nothing on while the activity's output is suppressed,
// while the current classes are invisible or when its word is empty. Every
// word gets the window's current primitive id and the client data last.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"

enum {
  TVR_VISIT_ARC = 30,
  TVR_VISIT_LINE = 31,
  TVR_VISIT_MULTI_LINE = 32,
  TVR_VISIT_MULTI_POLYLINE = 33,
  TVR_VISIT_MULTI_POLYLINE_ATT = 34,
  TVR_VISIT_TRI_STRIPS = 36,
  TVR_VISIT_MULTI_POINT = 37,
  TVR_VISIT_TEXT = 38,
};

// placement: 16 doubles by rows (x, y and z axes, then the centre).
typedef void (*TvrVisitArcFn)(double radius, double angle1, double angle2, const double* placement,
                              int32_t id, void* client);
// Two points of 3 floats.
typedef void (*TvrVisitLineFn)(const float* p0, const float* p1, int32_t id, void* client);
// count lines of two points each, and the bounding sphere.
typedef void (*TvrVisitMultiLineFn)(int32_t count, const float* points, const float* centre,
                                    double radius, int32_t id, void* client);
// count polylines of counts[i] points each, one after the other.
typedef void (*TvrVisitMultiPolylineFn)(int32_t count, const uint32_t* counts,
                                        const float* points, const float* centre, double radius,
                                        int32_t id, void* client);
// The primitive record itself (kinds 84 and 85).
typedef void (*TvrVisitRecordFn)(void* record, int32_t id, void* client);
typedef void (*TvrVisitMultiPointFn)(int32_t count, const float* points, int32_t id,
                                     void* client);
// The string and the text record, which holds its start point.
typedef void (*TvrVisitTextFn)(const wchar16* text, void* record, int32_t id, void* client);

// The vertex positions of a tri-strip set record for a visit client:
// positions[stride * v] is vertex v (of all strips in order), counts[s] the
// vertices of strip s. End indices must grow and stay within the record.
// Free with itvrTriStripVerticesFree. False when there is no vertex data.
struct TvrTriStripSet;
struct TvrTriStripVertices {
  int32_t strips;
  int32_t* counts;        // getmem block
  const float* positions;
  int32_t stride;         // floats from one vertex to the next
  TvrStripAttributes attributes;
};
bool itvrTriStripVertices(TvrTriStripSet* record, TvrTriStripVertices* out);
void itvrTriStripVerticesFree(TvrTriStripVertices* v);

// Puts the handlers into the primitive kinds' rows; run after the rows are
// made (the primitive types' registration).
void itvrPrimVisitInstall();
