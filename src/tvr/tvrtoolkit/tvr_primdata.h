// Primitive-data blocks and the primitive-data group that records them.
//
// A segment keeps its geometry per level-of-detail key as one block in its
// host's handle memory (tvr_memmgr.h): an 8-byte header (kind 29 and a word
// of bits and record count) followed by the records, each a multiple of 8
// bytes and starting with its kind. A record's length is its kind's
// instance_size in the type table, or, for a row of size 0, the record's
// own second word. Records may hold absolute pointers into their own
// trailing data, so every move of the block runs the relocation walk.
//
// A group (type 30) is the short-lived writer of one block: the segment
// opens it (tvr_segment.h), recorders append records through
// itvrPrimdataAppend, the segment takes the block over and ends the group
// with itvrPrimdataFlushPending and itvrPrimdataGroupFree. The primitive
// kinds (their rows, record handlers, batching of lines and points, and
// attribute state) fill the rows of the type table and extend the group's
// pending state; the walks here work on any kind through its row.
//
// Walks are bounded by the block's handle size: a record whose length is
// 0, not a multiple of 8 or past the block's end ends the walk with 1009
// (a damaged block is never read beyond its handle).
#pragma once

#include <cstdint>

#include "numerics/bbox.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/tvr_memmgr.h"
#include "tvr/tvrtoolkit/tvr_object.h"

struct TvrPrimdataHeader {
  int32_t obj_type;   // TVR_T_PRIMDATA
  uint32_t bits;      // bit 0 has_ptrs, 1 has_delete, 2 has_shade; 3-31 count
};
static_assert(sizeof(TvrPrimdataHeader) == 8, "the block header is two 32-bit words");

enum : uint32_t {
  TVR_PRIMDATA_HAS_PTRS = 1u,
  TVR_PRIMDATA_HAS_DELETE = 2u,
  TVR_PRIMDATA_HAS_SHADE = 4u,
  TVR_PRIMDATA_COUNT_SHIFT = 3u,
};
inline uint32_t tvrPrimdataCount(const TvrPrimdataHeader* h) {
  return h->bits >> TVR_PRIMDATA_COUNT_SHIFT;
}

// Every record begins with these two words; fixed-size kinds may use the
// second word for their own data.
struct TvrPrimRecordHead {
  int32_t obj_type;
  int32_t size;
};

struct TvrPrimdataGroup {
  TvrObjectHeader hdr;        // type 30
  void* host;                 // the segment's GPU or symbol library
  void* segment;
  double key;                 // level of detail being recorded
  TvrMemMgr* mem;             // the host's handle memory
  TvrMemBlock* block;         // the block being written
  int32_t used;               // bytes of the block in use; starts at 8
  uint8_t state;              // the entry state the finish gives the entry
  int32_t mode;               // 1: opened by a recording call
  int16_t continued;          // 1: the block is the entry's existing one
  int32_t continued_from;     //    and its size when the group took it
  uint32_t continued_bits;    //    and its header word then
  int32_t current_id;         // current primitive id; -1 at creation
};

// ---- The group ----
// Fills the group and allocates a fresh block (header only, count 0).
// 1001 when the object or the block cannot be made (nothing left behind).
TvrStatus itvrPrimdataGroupCreate(void* host, void* segment, double key, TvrMemMgr* mem,
                                  TvrPrimdataGroup** out);
// Frees the group object; the block is not touched. 0; null does nothing.
TvrStatus itvrPrimdataGroupFree(TvrPrimdataGroup** group);
// Ends a recording: writes what the group still holds pending. 0.
TvrStatus itvrPrimdataFlushPending(TvrPrimdataGroup* group);
inline TvrStatus itvrPrimdataRelease(TvrPrimdataGroup* group) {
  return itvrPrimdataFlushPending(group);
}
// Makes the group continue an existing block at its current length.
TvrStatus itvrPrimdataGroupContinue(TvrPrimdataGroup* group, TvrMemBlock* block);
// Appends a record of a kind: length 0 takes the kind's instance size,
// others are rounded up to 8. The block may move (the relocation walk runs
// first); *out is the new record, its kind written, the rest to be filled.
// 1009 for a kind outside the table or a length of 0 for a variable kind,
// 1001 when the block cannot grow.
TvrStatus itvrPrimdataAppend(TvrPrimdataGroup* group, int32_t kind, int32_t length, void** out);

// ---- Walks over any block ----
// Release handlers (when has_delete), then the handle is freed and nulled.
// A null pointer or handle does nothing. 0.
TvrStatus itvrPrimdataFreeHandles(TvrMemMgr* mem, TvrMemBlock** handle);
// The handle memory's relocation callback (mode 0) and the copy fix-up
// (mode 1): when has_ptrs, each record's relocate handler until one fails.
TvrStatus itvrPrimdataRelocateBlock(void* block, int16_t mode);
void itvrPrimdataRelocate(TvrMemMgr* mem, void* new_data, int32_t mode);
// Walks the records: fn(record, client) for each until non-zero (returned).
typedef int (*TvrPrimRecordFn)(void* record, void* client);
TvrStatus itvrPrimdataForEach(void* block, TvrPrimRecordFn fn, void* client);
// A fresh 8-byte block header.
void itvrPrimdataInitHeader(void* block);

// ---- Outlines ----
struct TvrOutlineContext {
  TvrBBox* box;               // the caller's box, emptied first
  uint16_t limit_flag;
  int32_t space;
  uint16_t has_point_size;
  uint16_t has_line_width;
  uint16_t ms_active;
  uint16_t ms_in_space;
  TvrM4x3 ms_matrix;
  void* text_font;
  double text_height;         // 1.0
  double text_thickness;      // 0.0
  int32_t thickness_space;    // 70
  double rotation;
  double slant;
  double width_factor;        // 1.0
  uint16_t mirrored;
  uint16_t underlined;
};
enum { TVR_SPACE_NULL = 999, TVR_SPACE_WINDOW = 70 };
// 1001 for limit flag 0 with space 999; else the box is emptied and every
// record's outline handler grows it. The first handler error is returned.
TvrStatus itvrPrimComputeOutline(void* block, uint16_t limit_flag, int32_t space, TvrBBox* box);

// Type rows 29 and 30.
void itvrPrimdataRegisterTypes(TvrSession* session);
