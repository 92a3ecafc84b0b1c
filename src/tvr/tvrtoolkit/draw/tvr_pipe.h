// The clip and line pipeline and the triangle-strip pipeline: the software
// path between the display handlers and an activity's drawing operations
// for what a device cannot do alone (front-plane splits, dashes, wide
// lines, clipping against planes it does not clip, strips turned into
// single triangles with face selection and background colours).
//
// Every stage works on the current activity of pad->window (the pad given
// when the window has none), returns a status (0 success), stops at the
// first non-zero status of a later stage or device operation and hands it
// back unchanged. Clip masks select plane k with bit 2k and are reduced
// with 0x555555; plane 4 (bit 0x100) is the view volume's front plane.
//
// The plane clippers come from the view-volume module through
// itvrPipeSetClippers; until they are installed, a stage that must clip
// answers 1024 and the sphere test keeps every asked plane.
//
// Single drawing thread: the dash stage's work arrays are process-wide.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"

enum : uint32_t {
  TVR_PIPE_MASK_ALL = 0x555555,
  TVR_PIPE_FRONT_PLANE_BIT = 0x100,
};

// ---- The plane clippers (a plane keeps a x + b y + c z + d >= 0) ----
struct TvrPipeClippers {
  // visible: 0 outside one masked plane, 1 inside all, 2 crossing; out: the
  // mask less every plane the sphere lies wholly inside.
  TvrStatus (*classify_sphere)(int32_t planes, const TvrSpacePlane* plane, uint32_t mask,
                               const double* matrix, const float* centre, double radius,
                               int16_t* visible, uint32_t* out_mask);
  // In place; visible 0, 1 untouched, 2 moved.
  TvrStatus (*float_segment)(int32_t planes, const TvrSpacePlane* plane, uint32_t mask,
                             float* p0, float* p1, int16_t* visible);
  // out: two blocks; attributes 0x20 interpolates the front colour.
  TvrStatus (*vertex_pair)(int32_t planes, const TvrSpacePlane* plane, uint32_t mask,
                           const TvrPipeVertex* a, const TvrPipeVertex* b, uint32_t attributes,
                           int16_t* visible, TvrPipeVertex* out);
  // A polygon of `count` blocks; out has room for count + planes blocks.
  TvrStatus (*geometry)(int32_t planes, const TvrSpacePlane* plane, uint32_t mask,
                        int32_t count, const TvrPipeVertex* in, uint32_t attributes,
                        int16_t* visible, int32_t* out_count, TvrPipeVertex* out);
};
void itvrPipeSetClippers(const TvrPipeClippers* clippers);  // copied; null clears
// The point-set and polygon clippers (tvr_clip.h) as the pipelines' clip stage.
void itvrPipeInstallClippers();

// ---- Colour words ----
// Bit 31: a colour-reference index turned into RGB; else the low 24 bits.
uint32_t itvrPipeColorRgb(TvrPad* pad, uint32_t word);
void itvrPipeColorToDoubles(TvrPad* pad, uint32_t word, double* rgb);
uint32_t itvrPipeColorFromDoubles(const double* rgb);  // 0x7f000000 | rgb bytes

// ---- Line pipeline ----
void itvrPipeCullSphere(TvrPad* pad, double radius, const float* centre, double extra_width,
                        int16_t wide, int16_t front_split, uint32_t classify_mask,
                        uint32_t pass4_mask, uint32_t* out_mask, int16_t* culled);
TvrStatus itvrPipeClipToFrontPlane(TvrPad* pad, const TvrPipePolyline* polyline, int16_t dashed,
                                   int16_t wide, uint32_t mask);
TvrStatus itvrPipeDashPolyline(TvrPad* pad, const TvrPipePolyline* polyline, int16_t dashed,
                               int16_t wide, uint32_t mask);
TvrStatus itvrPipeWidenPolyline(TvrPad* pad, const TvrPipePolyline* polyline, int16_t wide,
                                uint32_t mask);
TvrStatus itvrPipeWideSegment(TvrPad* pad, const double* start, uint32_t start_color,
                              const double* end, uint32_t end_color, uint32_t mask);
TvrStatus itvrPipeClipPolyline(TvrPad* pad, const TvrPipePolyline* polyline, uint32_t mask);

// TvrPolylineSet: the pad's record (activity/tvr_pad.h).
TvrStatus itvrPipeRenderPolylineSet(TvrPad* pad, const TvrPolylineSet* set, uint32_t mask,
                                    int16_t styled);
// Pairs of points; the trailing point of an odd count is ignored. 1001 when
// a segment fails.
TvrStatus itvrPipeRenderSegments(TvrPad* pad, const double* rgb, int32_t point_count,
                                 const float* points, int16_t one_color, const uint32_t* colors,
                                 uint32_t mask);

// ---- Triangle-strip pipeline ----
// A strip set as the pipeline reads it: strips and cumulative counts.
struct TvrPipeStrips {
  int32_t strips;
  const uint32_t* accum;
};
TvrStatus itvrPipeRenderTriStrips(TvrPad* pad, const TvrPipeStrips* set,
                                  const TvrStripAttributes* attributes, uint32_t mask);
// Sets of from_vertices vertices or more go to a device with a parts entry
// in parts of about part_vertices (at least 1), unclipped and without
// background colours; tests draw small sets both ways.
inline constexpr int64_t kTvrPipePartsFrom = 196608, kTvrPipePartVertices = 16384;
void itvrPipeSetStripParts(int64_t from_vertices, int64_t part_vertices);
TvrStatus itvrPipeRenderStripsFlat(TvrPad* pad, const TvrPipeStrips* set,
                                   const TvrStripAttributes* attributes, uint32_t mask);
TvrStatus itvrPipeRenderFan(TvrPad* pad, const float* centre, const float* outline,
                            int32_t count, uint32_t color, uint32_t mask);
// The silhouette walk of a large set started on helpers, so that the caller
// can draw the set's surface meanwhile; null for a set walked as its
// silhouette is drawn. The walk reads the set's strips and vertex array:
// they stay in place until the end, which waits for the helpers.
struct TvrSilhouettesAhead;
TvrSilhouettesAhead* itvrPipeStripSilhouettesAhead(TvrPad* pad, const TvrPipeStrips* set,
                                                   const TvrStripAttributes* attributes);
void itvrPipeStripSilhouettesAheadEnd(TvrSilhouettesAhead* ahead);
// ahead: cuts found ahead, drawn when they are of this view and these
// arrays.
TvrStatus itvrPipeStripSilhouettes(TvrPad* pad, const TvrPipeStrips* set,
                                   const TvrStripAttributes* attributes, uint32_t color,
                                   uint32_t mask, TvrSilhouettesAhead* ahead = nullptr);
void itvrPipeSilhouettePoint(const double* p0, const double* n0, const double* p1,
                             const double* n1, double t, double* out);
// Textured sets drawn through the activity's tri-strip operation, in one
// pass or in the multi-pass order, with the materials set around them.
void itvrPipeRenderTexturedStrips(TvrPad* pad, const TvrTriStripSet* set,
                                  const TvrStripAttributes* attributes, uint32_t mask);
void itvrPipeTexturedStripsMultiPass(TvrPad* pad, const TvrTriStripSet* set,
                                     const TvrStripAttributes* attributes, uint32_t mask);
// The strip stages behind the generic activity entries.
void itvrPipeInstallStages();

// The strip set of a tri-strip record.
TvrPipeStrips itvrPipeStripsOf(const TvrTriStripSet* record);
