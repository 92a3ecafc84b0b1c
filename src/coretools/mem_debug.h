// Memory debugging aids of the core memory manager: a full chain and clump
// check, block dumps, usage statistics and increment reports, an overwrite
// check of kept released frames, numbered allocations compared across runs
// through the unreleased-memory file, and memory loops that compare repeated
// runs of one operation. All are off by default. None takes the manager's
// lock: they are meant for single-threaded debugging runs.
//
// The per-allocation hooks (memdebug_alloc, debug_memory_loop_alloc,
// mem_loop_release, mem_loop_clear, mem_keep_released_block) are called by
// the memory manager and the clumps through the hook table of
// ctmemmgr_int.h, which memdebug_init, memdebug_set_mode, mem_loop_step and
// mem_keep_released_on install; until then an allocation costs one test.
// Memory loops keep one record for the chain and one per clump row.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- Chain check and block facts ----
int checkmem_chain();  // 0 when good; damage ends the program (status 2)
struct MemBlockInfo {
  void* prev;  // previous / next user pointers (chain blocks)
  void* next;
  int size;
  int overhead;
  int alloc_index;  // 0x7FFFFFFF none
  int array_mark;
  int is_clump;
  int loop_index;   // clump objects
};
int mem_block_info(const void* p, MemBlockInfo* info);  // 1 / 0
void* mem_first_block();
int mem_block_dump(const void* p, int print);  // 0 when good
void mem_print_debug_settings();

// ---- Usage statistics ----
enum { MEM_STAT_ROWS = 1024 };
struct MemStatRow {
  int size;
  int count;
  int64_t bytes;
};
struct MemStatSection {
  int rows;  // rows in use, row 0 ("other") included
  MemStatRow row[MEM_STAT_ROWS];
};
struct MemUsageStats {
  MemStatSection plain;
  int64_t plain_bytes, chain_overhead, array_caused_overhead, clump_caused_overhead;
  MemStatSection arrays;  // count: arrays, bytes: data bytes
  int64_t array_data_bytes, array_overhead, array_reserve;
  int empty_arrays;
  MemStatSection clumps;
  int64_t clump_useful, clump_overhead;
};
int mem_usage_collect(MemUsageStats* stats);  // 0, 1 on a damaged block
void mem_usage_diff(const MemUsageStats* older, const MemUsageStats* newer, MemUsageStats* out);
void mem_usage_report(const MemUsageStats* stats, FILE* file);  // null: standard output
void mem_usage_report_now();
void mem_usage_report_last();
void mem_usage_increment_report();

// ---- Kept released frames ----
void mem_keep_released_on();
void mem_keep_released_off();
void mem_keep_released_block(void* frame, int64_t size);
int mem_check_released_fill();  // frames checked; an overwrite ends the program
int mem_check_released_block(int number);
int mem_kept_count();

// ---- Numbered allocations ----
enum { MEMDEBUG_NO_INDEX = 0x7FFFFFFF, MEMDEBUG_EXHAUSTED = 0x7FFFFFFE };
void memdebug_init();
int memdebug_mode();  // 0 off, 1 numbering, 2 numbering and hunting
void memdebug_set_mode(int mode);
void memdebug_read_next();
void memdebug_alloc(void* user);  // a chain block just allocated or reallocated
int memdebug_write_unreleased();  // blocks written, -1 when the file cannot be made
void memdebug_close();
const char* memdebug_file_name();

// ---- Memory loops ----
void mem_loop_step();
void mem_loop_cancel();
void mem_loop_suspend();
void mem_loop_resume();
int mem_debug_active();
int mem_loop_state();
void mem_loop_set_size_filter(int size);
void mem_set_not_released_hook(void (*hook)(void* p, int size));
void debug_memory_loop_alloc(void* p);
void mem_loop_release(void* p);
void mem_loop_clear(int row);
