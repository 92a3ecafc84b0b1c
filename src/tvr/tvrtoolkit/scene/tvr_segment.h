// Segments: the smallest unit shown, hidden, coloured, placed or picked.
//
// A segment (type 7) belongs to a GPU or to the symbol library (type 48);
// its primitive data lives in the host's handle memory as one block per
// level-of-detail entry. Entries stand in descending order of key; keys
// closer than 0.04999 name the same entry (16.0 is the key of ordinary
// recordings). An entry's state: 0 complete, 1 listed without data yet, 2
// recorded by the background worker and not merged, 3 being recorded.
//
// Recording opens a primitive-data group (tvr_primdata.h) on the entry,
// lets a client function fill it and finishes it: the block goes into the
// entry and the segment's and GPU's outlines grow. A group that continues
// an entry's block and is discarded cuts the block back to the length it
// had, so the entry keeps its previous data.
#pragma once

#include <cstdint>

#include "numerics/bbox.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/core/tvr_memmgr.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"

struct TvrGPU;

struct TvrLodEntry {
  TvrMemBlock* block;   // null: no data
  float key;
  uint8_t state;
};

struct TvrSegment {
  TvrHostedHeader hh;   // host: GPU or symbol library
  TvrBBox outline;
  TvrM4x3* p_xform;
  void* p_surfprops[2];
  void* p_colorref;
  TvrLodEntry* lod_datas;  // expandable array
  uint16_t num_primdatas;
  uint16_t render_attribs;
};

constexpr double kTvrLodTolerance = 0.04999;

// (group, segment id, key low half, key high half, user data) for GPU hosts.
typedef int (*TvrSegmentRecordFn)(TvrPrimdataGroup* group, int32_t id, uint32_t key_low,
                                  uint32_t key_high, void* user);
// (group, segment id, user data) for symbol-library hosts.
typedef int (*TvrSymbolRecordFn)(TvrPrimdataGroup* group, int32_t id, void* user);

// ---- Life ----
TvrStatus itvrSegmentCreate(int32_t id, void* host, TvrSegment** out);
TvrStatus TvrSegmentDelete(TvrSegment* segment);
TvrStatus itvrSegmentDelete(TvrSegment* segment, int16_t recompute, int16_t unlink);
TvrStatus TvrSegmentDeleteArray(int32_t count, TvrSegment** segments);
TvrStatus TvrSegmentCopy(TvrSegment* source, TvrSegment** out, int32_t id, int32_t appdata_mode,
                         TvrGPU* target);

// ---- Primitive data ----
TvrStatus TvrSegmentRecordPrimdata(TvrSegment* segment, double key, TvrSegmentRecordFn fn,
                                   void* user);
TvrStatus TvrSegmentAppendPrimdata(TvrSegment* segment, double key, TvrSegmentRecordFn fn,
                                   void* user);
TvrStatus TvrSegmentGetPrimdata(TvrSegment* segment, double key, TvrPrimdataGroup** out);
TvrStatus TvrSegmentContinuePrimdata(TvrSegment* segment, double key, TvrPrimdataGroup** out);
TvrStatus TvrPrimdataGroupUpdate(TvrPrimdataGroup* group, int16_t discard);
TvrStatus TvrSegmentDeletePrimdata(TvrSegment* segment, double key);
// The entry's block (no visitor object yet): 1011 when absent.
TvrStatus TvrSegmentGetLods(TvrSegment* segment, int32_t* count, double** keys);
TvrStatus itvrSegmentRecordPrimdata(TvrSegment* segment, double key, TvrSegmentRecordFn fn,
                                    TvrSymbolRecordFn symbol_fn, void* user, uint8_t state);
TvrStatus itvrSegmentAppendPrimdata(TvrSegment* segment, double key, TvrSegmentRecordFn fn,
                                    TvrSymbolRecordFn symbol_fn, void* user, uint8_t state);
TvrStatus itvrSegmentOpenPrimdata(TvrSegment* segment, double key, int32_t mode, uint8_t state,
                                  TvrPrimdataGroup** out, int16_t append);
TvrStatus itvrSegmentFinishPrimdata(TvrPrimdataGroup* group, int16_t discard);
// 1011 when absent; *index the entry or the insertion index.
TvrStatus itvrSegmentFindLod(const TvrSegment* segment, double key, int32_t* index);
TvrStatus itvrSegmentDeleteLodAt(TvrSegment* segment, int32_t index, int16_t recompute);
TvrStatus itvrSegmentGetPrimdataByKey(TvrSegment* segment, double key, void** out);
TvrLodEntry* itvrSegmentFindPrimdataEntry(TvrSegment* segment, const void* data);
TvrStatus itvrSegmentGetHandleMemory(TvrSegment* segment, TvrMemMgr** out);
TvrStatus itvrSegmentUpdateOutline(TvrSegment* segment, void* data);
TvrStatus itvrSegmentComputeOutline(TvrSegment* segment, int32_t space);
TvrStatus itvrSegmentSetPrimdataFlag(TvrSegment* segment, double key, uint8_t state);

// ---- Attributes ----
TvrStatus itvrSegmentSetSurfprop(TvrSegment* segment, int16_t side, void* surfprop);
TvrStatus TvrSegmentGetSurfprop(TvrSegment* segment, int16_t side, void** out);
TvrStatus TvrSegmentSetColorref(TvrSegment* segment, void* colorref);
TvrStatus TvrSegmentGetColorref(TvrSegment* segment, void** out);
TvrStatus TvrSegmentSetRenderAttrib(TvrSegment* segment, int32_t bit, int16_t on);
TvrStatus TvrSegmentGetRenderAttrib(TvrSegment* segment, int32_t bit, int16_t* out);
TvrStatus TvrSegmentSetTransform(TvrSegment* segment, const double* placement);
TvrStatus TvrSegmentGetTransform(TvrSegment* segment, double* out);
TvrStatus TvrSegmentAddToOutline(TvrSegment* segment, const double* box);
TvrStatus TvrSegmentGetOutline(TvrSegment* segment, double* out);

// Host data: the GPU or the symbol library and its handle memory (outputs
// optional). 1001 for another host (reported).
TvrStatus itvrSegmentGetHostData(const TvrSegment* segment, TvrGPU** gpu, void** symbol_lib,
                                 TvrMemMgr** mem);

void itvrSegmentDump(const TvrSegment* segment, const char* prefix, int32_t depth);
void itvrSegmentRegisterType(TvrSession* session);
