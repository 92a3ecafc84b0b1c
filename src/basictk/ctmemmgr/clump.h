// Clumps, memory areas, pools and block carving: allocators on top of the
// chain blocks of the core memory manager.
//
// Clumps: fixed-size objects of one size class cut from large getmem blocks.
// getmem asks the clump rows first, so a registered size is served from
// clumps without the caller knowing; rlsmem and relocmem recognise clump
// objects by the kind mark in front of them.
// Memory areas: numbered bump arenas released as a whole.
// Pools: bump allocators owned by one caller (one per thread on demand).
// Block carving: consecutive pieces cut from a caller's list of blocks.
#pragma once

#include <cstdint>

enum {
  CLUMP_MAX_ROWS = 500,
  CLUMP_DEFAULT_SIZE = 65536,
  CLUMP_KIND_STD = -7,
  CLUMP_KIND_USER = -8,
  CLUMP_KIND_RELEASED = -9,
  CLUMP_MARK_FREE = 12349,
  CLUMP_MARK_USED = 12345,
  CLUMP_MARK_ARRAY = 12347,
  CLUMP_AUTO_MAX = 2048,
};

// ---- Clumps ----
int clump_row_for_size(int size);            // row or -1
void* clump_alloc(int row, int array_mark);  // null for an unusable row
void* clump_getmem(int row);
int clump_register_std(const char* name, int size);  // shared standard row, -1 when full
int clump_register(const char* name, int size);      // user row, -1 when full
int clump_release_row(int row);  // 1, 0 for a row that is neither std nor user
int clump_unregister(int row);
int rlsmem_clump(void* p);  // 1 released, 0 not a live clump object
void* relocmem_clump(void* p, int size);  // null when p is not a clump object
void clump_set_auto(int on);
int clump_auto();  // automatic rows on
int clump_report();  // prints the row table; answers the rows printed

// Row facts (for reports and tests); -1 / null for a row not in use.
int clump_row_count();
int clump_row_kind(int row);
int clump_row_object_size(int row);
int clump_row_objects_per_clump(int row);
int clump_row_clump_count(int row);
int clump_row_objects_in_use(int row);
const char* clump_row_name(int row);
int clump_size();  // bytes of one clump

// Helpers of the memory debugging aids.
int clump_is_object(const void* p);    // mark in use (12345 or 12347)
int clump_row_of(const void* p);       // -1 when not a clump object
int clump_object_size(const void* p);  // its row's object size, -1 otherwise
// size, overhead (rounded size - size + prefix), loop index, array mark; 1 / 0.
int clump_object_info(const void* p, int* size, int* overhead, int* loop_index,
                      int* array_mark);
// Stores a memory-loop index (-1 none) in a clump object's prefix; 1, or 0
// when p is not a clump object in use.
int clump_object_set_loop_index(void* p, int index);
int clump_is_clump_block(const void* block);
// Checks every row and clump; reports damage with dbg_err_crash. Answers the
// number of problems; useful bytes and overhead are summed when asked.
int checkmem_chain_clump(int64_t* useful_bytes, int64_t* overhead_bytes);

// Per row in use (at most max_rows): object size, objects in use and their
// bytes (objects x object size). Totals over every clump: useful bytes and
// overhead (clump size minus its useful bytes). Any output may be null.
// Answers the number of rows filled.
int clump_usage_stats(int max_rows, int* object_sizes, int* objects, int64_t* bytes,
                      int64_t* useful_total, int64_t* overhead_total);

// ---- Memory areas ----
int mem_area_create(int size);  // size < 1: chunks of 65,432 bytes
void* mem_area_getmem(int area, int size);  // zero-filled; lives with the area
void mem_area_free(int area);
void mem_area_reset(int area);
int mem_area_in_use(int area);

// ---- Pools ----
struct MemPool;
MemPool* pool_create(int chunk_size);
void* pool_getmem(MemPool* pool, int n);
void pool_clear(MemPool* pool);
void pool_free(MemPool* pool);
void thread_pool_key_init();
void thread_pool_create();
void thread_pool_free();
void* thread_pool_getmem(int n);  // n <= 0 clears the pool and gives null
void thread_pool_key_delete();

// ---- Block carving ----
// holder: address of a variable holding the block list (an expandable
// array, null before the first use). block_size 0 means 65435.
void* block_getmem(void* holder, int n, int block_size, int reserve);
void block_truncate(void* holder, int n);
