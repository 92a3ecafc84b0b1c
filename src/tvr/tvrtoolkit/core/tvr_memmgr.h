// Handle memory: many small variable-size blocks inside a few large pages,
// reached through stable handles.
//
// A GPU or the symbol library owns a manager; the primitive data of its
// segments lives in it. Records are allocated, grown, shrunk and freed
// through their handle (TvrMemBlock*); when a block has to move the handle
// stays the same and the owner's relocation callback is told the new data
// address. Sizes are multiples of 8 bytes. Each block sits in its page
// behind an 8-byte in-page header whose first word points back to the
// handle; the blocks tile the page without gaps, so a page's block sizes
// plus 8 each add up to its size. Free blocks (holes) are merged with
// their free neighbours; compaction gives a trailing hole back.
//
// No lock: a manager is used by the thread that owns its GPU or symbol
// library. The process-wide byte total (itvrHandleMemoryTotal) is atomic.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrMemMgr;
struct TvrMemPage;

// The handle of a block.
struct TvrMemBlock {
  char* position;      // the in-page header; user data starts 8 bytes on
  TvrMemPage* page;
  int32_t size;        // bytes of user data, a multiple of 8
  int32_t busy;        // 1 in use, 0 a hole
  int32_t prev_size;   // size of the block before it in the page; 0 first
  // A hole's index in its page's list, or above it (entries only move down
  // the list: a removal shifts the rest), so a lookup scans down from here;
  // 0xFFFF past that range: from the end.
  uint16_t hole_at;
  // 0 when the block before is busy or there is none; 1 when it may be a
  // hole (set whenever it becomes one), so a free looks at it only then.
  uint16_t prev_free;
};

struct TvrMemPage {
  char* memory;        // getmem block of size bytes
  TvrMemBlock** holes; // expandable array of the page's free blocks
  int32_t hole_count;
  int32_t size;
  int32_t index;       // in the manager's page array
};

// Called with the new user data pointer of a busy block that moved.
typedef void (*TvrMemRelocFn)(TvrMemMgr* mgr, void* new_data, int32_t unused);

struct TvrMemMgr {
  TvrMemPage** pages;  // expandable array, in creation order
  TvrMemRelocFn relocate;
  int32_t page_count;
  // Block headers come from chunks of the manager (a free list through
  // their page word), so a block costs no allocation of its own.
  void** header_chunks;      // expandable array of getmem chunks
  TvrMemBlock* free_headers;
  int64_t live_headers;      // handed out, not yet back on the free list
  // Per page, in page order: no hole of the page is larger, so the search
  // skips pages below the request without reading their records.
  int32_t* max_holes;
  int32_t max_holes_room;
  // Bytes not yet added to the process-wide total: each call adds its net
  // change once at its end (a move's split and merge often cancel).
  int64_t pending_total;
};

enum {
  TVR_MEM_PAGE_SIZE = 65536,
  TVR_MEM_BLOCK_HEADER = 8,
  TVR_MEM_HUGE_BLOCK = 0xA00000,
  // The cap on one block whose size comes from input: a large part's
  // strips fill hundreds of megabytes, far past the huge-block warning.
  TVR_MEM_LARGEST_BLOCK = 0x40000000,
};

// Frees the freed pages the managers keep for the next one; the library's
// stop calls it.
void itvrMemPagesRelease();
// 1001 when *mgr already holds a manager.
TvrStatus itvrMemMgrCreate(TvrMemMgr** mgr, TvrMemRelocFn relocate);
TvrStatus itvrMemMgrDestroy(TvrMemMgr** mgr);
// size: rounded up to a multiple of 8 (reported when it was not); page_size
// -1 for the default. 1009 for a negative size (nothing handed out), 1001
// when no page can hold the block.
TvrStatus MemMgrAllocateHandle(TvrMemMgr* mgr, int32_t size, int32_t page_size, int16_t clear,
                               TvrMemBlock** out);
TvrStatus MemMgrFreeHandle(TvrMemMgr* mgr, TvrMemBlock** handle);
// 1001 for a negative size; 0 frees; a null handle allocates.
TvrStatus MemMgrResizeHandle(TvrMemMgr* mgr, TvrMemBlock** handle, int32_t size, int16_t clear);
TvrStatus itvrMemMgrResize(TvrMemMgr* mgr, TvrMemBlock** handle, int32_t size);
// Resizes and hands out where the old user data ended (the first added byte).
TvrStatus itvrMemMgrResizeData(TvrMemMgr* mgr, TvrMemBlock** handle, int32_t size, int16_t clear,
                               void** old_end);
// The same on a user data pointer, which is updated.
TvrStatus itvrMemMgrResizeDataPtr(TvrMemMgr* mgr, void** data, int32_t size);
TvrStatus itvrMemMgrGrowDataPtr(TvrMemMgr* mgr, void** data, int32_t size, int16_t clear,
                                void** old_end);
TvrStatus itvrMemMgrGetData(const TvrMemBlock* handle, void** out);
void* itvrMemMgrData(const TvrMemBlock* handle);  // null for null
TvrMemBlock* itvrMemMgrHandleOf(void* data);      // the handle behind user data
TvrStatus itvrMemMgrFreeData(TvrMemMgr* mgr, void** data);
int64_t itvrMemMgrGetTotalSize(const TvrMemMgr* mgr);
TvrStatus itvrMemMgrCompact(TvrMemMgr* mgr);
TvrStatus itvrMemMgrDump(const TvrMemMgr* mgr);
// Reports each broken invariant as a serious error; returns 0.
TvrStatus itvrCheckMemSegments(const TvrMemMgr* mgr);
// The number of broken invariants (what itvrCheckMemSegments reports).
int itvrMemMgrViolations(const TvrMemMgr* mgr);
// DEBUG_MEM_ALLOCATOR, read once (0-5); tests may set it.
int itvrMemMgrDebugLevel();
void itvrMemMgrSetDebugLevel(int level);
