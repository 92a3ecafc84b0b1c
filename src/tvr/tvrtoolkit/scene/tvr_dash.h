// Dash expansion: one polyline and a line style become the list of drawn
// dashes, each a pair of 3-D points, laid out in the x-y plane of the
// points given (device space). The line starts at the style's head offset
// inside the pattern, goes on with whole patterns and ends at the tail
// offset; adaptive dashes stretch so that head, patterns and tail fill the
// polyline. A pattern runs on into the next polyline when that one starts
// where the last ended and the continuation flag of the line attributes is
// still set (the primitive pipeline clears it when a new primitive begins).
//
// Threads: the scratch arrays and the continuation state are per thread.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"

// The current line attributes of a driver record (and of a window's render
// state): a copy of the current line style with its own segment
// information, and the continuation flag.
struct TvrLineAttributes {
  TvrLinestyle linestyle;           // linestyle.seg_info points at seg_info
  TvrLinestyleSegInfo seg_info;
  int16_t continuation;             // set by the expansion when it restarts a pattern
};

// Copies a line style (and its segment information) into the attributes;
// null leaves an empty pattern. The flag is cleared.
void itvrLineAttributesSetLinestyle(TvrLineAttributes* attrs, const TvrLinestyle* style);

// The drawn dashes of a polyline: appended to starts and ends (expandable
// arrays of 3 floats per point, made when null; start i and end i form dash
// i) with the count in *count. 1: laid out; 0: draw the polyline plainly
// (fewer than 2 points, no dashes, a polyline of length 0.00001 or less, a
// scaled shortest dash below the threshold, an adaptive span that does not
// fit, or a dash length that is negative or no number). matrix: 16 doubles
// (row r, column c at [r * 4 + c]) or null.
int itvrLinestyleExpandPolyline(const float* points, int32_t point_count, const double* matrix,
                                TvrLineAttributes* attrs, const TvrLinestyle* style, double scale,
                                double threshold, float** starts, float** ends, int32_t* count);
// Lays the dash lengths along the polyline from the pending dash on; 0.
int itvrPolylineToLinefont(const float* points, int32_t point_count, int32_t style_id,
                           TvrLineAttributes* attrs, int32_t dash_count, const double* lengths,
                           float** starts, float** ends, int32_t* count);
// Index of the point at distance d along the polyline, inserting it when it
// falls inside a segment (points: 3 floats each, lengths: pairs of floats
// (segment, running), both with room for one more point).
int32_t itvrPolylineCutAt(float* points, int32_t* point_count, double distance, float* lengths);

enum { TVR_DASH_LIMIT = 19999 };
