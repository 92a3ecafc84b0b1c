// Primitives: the retained-data (RD) calls, tri-strip records, and the
// geometry helpers of the primitive kinds.
//
// Every RD call takes a target: a primitive-data group (tvr_primdata.h),
// and the primitive is recorded into the segment's block being written; or a
// window, and it is drawn at once on the window's current activity between
// the draw-state brackets, by the kind's display handler (attribute calls
// change the render state of the window's current space frame; text is
// stroked with its text attributes). Any other target answers 1005.
// Attributed multi-polylines are recorded only.
//
// Statuses: 0; 1001 a refused combination; 1005 wrong target or object type,
// or a missing array; 1006 a missing output; 1009 an invalid value (among
// them every non-finite point, radius or angle); drawing at once: the
// status of the device operation or pipeline stage that failed.
//
// Recording may run on the background worker while the host records into
// another segment: the calls keep no unguarded module state.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "numerics/bbox.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrPrimdataGroup;
struct TvrMemMgr;
struct TvrLodEntry;

// ---- Geometry ----
TvrStatus TvrRDCreateLine(void* target, const double* p1, const double* p2);
TvrStatus TvrRDCreateMultispaceLine(void* target, const double* p1, const double* p2);
TvrStatus TvrRDCreateMultiline(void* target, int32_t count, const double* points);
TvrStatus TvrRDCreatePolyline(void* target, int32_t count, const double* points);
TvrStatus TvrRDCreateMultiPolyline(void* target, int32_t count, const int32_t* counts,
                                   const double* points);
TvrStatus TvrRDCreateMultiPoint(void* target, int32_t count, const double* points);
// placement: 12 doubles or null. Angles in radians.
TvrStatus TvrRDCreateArc(void* target, const double* placement, double radius, double start,
                         double end);
TvrStatus TvrRDCreateEllipticArc(void* target, const double* placement, double major,
                                 double minor, double start, double end);
TvrStatus TvrRDCreateRectangle(void* target, const double* placement, const double* a,
                               const double* b);
TvrStatus TvrRDCreateRectangleSurface(void* target, const double* placement, const double* a,
                                      const double* b);
TvrStatus TvrRDCreateRectangleBackground(void* target, const double* placement, const double* a,
                                         const double* b);
TvrStatus TvrRDCreatePolygon(void* target, const double* placement, int32_t count,
                             const double* points);
TvrStatus TvrRDCreatePolygonBackground(void* target, const double* placement, int32_t count,
                                       const double* points);
TvrStatus TvrRDCreateSymbolRef(void* target, int16_t displace, int16_t rotate, int16_t scale,
                               int32_t space, const double* placement, void* symbol);
TvrStatus TvrRDCreateTriStripSetWithAtt(void* target, int16_t solid, int32_t solid_id,
                                        int32_t strips, const int32_t* counts,
                                        TvrPrimAttrArray* descriptor);
TvrStatus itvrRDCreateTriStripSetWithAtt(void* target, const TvrStripOptions* options,
                                         int32_t strips, const int32_t* counts,
                                         const TvrPrimAttrArray* descriptor);
// The same with the attributes already in single precision, one array per
// attribute over all strips (read, not kept): the same checks and statuses,
// and the same record as the double form given these values widened.
TvrStatus itvrRDCreateTriStripSetFromAttributes(void* target, const TvrStripOptions* options,
                                                int32_t strips, const int32_t* counts,
                                                const TvrStripAttributes* attributes);
// Groups only. Flags 1 or 0x21, at most 200 points in all.
TvrStatus TvrRDCreateMultiPolylineWithAtt(void* target, int32_t count, const int32_t* counts,
                                          TvrPrimAttrArray* descriptor);
// Vertices of 6 doubles (position, normal); texture coordinates of 2.
TvrStatus TvrRDStripTriangles(void* target, int16_t solid, int32_t strips, const int32_t* counts,
                              const double* const* vertices, const int32_t* const* edges,
                              const double* const* front_uv, const double* const* back_uv);
// sub_rect (x0, y0, x1, y1) and origin (3 doubles) may be null.
TvrStatus TvrRDCreateImageRef(void* target, void* image, const int32_t* sub_rect,
                              const double* origin);

// ---- Attributes and text ----
TvrStatus TvrRDSetColor(void* target, double red, double green, double blue);
TvrStatus TvrRDSetColorIndex(void* target, uint32_t color);
TvrStatus TvrRDSetColorref(void* target, void* colorref);
TvrStatus TvrRDSetSurfprop(void* target, void* surfprop, int32_t side);
TvrStatus TvrRDSetLinestyle(void* target, void* style, int32_t space);
TvrStatus TvrRDSetLineWidth(void* target, double width, int32_t space);
TvrStatus TvrRDSetPointSize(void* target, double diameter, int32_t space);
TvrStatus TvrRDSetMSSpec(void* target, int16_t displace, int16_t rotate, int16_t scale,
                         int32_t space, const double* placement);
TvrStatus TvrRDSetClassMask(void* target, uint32_t mask);
TvrStatus TvrRDSetPrimId(void* target, uint32_t id);
TvrStatus TvrRDSetTextFont(void* target, void* font);
TvrStatus TvrRDSetTextHeight(void* target, double height);
TvrStatus TvrRDSetTextThickness(void* target, double thickness, int32_t space);
TvrStatus TvrRDSetTextRotAngle(void* target, double angle);
TvrStatus TvrRDSetTextSlantAngle(void* target, double angle);
TvrStatus TvrRDSetTextWidthFactor(void* target, double factor);
TvrStatus TvrRDSetTextMirrored(void* target, int16_t on);
TvrStatus TvrRDSetTextUnderlined(void* target, int16_t on);
TvrStatus TvrRDSetTextColor(void* target, uint32_t color);
TvrStatus TvrRDCreateText(void* target, const wchar16* text, const double* position);
TvrStatus itvrRDCreateText(void* target, const wchar16* text, int32_t buffer_bytes,
                           const double* position);
// A window only (else 1024): mode 2 exclusive-or drawing, any other normal
// drawing, through its driver window's draw-mode operation. 0.
TvrStatus TvrRDSetDrawMode(void* target, int32_t mode);
// Getters: a group's current values (not yet written ones included); a
// window's current space frame, its draw state begun (no end follows).
TvrStatus TvrRDGetPointSize(void* target, double* size, int32_t* space);
TvrStatus TvrRDGetLineWidth(void* target, double* width, int32_t* space);
TvrStatus TvrRDGetLinestyle(void* target, void** style, int32_t* space);
TvrStatus TvrRDGetTextFont(void* target, void** font);
TvrStatus TvrRDGetTextHeight(void* target, double* height);
TvrStatus TvrRDGetTextThickness(void* target, double* thickness, int32_t* space);
TvrStatus TvrRDGetTextRotAngle(void* target, double* angle);
TvrStatus TvrRDGetTextSlantAngle(void* target, double* angle);
TvrStatus TvrRDGetTextWidthFactor(void* target, double* factor);
TvrStatus TvrRDGetTextMirrored(void* target, int16_t* on);
TvrStatus TvrRDGetTextUnderlined(void* target, int16_t* on);
TvrStatus TvrRDGetTextColor(void* target, uint32_t* color);

// Colour byte of a component: clamped to 0..1 (NaN as 0), then
// trunc(value x 255 + 0.5).
uint32_t itvrPrimColorByte(double value);

// ---- Tri-strip records ----
// Writes a tri-strip record into the group (after bringing its attributes
// up to date), or, with a null group, a free-standing heap record given to
// *out (required then: 1001 without it). 1009 for counts that cannot be
// packed.
TvrStatus itvrPrimdataRecTriStripSetWithAtt(TvrPrimdataGroup* group, const TvrStripOptions* options,
                                            int32_t strips, const int32_t* counts,
                                            const TvrStripAttributes* attributes,
                                            TvrTriStripSet** out);
// The same, refusing (1009, nothing recorded) with strict the RD calls'
// faults: a strip of fewer than two vertices, found by the pass that counts
// the strips, and a position that is not finite, found by the pass that
// measures them.
TvrStatus itvrPrimdataRecTriStripSetChecked(TvrPrimdataGroup* group, const TvrStripOptions* options,
                                            int32_t strips, const int32_t* counts,
                                            const TvrStripAttributes* attributes, bool strict,
                                            TvrTriStripSet** out);
// Frees a free-standing tri-strip record with what it owns; null does nothing.
void itvrPrimTriStripSetFreeRecord(TvrTriStripSet** record);
// Records an attributed multi-polyline (flags 1 or 0x21).
TvrStatus itvrPrimdataRecMultiPolylineWithAtt(TvrPrimdataGroup* group, int32_t count,
                                              const int32_t* counts,
                                              const TvrStripAttributes* attributes);

// ---- Polygon tessellation ----
// Triangles of a simple polygon in the plane z = its first point's z
// (OUT: *triangles, a getmem block of 9 doubles per triangle, null for none;
// *count). A last point equal to the first is dropped.
TvrStatus itvrPolygonTessellate(const double* points, int32_t count, double** triangles,
                                int32_t* out_count);

// ---- Local boxes and spheres (double boxes: min x, y, z, max x, y, z) ----
void itvrPrimLineBox(const TvrPrimLine* record, double* box);
void itvrPrimMultiLineBox(const TvrPrimMultiLine* record, double* box);
void itvrPrimMultiPolylineBox(const TvrPrimMultiPolyline* record, double* box);
void itvrPrimMultiPolylineWithAttBox(TvrPrimMultiPolylineWithAtt* record, double* box);
void itvrPrimMultiPointBox(const TvrPrimMultiPoint* record, double* box);
void itvrPrimTriStripSetBox(TvrTriStripSet* record, double* box);
void itvrPrimEmptyDBox(double* box);
// Arc outline box and bounding radius (radius left alone for angles outside
// the quadrant ranges, which give the empty box).
void _itvrPrimArcPost(const double* orientation, const float* center, double radius, double a1,
                      double a2, double* box, double* bounding_radius);
void itvrPrimArcSphere(const TvrPrimArc* record, float* center, float* radius);
void itvrPrimEllipticArcSphere(const TvrPrimEllipticArc* record, float* center, float* radius);

// ---- Block operations ----
// Gives the variable-size record *record of the entry's block a new length
// (the block is copied into a new handle, the entry repointed, the old
// handle freed); *record is its new address. The caller relocates the block
// with mode 1. 1009 for a length that is not larger than 0 or a record
// outside the block, 1001 when no handle can be made.
TvrStatus itvrPrimdataInsertSpace(TvrMemMgr* mem, TvrLodEntry* entry, void** record,
                                  int32_t new_length);
