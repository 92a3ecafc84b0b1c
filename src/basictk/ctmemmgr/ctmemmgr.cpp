// The core memory manager: chain blocks, counters and the fill byte.
#include "basictk/ctmemmgr/ctmemmgr.h"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/ziz_sanitizer.h"

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_thread_kept.h"
#include "basictk/baselib/ziz_tls.h"
#include "basictk/baselib/ziz_trap.h"
#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ctmemmgr_int.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/parts/zom_parts.h"
#include "basictk/report/dbg_err.h"

namespace {

constexpr unsigned char kFillByte = 0xFF;
constexpr uint32_t kNoIndex = 0x7FFFFFFF;
constexpr uint32_t kArrayBit = 0x80000000u;
// Released frames of this size or more get only their ends filled.
constexpr int64_t kFullFillLimit = 4000;
constexpr int64_t kEndFill = 1000;
// Frames from this size take the heap's zeroed path, where fresh pages need
// no fill; smaller ones come from its per-thread cache (which calloc skips)
// and are filled here.
constexpr int64_t kZeroedFrameMin = 64 * 1024;
// getmem_unfilled skips the fill from this size on.
constexpr int kUnfilledMin = 1024;

void* calloc_bytes(size_t n) { return calloc(1, n); }

struct Manager {
  MemFrameHead* head = nullptr;
  MemFrameHead* tail = nullptr;
  int64_t blocks = 0;
  int64_t user_bytes = 0;
  int64_t system_bytes = 0;
  int64_t peak_system_bytes = 0;
  int force_realloc = 0;
  int keep_released = 0;
  int keep_pointers = 0;
  int strict = 0;
  std::atomic<bool> initialised{false};
  std::atomic<thrMutex*> lock{nullptr};
  MemSystemHeap heap = {&malloc, &realloc, &free, &calloc_bytes};
  // The heap is the C library's own: released frames may be kept in
  // the thread's frame cache, since malloc would hand them out again anyway,
  // and a frame's room beyond its size (malloc_usable_size) may be used.
  bool own_heap = true;
};

Manager& mgr() {
  static Manager m;
  return m;
}

class ChainLock : public MemLockScope {
 public:
  ChainLock() : MemLockScope(mgr().lock) {}
};

[[noreturn]] void chain_corrupt(const char* operation) {
  out_printf("%s:  %s\n", operation, "memory chain is corrupt");
  serious_error_exit();
  abort();
}

void count_in(int64_t user, int64_t system) {
  Manager& m = mgr();
  m.user_bytes += user;
  m.system_bytes += system;
  if (m.system_bytes > m.peak_system_bytes) m.peak_system_bytes = m.system_bytes;
}

void set_tail_word(MemFrameHead* f, int array_mark) {
  MemFrameTail* t = mem_frame_tail(f);
  t->index_mark = kNoIndex | (array_mark ? kArrayBit : 0);
  t->unused = 0;
}

// Opaque to the optimiser (no inlining, no constant-size clone), so that the
// end fills of a known size reach the C library's vector fill instead of
// being inlined as a slow string store.
// clang has no noipa; its noinline keeps the call.
#if defined(__clang__)
#define CTMEM_OPAQUE [[gnu::noinline]]
#else
#define CTMEM_OPAQUE [[gnu::noipa]]
#endif
CTMEM_OPAQUE void fill_bytes(unsigned char* at, int64_t n) {
  memset(at, kFillByte, static_cast<size_t>(n));
}

// Sets n bytes, n at least 8 (user data rounds to 8; frames have 32 or
// more). Up to 64 bytes, the sizes most blocks have, as two overlapping
// fixed-size stores instead of a library call.
inline void set_bytes(void* at, unsigned char c, int64_t n) {
  auto* p = static_cast<unsigned char*>(at);
  if (n <= 16) {
    memset(p, c, 8);
    memset(p + n - 8, c, 8);
  } else if (n <= 32) {
    memset(p, c, 16);
    memset(p + n - 16, c, 16);
  } else if (n <= 64) {
    memset(p, c, 32);
    memset(p + n - 32, c, 32);
  } else {
    memset(p, c, static_cast<size_t>(n));
  }
}

void fill_released(MemFrameHead* f, int64_t frame_bytes, bool whole) {
  auto* bytes = reinterpret_cast<unsigned char*>(f);
  if (whole || frame_bytes < kFullFillLimit) {
    set_bytes(bytes, kFillByte, frame_bytes);
  } else {
    fill_bytes(bytes, kEndFill);
    fill_bytes(bytes + frame_bytes - kEndFill, kEndFill);
  }
}

// Released frames of up to about a kilobyte, kept per thread for the
// thread's next blocks of the same frame size: a pop instead of a trip
// through malloc and free. A kept frame is off the chain, uncounted and
// filled like a freed one (the slots live outside the frames, so the fill
// stays whole); a new block takes it as it would take dirty heap memory.
// Only while the heap is the C library's (a replaced heap sees every
// allocation and every free) and keep-released is off.
struct FrameCache {
  // Classes by user size rounded to 8: 0, 8, ..., 1016. The small ones
  // (up to 64 bytes), most blocks, keep more frames each and come first.
  static constexpr int kSmall = 9;
  static constexpr int kSmallDepth = 16;
  static constexpr int kLarge = 128 - kSmall;
  static constexpr int kLargeDepth = 2;
  uint8_t small_count[kSmall];
  // 0 until the thread keeps its first frame, 1 while the thread's drain
  // is kept, 2 once it ran (frames released later are freed).
  uint8_t state;
  void* small[kSmall][kSmallDepth];
  uint8_t large_count[kLarge];
  void* large[kLarge][kLargeDepth];
};
constinit thread_local FrameCache t_frames{};

// The count and the first slot of the class of a frame size; false when
// no class holds that size.
inline bool frame_class(int64_t frame_bytes, uint8_t** count, void*** slots, int* depth) {
  const int64_t c = (frame_bytes - mem_frame_size(0)) / 8;
  if (c >= 0 && c < FrameCache::kSmall) [[likely]] {
    *count = &t_frames.small_count[c];
    *slots = t_frames.small[c];
    *depth = FrameCache::kSmallDepth;
    return true;
  }
  const int64_t l = c - FrameCache::kSmall;
  if (l < 0 || l >= FrameCache::kLarge) return false;
  *count = &t_frames.large_count[l];
  *slots = t_frames.large[l];
  *depth = FrameCache::kLargeDepth;
  return true;
}

void drain_class(uint8_t* count, void** slots, int64_t frame_bytes) {
  while (*count > 0) {
    void* f = slots[--*count];
    ZIZ_UNPOISON(f, static_cast<size_t>(frame_bytes));
    free(f);
  }
}

void drain_frames(FrameCache& cache) {
  for (int c = 0; c < FrameCache::kSmall; ++c)
    drain_class(&cache.small_count[c], cache.small[c], mem_frame_size(8 * c));
  for (int l = 0; l < FrameCache::kLarge; ++l)
    drain_class(&cache.large_count[l], cache.large[l], mem_frame_size(8 * (l + FrameCache::kSmall)));
}

// Gives its thread's kept frames back to the heap when the thread ends (or
// the library unloads).
struct FrameCacheDrain {
  FrameCache* cache = &t_frames;  // made on the cache's thread
  ~FrameCacheDrain() {
    drain_frames(*cache);
    cache->state = 2;
  }
};
thread_local ZizThreadKept<FrameCacheDrain> t_drain;

// False once the thread's drain has run.
[[gnu::noinline]] bool arm_frame_drain() {
  if (t_frames.state == 2) return false;
  t_drain.get();
  t_frames.state = 1;
  return true;
}

inline MemFrameHead* take_cached_frame(int64_t frame_bytes) {
  uint8_t* count;
  void** slots;
  int depth;
  if (!frame_class(frame_bytes, &count, &slots, &depth) || *count == 0) return nullptr;
  void* f = slots[--*count];
  ZIZ_UNPOISON(f, static_cast<size_t>(frame_bytes));
  return static_cast<MemFrameHead*>(f);
}

inline bool keep_cached_frame(MemFrameHead* f, int64_t frame_bytes) {
  uint8_t* count;
  void** slots;
  int depth;
  if (!frame_class(frame_bytes, &count, &slots, &depth) || *count == depth) return false;
  if (t_frames.state != 1 && !arm_frame_drain()) return false;
  slots[(*count)++] = f;
  ZIZ_POISON(f, static_cast<size_t>(frame_bytes));
  return true;
}

// Released frames of several megabytes, kept as spares for the next blocks
// of about their size, on any thread: the C library maps each such block on
// its own and unmaps it when freed, so that a model opened after the one
// closed before it (or the same part again) would take every page of its
// arrays fresh from the kernel, a fault and a clear per page, as much as
// writing them. A spare's pages are mapped already. Bounded in count and
// bytes; a large request that no spare fits gives them all back before it
// asks the heap, so that spares never add to what the process holds at its
// peak. Off the chain and uncounted, like the thread caches' frames; under
// the chain lock. Only while the heap is the C library's and keep-released
// is off.
constexpr int64_t kSpareFrameMin = int64_t{8} << 20;
constexpr int kSpareFramesMost = 16;
constexpr int64_t kSpareBytesMost = int64_t{1} << 30;
struct SpareFrames {
  MemFrameHead* frames[kSpareFramesMost];
  int64_t bytes[kSpareFramesMost];  // each frame's usable size
  int count;
  int64_t total;
};
constinit SpareFrames g_spare{};

// Frees the frames given.
void free_frames(MemFrameHead* const* frames, const int64_t* bytes, int n) {
  for (int i = 0; i < n; ++i) {
    ZIZ_UNPOISON(frames[i], static_cast<size_t>(bytes[i]));
    free(frames[i]);
  }
}

// A spare for frame_bytes that wastes at most an eighth of itself, or null;
// null too after giving every spare back when none fits.
MemFrameHead* take_spare_frame(int64_t frame_bytes) {
  if (frame_bytes < kSpareFrameMin) return nullptr;
  MemFrameHead* given[kSpareFramesMost];
  int64_t given_bytes[kSpareFramesMost];
  int n = 0;
  {
    ChainLock lock;
    SpareFrames& k = g_spare;
    if (k.count == 0) return nullptr;
    int best = -1;
    for (int i = 0; i < k.count; ++i)
      if (k.bytes[i] >= frame_bytes && k.bytes[i] - frame_bytes <= k.bytes[i] / 8 &&
          (best < 0 || k.bytes[i] < k.bytes[best]))
        best = i;
    if (best >= 0) {
      MemFrameHead* f = k.frames[best];
      k.total -= k.bytes[best];
      ZIZ_UNPOISON(f, static_cast<size_t>(k.bytes[best]));
      --k.count;
      k.frames[best] = k.frames[k.count];
      k.bytes[best] = k.bytes[k.count];
      return f;
    }
    n = k.count;
    for (int i = 0; i < n; ++i) {
      given[i] = k.frames[i];
      given_bytes[i] = k.bytes[i];
    }
    k.count = 0;
    k.total = 0;
  }
  free_frames(given, given_bytes, n);
  return nullptr;
}

// Keeps a released frame of kSpareFrameMin bytes or more as a spare, making
// room by giving back the oldest spares; false when it is not kept.
bool keep_spare_frame(MemFrameHead* f, int64_t frame_bytes) {
  if (frame_bytes < kSpareFrameMin) return false;
  const auto bytes = static_cast<int64_t>(malloc_usable_size(f));
  if (bytes > kSpareBytesMost) return false;
  MemFrameHead* given[kSpareFramesMost];
  int64_t given_bytes[kSpareFramesMost];
  int n = 0;
  {
    ChainLock lock;
    SpareFrames& k = g_spare;
    while (k.count > 0 && (k.count == kSpareFramesMost || k.total + bytes > kSpareBytesMost)) {
      given[n] = k.frames[0];
      given_bytes[n++] = k.bytes[0];
      k.total -= k.bytes[0];
      --k.count;
      std::memmove(k.frames, k.frames + 1, sizeof k.frames[0] * static_cast<size_t>(k.count));
      std::memmove(k.bytes, k.bytes + 1, sizeof k.bytes[0] * static_cast<size_t>(k.count));
    }
    k.frames[k.count] = f;
    k.bytes[k.count++] = bytes;
    k.total += bytes;
    ZIZ_POISON(f, static_cast<size_t>(bytes));
  }
  free_frames(given, given_bytes, n);
  return true;
}

// Frees a released (already filled) frame, or hands it to the debugging
// aids while keep-released is on. Without their recorder a kept frame could
// neither be checked nor freed later, so it is freed.
void retire_frame(MemFrameHead* f, int64_t frame_bytes, const MemDebugHooks* hooks) {
  Manager& m = mgr();
  if (m.keep_released && hooks) {
    hooks->kept(f, frame_bytes);
  } else if (!(m.own_heap && !m.keep_released &&
               (keep_cached_frame(f, frame_bytes) || keep_spare_frame(f, frame_bytes)))) {
    m.heap.free(f);
  }
}

// mem_block_check's verdict on the links of a chain frame (0 when sound).
inline int chain_links_check(MemFrameHead* f) {
  Manager& m = mgr();
  MemFrameHead* prev = f->prev;
  MemFrameHead* next = mem_frame_tail(f)->next;
  if ((!prev && f != m.head) || (prev && f == m.head)) return 1;
  if (prev && mem_frame_tail(prev)->next != f) return 3;
  if ((!next && f != m.tail) || (next && f == m.tail)) return 2;
  if (next && next->prev != f) return 4;
  return 0;
}

// Fill false: the caller writes every byte of the block before anything
// reads it, so only the padding is zeroed. Inlined into both callers: the
// ordinary path stays as short as it was alone.
// A large block that is written whole at once (an unfilled one, or a
// growth, which is cleared here) has its pages asked for in one call
// instead of a fault for each page on its first touch. Zero-filled blocks
// come from calloc untouched and may stay sparse: they are left to fault.
// Only a hint; the block works the same without it. A block the heap hands
// out again (its first and last pages are there) is mapped already: the
// call would only walk its pages.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
constexpr int64_t kPopulateFrameMin = int64_t{1} << 20;
// The kernel clears and maps fresh pages at about the speed of the writes
// that will fill them, and does so for several threads at once: the pages
// of a block this large are asked for in parts, by helpers beside the
// caller, all joined before the block is handed out (it is never released
// under them). Four parts: more contend in the kernel.
constexpr int64_t kPopulateSplitMin = int64_t{8} << 20;
constexpr int kPopulateParts = 4;
void populate_range(uintptr_t from, uintptr_t to) {
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}
void populate(void* frame, int64_t bytes) {
  if (bytes < kPopulateFrameMin) return;
  constexpr uintptr_t kPage = 4096;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(frame) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(frame) + static_cast<uintptr_t>(bytes)) & ~(kPage - 1);
  if (to <= from) return;
  auto mapped = [](uintptr_t page) {
    unsigned char in = 0;
    return mincore(reinterpret_cast<void*>(page), kPage, &in) == 0 && (in & 1) != 0;
  };
  if (mapped(from) && mapped(to - kPage)) return;
  if (static_cast<int64_t>(to - from) < kPopulateSplitMin) {
    populate_range(from, to);
    return;
  }
  const uintptr_t part = ((to - from) / kPopulateParts) & ~(kPage - 1);
  zom_run_parts(kPopulateParts, [from, to, part](int i) {
    populate_range(from + i * part, i == kPopulateParts - 1 ? to : from + (i + 1) * part);
  });
}

template <bool Fill>
[[gnu::always_inline]] inline void* new_block(int len, int may_fail, int array_mark) {
  constexpr bool fill = Fill;
  Manager& m = mgr();
  int64_t frame_bytes = mem_frame_size(len);
  MemFrameHead* f = nullptr;
  if (m.own_heap) {
    f = take_cached_frame(frame_bytes);
    if (!f) f = take_spare_frame(frame_bytes);
  }
  // A cached frame or a spare is cleared below, not by the heap.
  const bool zeroed = fill && !f && m.heap.alloc_zeroed != nullptr && frame_bytes >= kZeroedFrameMin;
  if (!f) {
    f = static_cast<MemFrameHead*>(zeroed ? m.heap.alloc_zeroed(static_cast<size_t>(frame_bytes))
                                          : m.heap.alloc(static_cast<size_t>(frame_bytes)));
    if (!fill && f && m.own_heap) populate(f, frame_bytes);
  }
  if (!f) {
    if (may_fail) return nullptr;
    mem_out_of_memory();
  }
  f->len = len;
  f->kind = MEM_KIND_CHAIN;
  {
    ChainLock lock;
    m.blocks += 1;
    count_in(len, frame_bytes);
    f->prev = m.tail;
    mem_frame_tail(f)->next = nullptr;
    if (m.tail) {
      MemFrameTail* old_tail = mem_frame_tail(m.tail);
      if (old_tail->next) {
        lock.release();
        chain_corrupt("manage_memory");
      }
      old_tail->next = f;
    } else {
      m.head = f;
    }
    m.tail = f;
    set_tail_word(f, array_mark);
  }
  void* user = mem_frame_user(f);
  // The padding too: the block dump takes a nonzero pad byte as damage.
  if (!fill && len > 0)
    memset(static_cast<char*>(user) + mem_round8(len) - 8, 0, 8);
  else if (!zeroed && len > 0)
    set_bytes(user, 0, mem_round8(len));
  if (const MemDebugHooks* hooks = mem_debug_hooks()) hooks->allocated(user);
  return user;
}

// Resizes a chain block to len bytes where it stands when that is a growth
// its frame has the room for and the heap is the C library's (debug
// switches off): counters, tail word and zeroed growth as a move would
// leave them. False, with nothing changed, otherwise.
bool mem_grow_in_place(void* block, int len, int array_mark) {
  Manager& m = mgr();
  if (!m.own_heap || m.force_realloc || m.keep_released || mem_kind_of(block) != MEM_KIND_CHAIN)
    return false;
  MemFrameHead* f = mem_user_frame(block);
  const int old_len = f->len;
  const int64_t new_frame = mem_frame_size(len);
  // The frame's room: the heap's rounding, or what an earlier growth of an
  // array asked for beyond its frame.
  if (len < old_len || malloc_usable_size(f) < static_cast<size_t>(new_frame)) return false;
  const MemDebugHooks* hooks = mem_debug_hooks();
  if (hooks) hooks->releasing(block);
  {
    ChainLock lock;
    if (chain_links_check(f) != 0) {
      lock.release();
      chain_corrupt("manage_memory");
    }
    MemFrameHead* next = mem_frame_tail(f)->next;
    count_in(static_cast<int64_t>(len) - old_len, new_frame - mem_frame_size(old_len));
    f->len = len;
    mem_frame_tail(f)->next = next;
    set_tail_word(f, array_mark);
  }
  // Growth, the old tail and the padding read zero.
  char* user = static_cast<char*>(block);
  memset(user + old_len, 0, static_cast<size_t>(mem_round8(len) - old_len));
  if (hooks) hooks->allocated(block);
  return true;
}

void* resize_block(int len, void* old, int may_fail, int array_mark) {
  if (mem_grow_in_place(old, len, array_mark)) return old;
  Manager& m = mgr();
  const MemDebugHooks* hooks = mem_debug_hooks();
  if (hooks) hooks->releasing(old);
  ChainLock lock;
  MemFrameHead* f = nullptr;
  if (mem_block_check(old, reinterpret_cast<void**>(&f)) != 0) {
    lock.release();
    chain_corrupt("manage_memory");
  }
  int old_len = f->len;
  int64_t old_frame = mem_frame_size(old_len);
  MemFrameHead* prev = f->prev;
  MemFrameHead* next = mem_frame_tail(f)->next;
  int64_t new_frame = mem_frame_size(len);

  MemFrameHead* nf;
  // The old frame, filled; it is retired once the chain names the new one,
  // since keeping it may allocate.
  MemFrameHead* retired = nullptr;
  if (m.force_realloc || m.keep_released) {
    nf = static_cast<MemFrameHead*>(m.heap.alloc(static_cast<size_t>(new_frame)));
    if (nf) {
      int64_t keep = old_len < len ? old_len : len;
      memcpy(nf, f, static_cast<size_t>(sizeof(MemFrameHead) + keep));
      fill_released(f, old_frame, true);
      retired = f;
    }
  } else {
    auto ask = static_cast<size_t>(new_frame);
    // An array that grows grows again: half as much room again, so that its
    // next moves stay in place instead of copying through the heap each time.
    // The counters know only the frame.
    if (m.own_heap && array_mark && len > old_len) ask += ask / 2;
    nf = static_cast<MemFrameHead*>(m.heap.realloc(f, ask));
    if (!nf && ask != static_cast<size_t>(new_frame))
      nf = static_cast<MemFrameHead*>(m.heap.realloc(f, static_cast<size_t>(new_frame)));
    if (nf && m.own_heap && new_frame > old_frame) populate(nf, new_frame);
  }
  if (!nf) {
    lock.release();
    if (may_fail) return nullptr;
    mem_out_of_memory();
  }
  nf->len = len;
  nf->kind = MEM_KIND_CHAIN;
  count_in(static_cast<int64_t>(len) - old_len, new_frame - old_frame);
  nf->prev = prev;
  mem_frame_tail(nf)->next = next;
  if (next) next->prev = nf; else m.tail = nf;
  if (prev) mem_frame_tail(prev)->next = nf; else m.head = nf;
  set_tail_word(nf, array_mark);
  lock.release();
  char* user = static_cast<char*>(mem_frame_user(nf));
  // Growth and the padding after the new size read zero.
  int64_t from = old_len < len ? old_len : len;
  memset(user + from, 0, static_cast<size_t>(mem_round8(len) - from));
  if (retired) retire_frame(retired, old_frame, hooks);
  if (hooks) hooks->allocated(user);
  return user;
}

}  // namespace

std::atomic<const MemDebugHooks*> g_mem_debug_hooks{nullptr};

void mem_spare_frames(int* count, int64_t* bytes) {
  ChainLock lock;
  if (count) *count = g_spare.count;
  if (bytes) *bytes = g_spare.total;
}

void mem_set_debug_hooks(const MemDebugHooks* hooks) {
  g_mem_debug_hooks.store(hooks, std::memory_order_release);
}

MemFrameHead* mem_chain_head() { return mgr().head; }
MemFrameHead* mem_chain_tail() { return mgr().tail; }

MemSystemHeap mem_set_system_heap(MemSystemHeap heap) {
  Manager& m = mgr();
  MemSystemHeap old = m.heap;
  m.heap = heap;
  m.own_heap = heap.alloc == &malloc && heap.realloc == &realloc && heap.free == &free;
  return old;
}

void mem_out_of_memory() {
  out_printf(" Serious error - out of virtual memory.");
  out_printf(" Starting recovery attempt.\n");
  error_break("Memory error.");
  // No trap caught the condition: there is no block to hand back.
  serious_error_exit();
  abort();
}

namespace {

void check_request(int len) {
  Manager& m = mgr();
  if (!m.initialised.load(std::memory_order_acquire)) {
    mem_lock_init();
    m.initialised.store(true, std::memory_order_release);
  }
  if (len < 0) {
    out_printf("%s:  %s\n", "manage_memory", "invalid size");
    serious_error_exit();
    abort();
  }
}

}  // namespace

void* manage_memory(int len, void* old, int may_fail, int array_mark) {
  check_request(len);
  if (old) return resize_block(len, old, may_fail, array_mark);
  return new_block<true>(len, may_fail, array_mark);
}

void* getmem_tagged(int len, int array_mark) {
  if (len == 0) return nullptr;
  int row = clump_row_for_size(len);
  if (row >= 0) {
    void* p = clump_alloc(row, array_mark);
    if (p) return p;
  }
  return manage_memory(len, nullptr, 0, array_mark);
}

void* getmem(int len) { return getmem_tagged(len, 0); }

void* getmem_or_null(int len) { return manage_memory(len, nullptr, 1, 0); }

void* getmem_unfilled(int len) {
  // Small blocks keep their clump or cached frame: a fill there is cheap.
  if (len < kUnfilledMin || clump_row_for_size(len) >= 0) return getmem(len);
  check_request(len);
  return new_block<false>(len, 0, 0);
}

void* relocmem_tagged(void* block, int len, int array_mark) {
  // Chain blocks, the common case, go straight on, as in rlsmem.
  if (block && mem_kind_of(block) != MEM_KIND_CHAIN) {
    void* moved = relocmem_clump(block, len);
    if (moved) return moved;
  }
  return manage_memory(len, block ? block : nullptr, 0, array_mark);
}

void* relocmem(void* block, int len) {
  if (!block) chain_corrupt("manage_memory");
  return relocmem_tagged(block, len, 0);
}

int rlsmem(void* block) {
  if (!block) return 0;
  // Chain blocks, the common case, go straight on; every other mark is the
  // clumps' to judge.
  if (mem_kind_of(block) != MEM_KIND_CHAIN && rlsmem_clump(block)) return 0;
  Manager& m = mgr();
  const MemDebugHooks* hooks = mem_debug_hooks();
  if (hooks) hooks->releasing(block);
  MemFrameHead* f = mem_user_frame(block);
  int64_t frame_bytes;
  {
    ChainLock lock;
    if (mem_kind_of(block) != MEM_KIND_CHAIN || chain_links_check(f) != 0) {
      lock.release();
      chain_corrupt("rlsmem");
    }
    MemFrameHead* prev = f->prev;
    MemFrameHead* next = mem_frame_tail(f)->next;
    if (prev) mem_frame_tail(prev)->next = next; else m.head = next;
    if (next) next->prev = prev; else m.tail = prev;
    f->prev = nullptr;
    mem_frame_tail(f)->next = nullptr;
    frame_bytes = mem_frame_size(f->len);
    m.blocks -= 1;
    m.user_bytes -= f->len;
    m.system_bytes -= frame_bytes;
  }
  fill_released(f, frame_bytes, m.keep_released != 0);
  retire_frame(f, frame_bytes, hooks);
  return 0;
}

int rlsmem_and_null(void* pp) {
  if (!pp) return 0;
  void** slot = static_cast<void**>(pp);
  rlsmem(*slot);
  if (!mgr().keep_pointers) *slot = nullptr;
  return 1;
}

int mem_block_check(const void* block, void** frame_out) {
  if (!block) return -1;
  if (mem_kind_of(block) != MEM_KIND_CHAIN) return 5;
  MemFrameHead* f = mem_user_frame(block);
  if (frame_out) *frame_out = f;
  return chain_links_check(f);
}

int debug_getmem_size(const void* block) {
  if (!block) return 0;
  int size = clump_object_size(block);
  if (size >= 0) return size;
  // The check reads the neighbours' links, which other threads' blocks
  // change.
  ChainLock lock;
  int check = mem_block_check(block, nullptr);
  if (check == 0) return mem_user_frame(block)->len;
  lock.release();
  dbg_err_crash("debug_getmem_size", "invalid memory area %d", check);
  return -1;
}

void mem_get_stats(int64_t* blocks, int64_t* user_bytes, int64_t* system_bytes,
                   int64_t* peak_system_bytes) {
  Manager& m = mgr();
  ChainLock lock;
  if (blocks) *blocks = m.blocks;
  if (user_bytes) *user_bytes = m.user_bytes;
  if (system_bytes) *system_bytes = m.system_bytes;
  if (peak_system_bytes) *peak_system_bytes = m.peak_system_bytes;
}

void mem_print_stats() {
  int64_t blocks, user, system, peak;
  mem_get_stats(&blocks, &user, &system, &peak);
  out_printf("%lld blocks;  Size: %lld; Overhead: %lld; Peak system size: %lld.\n",
             static_cast<long long>(blocks), static_cast<long long>(user),
             static_cast<long long>(system - user), static_cast<long long>(peak));
}

int mem_set_force_realloc(int on) {
  int old = mgr().force_realloc;
  mgr().force_realloc = on;
  if (dbg_code_get()) out_printf("Relocation will %s memory.\n", on ? "always move" : "not always");
  return old;
}
int mem_force_realloc() { return mgr().force_realloc; }

int mem_keep_released_set(int on) {
  int old = mgr().keep_released;
  mgr().keep_released = on;
  return old;
}
int mem_keep_released() { return mgr().keep_released; }

int mem_keep_pointers_set(int on) {
  int old = mgr().keep_pointers;
  mgr().keep_pointers = on;
  return old;
}
int mem_keep_pointers() { return mgr().keep_pointers; }

void mem_set_unless_kept(int* out, int value) {
  if (out && !mgr().keep_pointers) *out = value;
}
void mem_clear_unless_kept(void* out_pointer) {
  if (out_pointer && !mgr().keep_pointers) *static_cast<void**>(out_pointer) = nullptr;
}

int mem_set_strict_mode(int on) {
  int old = mgr().strict;
  mgr().strict = on;
  clump_set_strict(on);
  xar_set_ext_ignore(on);
  xar_set_reloc_ignore(on);
  return old;
}
int mem_strict_mode() { return mgr().strict; }

namespace {
void ext_ignore_switch(int on) { xar_set_ext_ignore(on); }
}  // namespace

void mem_lock_init() {
  Manager& m = mgr();
  bool first = false;
  zizLockStatics();
  if (!m.lock) {
    m.lock = thrCreateRecursiveMutex();
    first = true;
  }
  zizUnlockStatics();
  if (!m.lock && thrIsThreadingEnabled()) {
    out_printf("Unable to initialize memory manager locks.  Exiting.\n");
    qor_exit(1);
    exit(1);
  }
  clump_lock_init();
  dbg_err_set_ext_ignore_hook(ext_ignore_switch);
  // Only once: a second set-up would drop the calling thread's trap frames.
  if (first) zizInitThreadSlot();
}

namespace {
bool env_true(const char* name) {
  const char* v = getenv(name);
  return v && strcmp(v, "TRUE") == 0;
}
}  // namespace

void mem_env_settings() {
  if (env_true("IGNORE_XAR_EXT")) xar_set_ext_ignore(1);
  if (env_true("IGNORE_XAR_RELOC_CNT")) xar_set_reloc_ignore(1);
  const char* size = getenv("CLUMP_SIZE");
  int clump_bytes = size ? atoi(size) : CLUMP_DEFAULT_SIZE;
  if (clump_bytes <= 0) clump_bytes = CLUMP_DEFAULT_SIZE;
  clump_env_settings(clump_bytes, env_true("CLUMP_MODE_OFF"), env_true("AUTO_CLUMPS_ON"));
  if (env_true("FORCE_MEM_REALLOCATION")) mgr().force_realloc = 1;
}

int mem_init(void (*cb)()) {
  mem_lock_init();
  mgr().initialised = true;
  mem_env_settings();
  if (cb) cb();
  return 0;
}

void* mem_move(void* dst, const void* src, int64_t n) {
  if (n > 0) memmove(dst, src, static_cast<size_t>(n));
  return dst;
}

void mem_unload() {
  mem_area_unload();
  clump_unload();
  SpareFrames spares{};
  {
    ChainLock lock;
    spares = g_spare;
    g_spare = SpareFrames{};
  }
  free_frames(spares.frames, spares.bytes, spares.count);
  Manager& m = mgr();
  delete m.lock.exchange(nullptr);
  m.initialised.store(false);
}

void mem_chain_forget() {
  mgr().head = nullptr;
  mgr().tail = nullptr;
}

int mem_debug_available() { return 1; }

void* getmem_func(int len) { return getmem(len); }
int rlsmem_func(void* block) { return rlsmem(block); }
