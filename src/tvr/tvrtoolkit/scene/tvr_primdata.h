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
// opens it (tvr_segment.h), RD calls (tvr_prim.h) hand their primitives to
// the kinds' record handlers (tvr_primrec.cpp), which keep the group's
// attribute state and pending batches of lines, polylines and points and
// append records through itvrPrimdataAppend; the segment takes the block
// over and ends the group with itvrPrimdataFlushPending and
// itvrPrimdataGroupFree. The walks here work on any kind through its row.
// A group belongs to the thread that records it.
//
// Walks are bounded by the block's handle size: a record whose length is
// 0, not a multiple of 8 or past the block's end ends the walk with 1009
// (a damaged block is never read beyond its handle).
#pragma once

#include <cstdint>

#include "numerics/bbox.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/core/tvr_memmgr.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"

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

// The attribute state of a recording: what RD calls set (current) and what
// the block's attribute records say (written). An attribute record is
// appended only when a primitive is about to be written under a changed
// value.
struct TvrPrimAttrState {
  uint32_t color;              // colour word; 0xffffffff: none
  void* surfprop[2];           // side 0 and side 1
  void* linestyle;
  int32_t linestyle_space;
  float line_width;
  int32_t line_width_space;
  float point_size;
  int32_t point_size_space;
  TvrPlacementDesc msspec;
  void* font;
  double text_height;
  double thickness;
  int32_t thickness_space;
  double rot_angle;
  double slant_angle;
  double width_factor;
  int16_t mirrored;
  int16_t underlined;
  uint32_t text_color;
};

// Geometry gathered into batched records.
enum {
  TVR_PENDING_PAIRS = 100,
  TVR_PENDING_VERTICES = 200,
  TVR_PENDING_POINTS = 200,
};
struct TvrPrimPending {
  int16_t n_pairs;
  float pairs[TVR_PENDING_PAIRS][6];
  int16_t poly_current;        // vertices of the polyline being built
  int16_t poly_finished;       // finished polylines pending
  int16_t poly_total;          // vertices pending
  uint32_t poly_counts[TVR_PENDING_VERTICES + 1];
  float poly_vertices[TVR_PENDING_VERTICES][3];
  int16_t n_points;
  float points[TVR_PENDING_POINTS][3];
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
  TvrPrimAttrState current;
  TvrPrimAttrState written;
  TvrPrimPending pending;
};

// ---- The group ----
// Fills the group and allocates a fresh block (header only, count 0).
// 1001 when the object or the block cannot be made (nothing left behind).
TvrStatus itvrPrimdataGroupCreate(void* host, void* segment, double key, TvrMemMgr* mem,
                                  TvrPrimdataGroup** out);
// Frees the group object; the block is not touched. 0; null does nothing.
TvrStatus itvrPrimdataGroupFree(TvrPrimdataGroup** group);
// Ends a recording: writes the pending geometry, then the attribute records
// still due (not the text attributes). 0, or the first append failure.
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
// The accumulator of one outline walk, handed to every outline handler.
struct TvrOutlineContext {
  TvrBBox* box;               // the caller's box, emptied first
  uint16_t noGpu;             // 1: only document and window spaces bound
  int32_t space;              // the GPU's space (999 with noGpu)
  uint16_t hasPointSize;
  uint16_t hasWidth;
  uint16_t hasPlacement;      // placement applies to what follows
  uint16_t placementUnbounded;  // an MS spec above space: nothing bounds
  TvrM4x3 placement;
  void* font;
  double height;              // 1.0
  double thickness;           // 0.0
  int32_t thicknessSpace;     // 70
  double rotAngle;
  double slantAngle;
  double widthFactor;         // 1.0
  uint16_t mirrored;
  uint16_t underlined;
};
enum { TVR_SPACE_NULL = 999, TVR_SPACE_WINDOW = 70 };
// 1001 for limit flag 0 with space 999; else the box is emptied and every
// record's outline handler grows it. The first handler error is returned.
TvrStatus itvrPrimComputeOutline(void* block, uint16_t limit_flag, int32_t space, TvrBBox* box);

// Type rows 29 and 30 (the kinds' rows: itvrPrimRegisterTypes below).
void itvrPrimdataRegisterTypes(TvrSession* session);

// The type rows of the primitive kinds (29, 30 and the kinds themselves):
// sizes, names, flags and this layer's handlers, then the handlers of the
// layers above through their installers (the scene layer's registration
// names it for its type rows).
void itvrPrimRegisterTypes(TvrSession* session);
// The layers above fill the kinds' display, dump and visit slots of the
// type rows; each installs its part here from its own start-up row, and the
// kinds' registration runs them in this order after its own rows. An empty
// slot leaves those handlers empty.
enum TvrPrimKindInstaller {
  TVR_PRIM_INSTALL_DUMP,          // dump and save handlers (the text layer)
  TVR_PRIM_INSTALL_DISPLAY,       // display handlers (the draw layer)
  TVR_PRIM_INSTALL_TEXT_DISPLAY,  // the text kinds' display handlers (the text layer)
  TVR_PRIM_INSTALL_VISIT,         // visit-display handlers (the frames layer)
  TVR_PRIM_INSTALL_COUNT
};
void itvrPrimSetKindInstaller(TvrPrimKindInstaller slot, void (*install)());
