// Internals shared by the memory manager, the clumps and the array layer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "basictk/baselib/thr.h"

// Every block handed out has a 32-bit kind tag just before the user pointer:
// the chain tag for chain blocks, a clump mark (12345/12347/12349) for clump
// objects. User pointers are 16-byte aligned.
enum : uint32_t { MEM_KIND_CHAIN = 12340 };

inline uint32_t mem_kind_of(const void* p) {
  return *reinterpret_cast<const uint32_t*>(static_cast<const char*>(p) - 4);
}

// Chain frame: head, user data (len rounded up to 8), tail.
struct MemFrameHead {
  MemFrameHead* prev;
  int32_t len;    // as requested
  uint32_t kind;  // MEM_KIND_CHAIN
};
struct MemFrameTail {
  MemFrameHead* next;
  uint32_t index_mark;  // bits 0-30 allocation index (0x7FFFFFFF none), bit 31 array
  uint32_t unused;
};
static_assert(sizeof(MemFrameHead) == 16, "user data must stay 16-byte aligned");

inline int64_t mem_round8(int64_t len) { return (len + 7) & ~int64_t{7}; }
inline int64_t mem_frame_size(int64_t len) {
  return mem_round8(len) + int64_t{sizeof(MemFrameHead)} + int64_t{sizeof(MemFrameTail)};
}
inline MemFrameTail* mem_frame_tail(MemFrameHead* f) {
  return reinterpret_cast<MemFrameTail*>(reinterpret_cast<char*>(f) + sizeof(MemFrameHead) +
                                         mem_round8(f->len));
}
inline void* mem_frame_user(MemFrameHead* f) { return f + 1; }
inline MemFrameHead* mem_user_frame(const void* p) {
  return const_cast<MemFrameHead*>(static_cast<const MemFrameHead*>(p) - 1);
}

// First and last chain frames (for the walks of the debugging aids).
MemFrameHead* mem_chain_head();
MemFrameHead* mem_chain_tail();

// The system heap behind the chain; tests replace it to fail or observe.
struct MemSystemHeap {
  void* (*alloc)(size_t);
  void* (*realloc)(void*, size_t);
  void (*free)(void*);
  // Zero-filled memory, when the heap has it: fresh pages come zeroed from
  // the system, so large blocks are not filled a second time. Without it,
  // alloc and a fill.
  void* (*alloc_zeroed)(size_t) = nullptr;
};
MemSystemHeap mem_set_system_heap(MemSystemHeap heap);  // returns the previous

// The released large frames held as spares for blocks of their size, and
// their bytes.
void mem_spare_frames(int* count, int64_t* bytes);

// Reports exhaustion and raises error_break; never comes back.
[[noreturn]] void mem_out_of_memory();

// Hooks of the memory debugging aids (coretools/mem_debug.h), which install
// them when one of their modes is switched on; null until then, so that an
// allocation without debugging costs one test. Every slot is set. The hooks
// run outside the manager's and the clumps' locks, on a consistent chain.
struct MemDebugHooks {
  // A chain block (new or reallocated, zero-filled) or a clump object was
  // just handed out.
  void (*allocated)(void* user);
  // A chain block or clump object is about to be released or reallocated.
  void (*releasing)(void* user);
  // A clump row was registered or emptied: its loop record starts afresh.
  void (*row_reset)(int row);
  // A released frame, filled with the fill byte, is kept instead of freed
  // while keep-released is on; the hook owns it from now on.
  void (*kept)(void* frame, int64_t size);
};
extern std::atomic<const MemDebugHooks*> g_mem_debug_hooks;
inline const MemDebugHooks* mem_debug_hooks() {
  return g_mem_debug_hooks.load(std::memory_order_acquire);
}
void mem_set_debug_hooks(const MemDebugHooks* hooks);

// Clump switches set from the environment and strict mode.
void clump_env_settings(int clump_bytes, int mode_off, int auto_rows);
int clumps_off();
void clump_set_strict(int on);  // told by mem_set_strict_mode
void clump_lock_init();
// The manager's unload: the size cache and the lock of the clumps, the
// areas' table and lock.
void clump_unload();
void mem_area_unload();

// Holds a manager lock only while the thread library says locking is active;
// remembers whether it locked so that the unlock matches.
class MemLockScope {
 public:
  explicit MemLockScope(thrMutex* lock) {
    if (lock && thrIsLockingActive()) {
      held_ = lock;
      held_->lock();
    }
  }
  ~MemLockScope() { release(); }
  MemLockScope(const MemLockScope&) = delete;
  MemLockScope& operator=(const MemLockScope&) = delete;
  void release() {
    if (held_) held_->unlock();
    held_ = nullptr;
  }

 private:
  thrMutex* held_ = nullptr;
};
