// Line styles: named dash patterns and the line-style manager.
//
// A line style holds up to 16 dash lengths, drawn and blank in turn from a
// drawn one, a head offset where a line starts inside the pattern, a tail
// offset where it ends, and a mask of adaptive dashes that stretch so that
// whole patterns fit a line. Its segment information (the lengths of head,
// middle and tail, split into fixed and adaptive sums) is recomputed after
// every change, so the dash expansion (tvr_dash.h) always finds it current.
//
// Five predefined styles are made at start-up from the screen's pixel size
// u (tvr_screen.h): solid, dot (u, 3u), control, phantom and dash; the
// solid one stays until shutdown (primitive data keeps it).
//
// Threads: the manager's list is locked (the background worker reads files
// holding line styles); a line style's fields are changed by one thread.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"

struct TvrLibraryContext;

enum { TVR_LINESTYLE_MAX_DASHES = 16, TVR_LINESTYLE_FIRST_ID = 11 };

struct TvrLinestyleSegInfo {
  double head_fixed, head_adaptive;
  double pattern_fixed, pattern_adaptive;
  double tail_fixed, tail_adaptive;
  double span_fixed, span_adaptive;
  double after_tail_fixed, after_tail_adaptive;
  double before_head_fixed, before_head_adaptive;
  double span_length;
  double shortest_dash;   // 999999999.9999999 when no dash is above 1e-9
  double pattern_length;
  int32_t head_index;
  int32_t tail_index;
  int32_t head_count;
  int32_t tail_count;
};

struct TvrLinestyle {
  TvrObjectHeader hdr;          // type 44
  wchar16 name[80];             // lower-case ASCII letters
  int32_t adaptive_mask;        // bit i: dash i adaptive; -1 all
  int32_t dash_count;           // 0..16
  double dash_list[TVR_LINESTYLE_MAX_DASHES];
  double dash_offset;           // head offset, >= 0
  double dash_end_offset;       // tail offset, >= 0
  int16_t linestyle_by_software;
  double default_length;
  TvrLinestyleSegInfo* seg_info;  // owned, never null after creation
  int32_t equiv_drovik_linestyle_physical_id;
};

extern const wchar16 kTvrSolidLinestyleName[];   // "__tvr_predefined_linestyle_solidfont__"
extern const wchar16 kTvrDotLinestyleName[];
extern const wchar16 kTvrCtrlLinestyleName[];
extern const wchar16 kTvrPhantomLinestyleName[];
extern const wchar16 kTvrDashLinestyleName[];

// ---- Public calls (1001 null / gate, 1005 wrong type) ----
// 1010 with the existing one in out when the name is taken; 1009 invalid
// name.
TvrStatus TvrLinestyleCreate(const wchar16* name, TvrLinestyle** out);
TvrStatus TvrLinestyleFind(const wchar16* name, TvrLinestyle** out);  // 1006, 1009, 1011
// 1001 for the solid style while the library runs (primitive data keeps it).
TvrStatus TvrLinestyleDelete(TvrLinestyle* style);
TvrStatus TvrLinestyleGetName(TvrLinestyle* style, wchar16* buffer);  // 80 units
// 1009 for a count outside 0..16 (nothing stored); lengths are stored as
// given (the dash expansion declines a pattern it cannot lay out).
TvrStatus TvrLinestyleSetDashes(TvrLinestyle* style, int32_t count, const double* lengths);
// The lengths in the calling thread's buffer (overwritten by its next
// call); null when the count is 0.
TvrStatus TvrLinestyleGetDashes(TvrLinestyle* style, int32_t* count, const double** lengths);
TvrStatus TvrLinestyleSetAdaptiveMask(TvrLinestyle* style, int32_t mask);
TvrStatus TvrLinestyleGetAdaptiveMask(TvrLinestyle* style, int32_t* out);
TvrStatus TvrLinestyleSetOffsets(TvrLinestyle* style, double head, double tail);  // 1009
TvrStatus TvrLinestyleGetOffsets(TvrLinestyle* style, double* head, double* tail);
TvrStatus TvrLinestyleSetEquivPhysicalId(TvrLinestyle* style, int32_t id);
TvrStatus TvrLinestyleGetEquivPhysicalId(TvrLinestyle* style, int32_t* out);

// ---- Internal calls ----
TvrStatus itvrLinestyleAlloc(const wchar16* name, TvrLinestyle** out);
TvrStatus itvrLinestyleComputeSegInfo(TvrLinestyle* style);
// 1 when the style needs no software layout (no head or tail offset, no
// adaptive dash): a driver may draw its pattern directly; else 0.
int itvrLinestyleIsDashed(const TvrLinestyle* style);
TvrLinestyle* itvrLinestyleSolid();
int32_t itvrLinestyleCount();

// ---- Life ----
TvrStatus itvrLinestyleMgrInit(TvrLibraryContext* context);
TvrStatus itvrLinestyleMgrTerminate(TvrLibraryContext* context);
void itvrLinestyleInitType(TvrSession* session);
// Start-up entry, type row and stored form; idempotent.
void itvrLinestyleRegister();
