// Cross-file helpers of the primitive kinds: the handlers that the type rows
// name (tvr_primtypes.cpp installs them) and the recording steps that the
// RD calls share. Not for use outside the primitive files.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"

struct TvrDumpRecord;

enum : int32_t {
  kTvrSpacePicture = 50,
  kTvrSpaceDocument = 60,
  kTvrSpaceWindow = 70,
};

// ---- Recording (tvr_primrec.cpp) ----
void itvrPrimGroupInitState(TvrPrimdataGroup* group);
// Forgets the session's cached line style and restarts the image counter;
// run by the type registration at every start.
void itvrPrimResetSessionState();
TvrStatus itvrPrimdataSync(TvrPrimdataGroup* group);
// Record handlers: (source record, group).
int itvrPrimRecId(void* record, void* group);
int itvrPrimRecClassMask(void* record, void* group);
int itvrPrimRecLine(void* record, void* group);
int itvrPrimRecMultispaceLine(void* record, void* group);
int itvrPrimRecMultiLine(void* record, void* group);
int itvrPrimRecMultiPolyline(void* record, void* group);
int itvrPrimRecMultiPoint(void* record, void* group);
int itvrPrimRecArc(void* record, void* group);
int itvrPrimRecEllipticArc(void* record, void* group);
int itvrPrimRecText(void* record, void* group);
int itvrPrimRecSymbolRef(void* record, void* group);
int itvrPrimRecImageref(void* record, void* group);
int itvrPrimRecTriStripSet(void* record, void* group);
int itvrPrimRecMultiPolylineWithAtt(void* record, void* group);
int itvrPrimRecAttribute(void* record, void* group);  // every attribute kind
// The image's tri-strip (into record->tristrip) and its textured surface
// property (into record->surfprop). Non-zero on failure.
TvrStatus itvrPrimImagerefMakeTristrip(TvrPrimImageref* record);
TvrStatus itvrPrimImagerefMakeTexture(TvrPrimImageref* record);

// ---- Walks, release and delete (tvr_primwalk.cpp) ----
int itvrPrimdataVisit(void* block, int32_t count, TvrVisitor** visitors);
int itvrPrimdataDump(void* block, TvrDumpRecord* record);
int itvrPrimArcRelease(void* record);
int itvrPrimEllipticArcRelease(void* record);
int itvrPrimTriStripSetRelease(void* record);
int itvrPrimImagerefRelease(void* record);
int itvrPrimArcDelete(void** record);
int itvrPrimEllipticArcDelete(void** record);
int itvrPrimMultiLineDelete(void** record);
int itvrPrimMultiPointDelete(void** record);
int itvrPrimTextDelete(void** record);
int itvrPrimMultiPolylineDelete(void** record);
int itvrPrimTriStripSetDelete(void** record);
int itvrPrimImagerefDelete(void** record);
int itvrPrimMultiPolylineWithAttDelete(void** record);

// ---- Outlines and relocation (tvr_primfix.cpp) ----
// The box of a text record comes from the fonts, a module above this one
// (itvrTextOutlineExtent); start-up installs it. Without it a text record
// adds nothing to an outline.
typedef bool (*TvrTextExtentFn)(const TvrOutlineContext* ctx, const wchar16* text,
                                const double* start, double* box);
void itvrPrimSetTextExtentHook(TvrTextExtentFn fn);
int itvrPrimLineOutline(void* record, TvrOutlineContext* acc);
int itvrPrimTextOutline(void* record, TvrOutlineContext* acc);
int itvrPrimMultiLineOutline(void* record, TvrOutlineContext* acc);
int itvrPrimMultiPolylineOutline(void* record, TvrOutlineContext* acc);
int itvrPrimMultiPolylineWithAttOutline(void* record, TvrOutlineContext* acc);
int itvrPrimMultiPointOutline(void* record, TvrOutlineContext* acc);
int itvrPrimTriStripSetOutline(void* record, TvrOutlineContext* acc);
int itvrPrimImagerefOutline(void* record, TvrOutlineContext* acc);
int itvrPrimArcOutline(void* record, TvrOutlineContext* acc);
int itvrPrimEllipticArcOutline(void* record, TvrOutlineContext* acc);
int itvrPrimLineWidthOutline(void* record, TvrOutlineContext* acc);
int itvrPrimPointSizeOutline(void* record, TvrOutlineContext* acc);
int itvrPrimLinestyleOutline(void* record, TvrOutlineContext* acc);
int itvrPrimTextThicknessOutline(void* record, TvrOutlineContext* acc);
int itvrPrimTextAttributeOutline(void* record, TvrOutlineContext* acc);  // 59, 60, 62-64, 99, 105
int itvrPrimMsspecOutline(void* record, TvrOutlineContext* acc);
int itvrPrimSymbolRefOutline(void* record, TvrOutlineContext* acc);
int itvrPrimMultiLineRelocate(void* record, int16_t mode);
int itvrPrimMultiPolylineRelocate(void* record, int16_t mode);
int itvrPrimMultiPolylineWithAttRelocate(void* record, int16_t mode);
int itvrPrimMultiPointRelocate(void* record, int16_t mode);
int itvrPrimTextRelocate(void* record, int16_t mode);
int itvrPrimArcRelocate(void* record, int16_t mode);
int itvrPrimEllipticArcRelocate(void* record, int16_t mode);
int itvrPrimTriStripSetRelocate(void* record, int16_t mode);
int itvrPrimImagerefRelocate(void* record, int16_t mode);
