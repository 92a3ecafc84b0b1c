// The symbol library: reusable pieces of drawing, each a segment whose id
// is the symbol id, recorded once under key 16.0 and drawn wherever a
// symbol-reference primitive names the id. One library (type 48) per
// library context, made at start-up; it hosts its segments in place of a
// GPU and keeps their primitive data in its own handle memory.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_memmgr.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrSymbolLib {
  TvrObjectHeader hdr;
  TvrMemMgr* mem;
  int32_t num_symbols;
  TvrSegment** symbols;  // expandable array, creation order, one use each
};

// 1009 for id -1 or a null function; 1006 for a null output. A failed
// recording deletes the symbol again and returns the recording's status.
TvrStatus TvrSymbolCreate(int32_t id, TvrSymbolRecordFn fn, void* user, TvrSegment** out);
TvrStatus TvrSymbolFind(int32_t id, TvrSegment** out);  // the first with the id; 1011
TvrStatus TvrSymbolDelete(TvrSegment* symbol);
TvrStatus TvrSymbolLibGetList(int32_t* count, TvrArray* array);
// 1007 for a used id while TVR_DBG_VERIFY_ALL is set.
TvrStatus itvrSymbolCreate(TvrLibraryContext* context, int32_t id, TvrSegment** out);
TvrStatus itvrSymbolLookup(TvrLibraryContext* context, int32_t id, TvrSegment** out);
TvrSymbolLib* itvrSymbolLib();
TvrStatus itvrSymbolLibInit(TvrLibraryContext* context);
TvrStatus itvrSymbolLibTerminate(TvrLibraryContext* context);
