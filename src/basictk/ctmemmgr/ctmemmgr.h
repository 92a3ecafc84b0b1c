// The core memory manager.
//
// Every structure of the C core is allocated with getmem and returned with
// rlsmem. Blocks are zero-filled and never null for ordinary callers:
// exhaustion is reported, raises error_break("Memory error.") and, when no
// trap catches that, ends the program. Every live chain block sits on one
// doubly linked chain so that memory in use can be counted and checked;
// released memory is overwritten with the fill byte 0xFF so that use after
// release shows at once. Small registered sizes are served from clumps
// (coretools/clump.h) before the chain is used.
//
// The owner of a block is whoever holds its pointer; the manager never frees
// a block on its own.
#pragma once

#include <cstddef>
#include <cstdint>

// Zero-filled block of len bytes; getmem(0) gives null. Never null otherwise.
void* getmem(int len);
// As getmem; the block carries the holds-an-expandable-array mark.
void* getmem_tagged(int len, int array_mark);
// A new chain block (never a clump object; 0 bytes gives a valid empty block),
// or null when the system heap is exhausted. Nothing is reported.
void* getmem_or_null(int len);
// As getmem for a caller that writes all len bytes before anything reads
// them: a large block's bytes are left as the heap gives them (the padding
// after len still reads zero), which spares filling memory twice.
void* getmem_unfilled(int len);

// Resizes a live block (null is refused as chain damage). Contents are kept
// up to the smaller size; growth is zero-filled. The result may move.
void* relocmem(void* block, int len);
void* relocmem_tagged(void* block, int len, int array_mark);

// Releases a block; null does nothing. Always 0.
int rlsmem(void* block);
// rlsmem of *pp, then *pp = null unless keep-pointers is on.
// pp is the address of a pointer variable. 1, or 0 for a null address.
int rlsmem_and_null(void* pp);

// The worker behind all of the above. old == null: a new block. may_fail:
// return null on exhaustion instead of reporting.
void* manage_memory(int len, void* old, int may_fail, int array_mark);

// Requested size of a block (a clump object: its row's object size); 0 for
// null; -1 (reported) for anything that is neither.
int debug_getmem_size(const void* block);

// Any out-pointer may be null.
void mem_get_stats(int64_t* blocks, int64_t* user_bytes, int64_t* system_bytes,
                   int64_t* peak_system_bytes);
// "%d blocks;  Size: %d; Overhead: %d; Peak system size: %d.\n"
void mem_print_stats();

// Every reallocation moves the block while on. Both return the previous value.
int mem_set_force_realloc(int on);
int mem_force_realloc();
// Debug switch: released frames are filled and kept instead of freed.
int mem_keep_released_set(int on);
int mem_keep_released();
// Debug switch: rlsmem_and_null and the helpers below leave pointers in place.
int mem_keep_pointers_set(int on);
int mem_keep_pointers();
// Store through out (when not null) only while keep-pointers is off.
void mem_set_unless_kept(int* out, int value);
void mem_clear_unless_kept(void* out_pointer);  // address of a pointer

// Strict mode: the plainest allocation paths (no clumps, arrays without slack,
// growth without relocation factor) for the calling thread's arrays.
int mem_set_strict_mode(int on);
int mem_strict_mode();

// Creates the locks, reads the environment switches, then calls cb when given.
int mem_init(void (*cb)());
void mem_lock_init();
void mem_env_settings();
// The library holding the manager unloads, after every owner freed its
// blocks: what the manager keeps for the process (its locks, the clumps'
// size cache, the areas' table, the spare frames) goes. Nothing allocates
// afterwards.
void mem_unload();

// Overlapping move; returns dst.
void* mem_move(void* dst, const void* src, int64_t n);
// Forgets the chain (head and tail null) without releasing anything.
void mem_chain_forget();
// Memory debugging is always built in: 1.
int mem_debug_available();

// Link check of a chain block by its user pointer: -1 null, 0 links agree,
// 1/3 previous-link damage, 2/4 next-link damage, 5 not a chain block.
// *frame_out (when given) receives the frame start.
int mem_block_check(const void* block, void** frame_out);

// Plain forwarding entries for callers that need function addresses.
void* getmem_func(int len);
int rlsmem_func(void* block);
