// The primitive visitor: a cursor over the records of one primitive-data
// block of a segment, in stored order, and the accessors that read and edit
// records in place.
//
// Setters mark the visitor changed; deleting a changed visitor recomputes
// the segment's outline for the block. Growing a record (a longer text)
// moves the block: the visitor then points into the new block, and record
// pointers taken before are stale (take the current record again).
// Arrays handed out by the getters are getmem blocks owned by the caller.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"

struct TvrSegment;
struct TvrImage;

struct TvrPrimVisitor {
  TvrObjectHeader hdr;   // type 72
  TvrSegment* segment;
  void* block;           // header word and records
  int16_t changed;
  int32_t index;         // position of the current record
  void* current;         // null when the block is empty
  int32_t step;          // bytes to the next record
  int32_t currentId;     // id of the last identifier record at or before current; -1
};

// Row 72 (installed by the scene graph's start-up).
void itvrPrimVisitorRegisterType(TvrSession* session);

// ---- The visitor ----
TvrStatus itvrPrimVisitorCreate(TvrLibraryContext* context, TvrSegment* segment, void* block,
                                TvrPrimVisitor** out);
TvrStatus TvrPrimVisitorFirst(TvrPrimVisitor* visitor, void** record, int32_t* id);
TvrStatus TvrPrimVisitorNext(TvrPrimVisitor* visitor, void** record, int32_t* id);
TvrStatus TvrPrimVisitorNextWithId(TvrPrimVisitor* visitor, int32_t id, void** record);
TvrStatus TvrPrimVisitorDelete(TvrPrimVisitor* visitor);
TvrStatus itvrPrimVisitorDelete(TvrPrimVisitor* visitor);
TvrStatus itvrPrimVisitorEnlargeCurrent(TvrPrimVisitor* visitor, void** record, int32_t size);
TvrStatus TvrPrimVisitorSetChanged(void* unused, TvrPrimVisitor* visitor);

// ---- Accessors ----
// Each checks the record's kind (1005); required outputs give 1006.
TvrStatus TvrPrimTriStripGetSolid(void* record, int16_t* surface_of_solid, int32_t* solid_id);
TvrStatus TvrPrimGetStripCount(void* record, int32_t* strips, int32_t* triangles);
TvrStatus TvrPrimGetStrips(void* record, int32_t* strips, int32_t** counts,
                           TvrPrimAttrArray** attributes);
// One (u, v) array of doubles per strip, and the pointer array holding them.
TvrStatus TvrPrimTriStripGetUVs(void* record, double*** uvs);
TvrStatus TvrPrimLineGetPoints(void* record, double* p1, double* p2);
TvrStatus TvrPrimLineSetPoints(void* record, TvrPrimVisitor* visitor, const double* p1,
                               const double* p2);
TvrStatus TvrPrimMultispacelineGetPoints(void* record, double* p1, double* p2);
TvrStatus TvrPrimMultispacelineSetPoints(void* record, TvrPrimVisitor* visitor, const double* p1,
                                         const double* p2);
// placement: 16 doubles, row-major, row vectors.
TvrStatus itvrPrimGetArcGeometry(void* record, double* radius, double* angle1, double* angle2,
                                 double* placement);
TvrStatus TvrPrimMultiLineGetLines(void* record, int32_t* count, double** points, double* center,
                                   double* radius);
TvrStatus TvrPrimMultiPolylineGetPolylines(void* record, int32_t* count, int32_t** counts,
                                           double** points, double* center, double* radius);
TvrStatus TvrPrimMultiPolylineWithAttGet(void* record, int32_t* count, int32_t** counts,
                                         TvrPrimAttrArray** attributes, double* center,
                                         double* radius);
// The same arrays without the sphere, and the polyline count alone.
TvrStatus TvrPrimGetPolylines(void* record, int32_t* count, int32_t** counts,
                              TvrPrimAttrArray** attributes);
TvrStatus TvrPrimGetPolylineCount(void* record, int32_t* count);
TvrStatus TvrPrimMultiPointGetPoints(void* record, int32_t* count, double** points);

TvrStatus TvrPrimEcolorGetRGBA(void* record, double* r, double* g, double* b, double* a);
TvrStatus TvrPrimEcolorSetRGB(void* record, TvrPrimVisitor* visitor, double r, double g, double b);
TvrStatus TvrPrimEcolorSetWord(void* record, TvrPrimVisitor* visitor, uint32_t word);
TvrStatus TvrPrimTextColorGetRGBA(void* record, double* r, double* g, double* b, double* a);
TvrStatus TvrPrimTextColorSetRGB(void* record, TvrPrimVisitor* visitor, double r, double g,
                                 double b);
TvrStatus TvrPrimTextColorSetWord(void* record, TvrPrimVisitor* visitor, uint32_t word);

TvrStatus TvrPrimSurfpropGet(void* record, void** surfprop, int32_t* side);
TvrStatus TvrPrimSurfpropSet(void* record, TvrPrimVisitor* visitor, void* surfprop, int32_t side);
TvrStatus TvrPrimPointSizeGet(void* record, double* diameter, int32_t* space);
TvrStatus TvrPrimPointSizeSet(void* record, TvrPrimVisitor* visitor, double diameter,
                              int32_t space);
TvrStatus TvrPrimLineWidthGet(void* record, double* width, int32_t* space);
TvrStatus TvrPrimLineWidthSet(void* record, TvrPrimVisitor* visitor, double width, int32_t space);
TvrStatus TvrPrimLinestyleGet(void* record, void** style, int32_t* space);
TvrStatus TvrPrimLinestyleSet(void* record, TvrPrimVisitor* visitor, void* style, int32_t space);

// text: a new copy (wstr_new_copy).
TvrStatus TvrPrimTextGet(void* record, wchar16** text, double* start_point);
// bytes: the text's buffer size with its terminator, or 0 for exactly the
// text; below 2 x length + 2: 1009. A longer text grows the record.
TvrStatus TvrPrimTextSet(void* record, TvrPrimVisitor* visitor, const wchar16* text,
                         int32_t bytes, const double* start_point);
TvrStatus TvrPrimTextFontGet(void* record, void** font);
TvrStatus TvrPrimTextFontSet(void* record, TvrPrimVisitor* visitor, void* font);
TvrStatus TvrPrimTextHeightGet(void* record, double* height);
TvrStatus TvrPrimTextHeightSet(void* record, TvrPrimVisitor* visitor, double height);
TvrStatus TvrPrimTextThicknessGet(void* record, double* thickness, int32_t* space);
TvrStatus TvrPrimTextThicknessSet(void* record, TvrPrimVisitor* visitor, double thickness,
                                  int32_t space);
TvrStatus TvrPrimTextRotangleGet(void* record, double* angle);
TvrStatus TvrPrimTextRotangleSet(void* record, TvrPrimVisitor* visitor, double angle);
TvrStatus TvrPrimTextSlantangleGet(void* record, double* angle);
TvrStatus TvrPrimTextSlantangleSet(void* record, TvrPrimVisitor* visitor, double angle);
TvrStatus TvrPrimTextWidthfactorGet(void* record, double* factor);
TvrStatus TvrPrimTextWidthfactorSet(void* record, TvrPrimVisitor* visitor, double factor);
TvrStatus TvrPrimTextMirroredGet(void* record, int16_t* on);
TvrStatus TvrPrimTextMirroredSet(void* record, TvrPrimVisitor* visitor, int16_t on);
TvrStatus TvrPrimTextUnderlinedGet(void* record, int16_t* on);
TvrStatus TvrPrimTextUnderlinedSet(void* record, TvrPrimVisitor* visitor, int16_t on);

// placement: 12 doubles (application matrix).
TvrStatus TvrPrimMSSpecGet(void* record, int16_t* displace, int16_t* rotate, int16_t* scale,
                           int32_t* space, double* placement);
TvrStatus TvrPrimMSSpecSet(void* record, TvrPrimVisitor* visitor, int16_t displace,
                           int16_t rotate, int16_t scale, int32_t space, const double* placement);
TvrStatus TvrPrimClassMaskGet(void* record, uint32_t* mask);
TvrStatus TvrPrimClassMaskSet(void* record, uint32_t mask);
// image: the caller's image to copy into, or null for a new one.
TvrStatus TvrPrimImagerefGet(void* record, TvrImage** image, int32_t* sub_rectangle,
                             double* origin);

// Kinds that are never stored: internal error, 1001.
TvrStatus TvrPrimColorGetData(void* record, void* data);
TvrStatus TvrPrimColorSetData(void* record, void* data);
TvrStatus TvrPrimColorrefGetData(void* record, void* data);
TvrStatus TvrPrimColorrefSetData(void* record, void* data);
