// Handle memory: pages, holes, handles and their moves.
#include "tvr/tvrtoolkit/core/tvr_memmgr.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

constexpr int32_t kHdr = TVR_MEM_BLOCK_HEADER;
// The handle-memory total counts headers at this size.
static_assert(sizeof(TvrMemBlock) == 32, "a block header stays four words");
// getmem sizes are int: the largest page the core allocator can give.
constexpr int64_t kMaxPage = 0x7FFFFF00;

// Read on every operation: a relaxed load once the environment was read.
std::atomic<int> g_debug_level{-1};
std::once_flag g_debug_once;

[[gnu::noinline, gnu::cold]] int read_debug_level() {
  std::call_once(g_debug_once, [] {
    if (g_debug_level.load() >= 0) return;
    const char* v = getenv("DEBUG_MEM_ALLOCATOR");
    int read = v ? atoi(v) : 0;
    g_debug_level.store(read < 0 ? 0 : read > 5 ? 5 : read);
  });
  return g_debug_level.load(std::memory_order_relaxed);
}

inline int debug_level() {
  int level = g_debug_level.load(std::memory_order_relaxed);
  return level >= 0 ? level : read_debug_level();
}

// The in-page header's back-reference.
TvrMemBlock*& back_ref(char* position) { return *reinterpret_cast<TvrMemBlock**>(position); }

char* page_end(const TvrMemPage* page) { return page->memory + page->size; }

TvrMemBlock* next_block(const TvrMemBlock* b) {
  char* p = b->position + b->size + kHdr;
  return p < page_end(b->page) ? back_ref(p) : nullptr;
}

TvrMemBlock* prev_block(const TvrMemBlock* b) {
  if (b->position == b->page->memory) return nullptr;
  return back_ref(b->position - b->prev_size - kHdr);
}

// b is a hole: the block after it learns its size and that it is free.
void fix_next_prev_size(TvrMemBlock* b) {
  if (TvrMemBlock* n = next_block(b)) {
    n->prev_size = b->size;
    n->prev_free = 1;
  }
}

constexpr int kHeadersPerChunk = 256;

// Freed default-size pages are kept for the next manager: giving each back
// at once makes the system heap trim and regrow on every GPU, which costs
// far more than the page itself. Bounded; shared by all threads; emptied
// when the library stops. Nothing in it is destroyed at exit (a manager may
// free its pages after the static destructors ran).
constexpr size_t kPoolPages = 64;
struct PagePool {
  std::mutex lock;
  char* pages[kPoolPages] = {};
  size_t count = 0;
};
static_assert(std::is_trivially_destructible_v<PagePool>);
constinit PagePool g_pool;
PagePool& pool() { return g_pool; }

char* page_memory_new(int32_t size) {
  if (size == TVR_MEM_PAGE_SIZE) {
    PagePool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.count > 0) {
      char* m = p.pages[--p.count];
      memset(m, 0, TVR_MEM_PAGE_SIZE);
      return m;
    }
  }
  return static_cast<char*>(calloc(1, static_cast<size_t>(size)));
}

// A smaller page is grown back to the default size and kept as well: most
// pages of a finished recording were shrunk a little by compaction, and
// freeing them lets the heap trim what the next manager faults back in.
void page_memory_free(char* memory, int32_t size) {
  if (size <= TVR_MEM_PAGE_SIZE) {
    PagePool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.count < kPoolPages) {
      if (size != TVR_MEM_PAGE_SIZE) {
        char* grown = static_cast<char*>(realloc(memory, TVR_MEM_PAGE_SIZE));
        if (!grown) {
          free(memory);
          return;
        }
        memory = grown;
      }
      p.pages[p.count++] = memory;
      return;
    }
  }
  free(memory);
}

}  // namespace

void itvrMemPagesRelease() {
  PagePool& p = pool();
  std::lock_guard<std::mutex> hold(p.lock);
  while (p.count > 0) free(p.pages[--p.count]);
}

namespace {

// Bytes for the process-wide total, added once when the call ends.
void add_total(TvrMemMgr* mgr, int64_t bytes) { mgr->pending_total += bytes; }

void flush_total(TvrMemMgr* mgr) {
  if (mgr->pending_total == 0) return;
  itvrHandleMemoryAdd(mgr->pending_total);
  mgr->pending_total = 0;
}

[[gnu::noinline]] void add_header_chunk(TvrMemMgr* mgr) {
  auto* chunk = static_cast<TvrMemBlock*>(getmem(kHeadersPerChunk * sizeof(TvrMemBlock)));
  xar_alloc_or_append(&mgr->header_chunks, 1, sizeof(void*), 8, &chunk);
  for (int i = kHeadersPerChunk - 1; i >= 0; --i) {
    chunk[i].page = reinterpret_cast<TvrMemPage*>(mgr->free_headers);
    mgr->free_headers = &chunk[i];
  }
}

inline TvrMemBlock* new_header(TvrMemMgr* mgr) {
  if (!mgr->free_headers) [[unlikely]]
    add_header_chunk(mgr);
  TvrMemBlock* b = mgr->free_headers;
  mgr->free_headers = reinterpret_cast<TvrMemBlock*>(b->page);
  memset(b, 0, sizeof *b);
  mgr->live_headers++;
  add_total(mgr, sizeof(TvrMemBlock));
  return b;
}

// Back on the manager's free list; the caller takes its bytes off the
// total (free_page does so once for the whole page).
void unlink_header(TvrMemMgr* mgr, TvrMemBlock* b) {
  mgr->live_headers--;
  b->position = nullptr;
  b->page = reinterpret_cast<TvrMemPage*>(mgr->free_headers);
  mgr->free_headers = b;
}

void free_header(TvrMemMgr* mgr, TvrMemBlock* b) {
  add_total(mgr, -static_cast<int64_t>(sizeof(TvrMemBlock)));
  unlink_header(mgr, b);
}

// Hole lists keep their order: the search takes the last listed fit. A
// removal followed by an append is one overwrite when the removed hole is
// the last listed, which is the common case of carving a page from its
// front (the rest of a split hole is the newest hole).
void raise_max_hole(TvrMemMgr* mgr, const TvrMemPage* page, int32_t size) {
  int32_t& bound = mgr->max_holes[page->index];
  if (size > bound) bound = size;
}

constexpr uint16_t kHoleAtUnknown = 0xFFFF;

void set_hole_at(TvrMemBlock* b, int32_t i) {
  b->hole_at = i < kHoleAtUnknown ? static_cast<uint16_t>(i) : kHoleAtUnknown;
}

void hole_add(TvrMemMgr* mgr, TvrMemPage* page, TvrMemBlock* b) {
  if (page->holes)
    XAR_APPEND(&page->holes, 1, &b);
  else
    xar_alloc_or_append(&page->holes, 1, sizeof(TvrMemBlock*), 16, &b);
  set_hole_at(b, page->hole_count);
  page->hole_count++;
  raise_max_hole(mgr, page, b->size);
}

void hole_remove_at(TvrMemPage* page, int32_t i) {
  if (i == page->hole_count - 1)
    XAR_SHRINK(&page->holes, 1);
  else
    xar_remove(&page->holes, i, 1);
  page->hole_count--;
}

int32_t hole_index(const TvrMemPage* page, const TvrMemBlock* b) {
  int32_t i = page->hole_count - 1;
  if (b->hole_at != kHoleAtUnknown) i = std::min<int32_t>(b->hole_at, i);
  for (; i >= 0; --i)
    if (page->holes[i] == b) return i;
  return -1;
}

void hole_remove(TvrMemPage* page, TvrMemBlock* b) {
  int32_t i = hole_index(page, b);
  if (i >= 0) hole_remove_at(page, i);
}

// The hole listed at i leaves the list and b joins it at the end.
void hole_replace_at(TvrMemMgr* mgr, TvrMemPage* page, int32_t i, TvrMemBlock* b) {
  if (i == page->hole_count - 1) {
    page->holes[i] = b;
    set_hole_at(b, i);
    raise_max_hole(mgr, page, b->size);
    return;
  }
  hole_remove_at(page, i);
  hole_add(mgr, page, b);
}

// A hole grew in place (it took over a neighbour).
void hole_grew(TvrMemMgr* mgr, const TvrMemPage* page, const TvrMemBlock* b) {
  raise_max_hole(mgr, page, b->size);
}

[[gnu::noinline, gnu::cold]] void debug_after_op(TvrMemMgr* mgr, int level) {
  if (level >= 1) itvrCheckMemSegments(mgr);
  if (level >= 2) itvrMemMgrDump(mgr);
}

inline void after_op(TvrMemMgr* mgr) {
  flush_total(mgr);
  if (int level = debug_level(); level > 0) [[unlikely]]
    debug_after_op(mgr, level);
}

TvrMemPage* add_page(TvrMemMgr* mgr, int32_t size) {
  auto* page = static_cast<TvrMemPage*>(getmem(sizeof(TvrMemPage)));
  page->memory = page_memory_new(size);
  if (!page->memory) {
    rlsmem(page);
    return nullptr;
  }
  page->size = size;
  page->holes = nullptr;
  page->hole_count = 0;
  page->index = mgr->page_count;
  if (mgr->page_count == mgr->max_holes_room) {
    // Grown with the page array; getmem ends the process when exhausted.
    int32_t room = mgr->max_holes_room ? mgr->max_holes_room * 2 : 8;
    auto* bounds = static_cast<int32_t*>(getmem(room * static_cast<int>(sizeof(int32_t))));
    if (mgr->max_holes) {
      memcpy(bounds, mgr->max_holes, static_cast<size_t>(mgr->page_count) * sizeof(int32_t));
      rlsmem(mgr->max_holes);
    }
    mgr->max_holes = bounds;
    mgr->max_holes_room = room;
  }
  mgr->max_holes[page->index] = 0;
  TvrMemBlock* hole = new_header(mgr);
  hole->position = page->memory;
  hole->page = page;
  hole->size = size - kHdr;
  hole->busy = 0;
  hole->prev_size = 0;
  back_ref(page->memory) = hole;
  hole_add(mgr, page, hole);
  xar_alloc_or_append(&mgr->pages, 1, sizeof(TvrMemPage*), 8, &page);
  mgr->page_count++;
  add_total(mgr, size + static_cast<int64_t>(sizeof(TvrMemPage)) + sizeof(void*));
  if (debug_level() >= 3)
    out_printf("Adding new page of %d bytes.  Total Pages:%d\n", size, mgr->page_count);
  return page;
}

// keep_headers: the page's block headers go back to the manager's free
// list; a manager being destroyed frees their chunks and the total of all
// its headers at once instead.
[[gnu::noinline]] void free_page(TvrMemMgr* mgr, TvrMemPage* page, bool keep_headers) {
  const int32_t at = page->index;
  if (at < 0 || at >= mgr->page_count || mgr->pages[at] != page) {
    dbg_err_crash("itvrMemMgrFreePage", "page not found in MemManager's page list");
    return;
  }
  // Every block header of the page, walked by position.
  int64_t headers = 0;
  for (char* p = page->memory; keep_headers && p < page_end(page);) {
    TvrMemBlock* b = back_ref(p);
    p += b->size + kHdr;
    unlink_header(mgr, b);
    ++headers;
  }
  if (page->holes) XAR_FREE(&page->holes);
  add_total(mgr, -(page->size + static_cast<int64_t>(sizeof(TvrMemPage)) + sizeof(void*) +
                   headers * static_cast<int64_t>(sizeof(TvrMemBlock))));
  page_memory_free(page->memory, page->size);
  rlsmem(page);
  xar_remove(&mgr->pages, at, 1);
  mgr->page_count--;
  memmove(mgr->max_holes + at, mgr->max_holes + at + 1,
          static_cast<size_t>(mgr->page_count - at) * sizeof(int32_t));
  for (int32_t i = at; i < mgr->page_count; ++i) mgr->pages[i]->index = i;
}

// The last page at or below from whose largest-hole bound is at least
// size; -1 when there is none.
inline int32_t page_at_or_below(const int32_t* bounds, int32_t from, int32_t size) {
  int32_t p = from;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi32(size - 1);
  for (; p >= 3; p -= 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bounds + p - 3));
    const int fits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, below)));
    if (fits) return p - 3 + (31 - __builtin_clz(static_cast<unsigned>(fits)));
  }
#endif
  for (; p >= 0; --p)
    if (bounds[p] >= size) return p;
  return -1;
}

// Page p's holes, last listed first: a hole of exactly size, or one that
// leaves a hole of at least 8 after splitting (*at its index). Finding
// none makes the page's largest-hole bound exact.
[[gnu::always_inline]] inline TvrMemBlock* page_hole(TvrMemMgr* mgr, int32_t p, int32_t size,
                                                    int32_t* at) {
  const int32_t split = size + 16;  // sizes stay below kMaxPage
  TvrMemBlock* const* holes = mgr->pages[p]->holes;
  const int32_t count = mgr->pages[p]->hole_count;
  for (int32_t h = count - 1; h >= 0; --h) {
    const int32_t hs = holes[h]->size;
    if ((hs == size) | (hs >= split)) {
      *at = h;
      return holes[h];
    }
  }
  int32_t largest = 0;
  for (int32_t h = 0; h < count; ++h) largest = std::max(largest, holes[h]->size);
  mgr->max_holes[p] = largest;
  return nullptr;
}

// find_hole's search at the debug levels that check each page it passes.
[[gnu::noinline, gnu::cold]] TvrMemBlock* find_hole_checked(TvrMemMgr* mgr, int32_t size,
                                                            int32_t* at) {
  for (int32_t p = mgr->page_count - 1; p >= 0; --p) {
    const TvrMemPage* page = mgr->pages[p];
    if (page->hole_count != (page->holes ? XAR_COUNT(&page->holes) : 0))
      dbg_err_crash("itvrCheckMemSegments", "hole count mismatch");
    if (mgr->max_holes[p] < size) continue;
    if (TvrMemBlock* b = page_hole(mgr, p, size, at)) return b;
  }
  return nullptr;
}

// Newest page first, its holes last listed first (page_hole). The hole
// stays listed. A page whose largest hole is below the request cannot fit
// it and is skipped (max_holes holds an upper bound, made exact by every
// search of the page that finds nothing).
[[gnu::always_inline]] inline TvrMemBlock* find_hole(TvrMemMgr* mgr, int32_t size, int32_t* at) {
  if (debug_level() > 0) [[unlikely]]
    return find_hole_checked(mgr, size, at);
  for (int32_t p = page_at_or_below(mgr->max_holes, mgr->page_count - 1, size); p >= 0;
       p = page_at_or_below(mgr->max_holes, p - 1, size))
    if (TvrMemBlock* b = page_hole(mgr, p, size, at)) return b;
  return nullptr;
}

// The page size for a request that found no hole; 0 when none can hold it.
int64_t page_size_for(int64_t request, int64_t page_size) {
  if (page_size < 0) page_size = std::max<int64_t>(request, TVR_MEM_PAGE_SIZE);
  if (page_size < request) {
    dbg_err_warn("MemMgrAllocateHandle", "Page size requested invalid");
    page_size = request;
  }
  if (page_size < request + kHdr)
    page_size = request + kHdr;
  else if (page_size - request - kHdr < 16)
    page_size = request + 24;
  return page_size > kMaxPage ? 0 : page_size;
}

// Takes hole b, listed at index at, for size bytes: it leaves the list and
// the rest of a split joins it.
[[gnu::always_inline]] inline void take_block(TvrMemMgr* mgr, TvrMemBlock* b, int32_t at,
                                              int32_t size, int16_t clear) {
  if (b->size != size) {
    TvrMemBlock* rest = new_header(mgr);
    rest->page = b->page;
    rest->position = b->position + kHdr + size;
    rest->size = b->size - size - kHdr;
    rest->busy = 0;
    rest->prev_size = size;
    back_ref(rest->position) = rest;
    b->size = size;
    fix_next_prev_size(rest);
    hole_replace_at(mgr, b->page, at, rest);
  } else {
    hole_remove_at(b->page, at);
  }
  b->busy = 1;
  b->prev_free = 0;  // a hole's neighbours are busy
  if (clear) memset(b->position + kHdr, 0, static_cast<size_t>(size));
}

// No hole fits: the request's own page, its one hole listed at *at.
[[gnu::noinline]] TvrMemBlock* hole_of_new_page(TvrMemMgr* mgr, int64_t size, int64_t page_size,
                                                int32_t* at) {
  int64_t ps = page_size_for(size, page_size);
  if (ps == 0) {
    out_printf("Out of memory resources while allocating %d bytes.\n", static_cast<int>(size));
    if (debug_level() > 0) itvrMemMgrDump(mgr);
    return nullptr;
  }
  TvrMemPage* page = add_page(mgr, static_cast<int32_t>(ps));
  if (!page) {
    out_printf("Out of memory resources while allocating %d bytes.\n", static_cast<int>(size));
    return nullptr;
  }
  *at = page->hole_count - 1;
  return page->holes[*at];
}

[[gnu::always_inline]] inline TvrStatus allocate(TvrMemMgr* mgr, int64_t size, int64_t page_size,
                                                 int16_t clear, TvrMemBlock** out) {
  int32_t at = -1;
  TvrMemBlock* b = find_hole(mgr, static_cast<int32_t>(size), &at);
  if (!b) {
    b = hole_of_new_page(mgr, size, page_size, &at);
    if (!b) return TVR_FAILED;
  }
  take_block(mgr, b, at, static_cast<int32_t>(size), clear);
  *out = b;
  return TVR_OK;
}

// Hole b: merged with a free neighbour before and after it; the page goes
// when one hole covers it.
// The list ends as if b joined it and each header taken over left it: a
// block that merges into the free one before it never shows up, and the
// free one after it gives up its place to b.
[[gnu::always_inline]] inline void release_block(TvrMemMgr* mgr, TvrMemBlock* b) {
  TvrMemPage* page = b->page;
  b->busy = 0;
  // A block whose flag is clear has a busy block before it (or none): its
  // header and page bytes stay unread.
  TvrMemBlock* p = b->prev_free ? prev_block(b) : nullptr;
  TvrMemBlock* n = next_block(b);
  const bool into_prev = p && !p->busy;
  if (into_prev) {
    p->size += b->size + kHdr;
    free_header(mgr, b);
    b = p;
    fix_next_prev_size(b);
  }
  if (n && !n->busy) {
    b->size += n->size + kHdr;
    int32_t at = hole_index(page, n);
    if (into_prev) {
      if (at >= 0) hole_remove_at(page, at);
      hole_grew(mgr, page, b);
    } else if (at >= 0) {
      hole_replace_at(mgr, page, at, b);
    } else {
      hole_add(mgr, page, b);
    }
    free_header(mgr, n);
    fix_next_prev_size(b);
  } else {
    if (n) n->prev_free = 1;
    if (into_prev)
      hole_grew(mgr, page, b);
    else
      hole_add(mgr, page, b);
  }
  const bool covers_page =
      page->hole_count == 1 && b->position == page->memory && b->size == page->size - kHdr;
  if (covers_page) [[unlikely]]
    free_page(mgr, page, true);
}

// After the move the caller's handle describes the new block and other the
// old one.
void swap_headers(TvrMemBlock* a, TvrMemBlock* other) {
  back_ref(a->position) = other;
  back_ref(other->position) = a;
  std::swap(*a, *other);
  // Hole lists hold header pointers: neither block is a hole here.
}

int64_t growth_page_size(int64_t size) {
  int64_t ps = TVR_MEM_PAGE_SIZE;
  while (ps < size + kHdr && ps <= kMaxPage) ps *= 2;
  return ps;
}

[[gnu::noinline]] int64_t round8_reported(int64_t size, const char* name) {
  if (size % 8 != 0) {
    dbg_err_warn(name, "Size requested must be 8-byte multiple");
    size = (size + 7) / 8 * 8;
  }
  if (size > TVR_MEM_HUGE_BLOCK) dbg_err_warn(name, "Huge memory block");
  return size;
}

inline int64_t round8(int64_t size, const char* name) {
  if ((size % 8 != 0) | (size > TVR_MEM_HUGE_BLOCK)) [[unlikely]]
    return round8_reported(size, name);
  return size;
}

// Moves the caller's block into a new one of size bytes.
TvrStatus move_block(TvrMemMgr* mgr, TvrMemBlock* h, int64_t size, int64_t page_size,
                     int16_t clear) {
  TvrMemBlock* fresh = nullptr;
  if (allocate(mgr, size, page_size, clear, &fresh) != TVR_OK) return TVR_FAILED;
  int32_t keep = std::min<int32_t>(h->size, static_cast<int32_t>(size));
  memcpy(fresh->position + kHdr, h->position + kHdr, static_cast<size_t>(keep));
  swap_headers(h, fresh);
  release_block(mgr, fresh);
  if (mgr->relocate) mgr->relocate(mgr, h->position + kHdr, 0);
  return TVR_OK;
}

TvrStatus resize(TvrMemMgr* mgr, TvrMemBlock** handle, int32_t size32, int16_t clear) {
  if (!mgr || !handle) return TVR_FAILED;
  if (size32 < 0) {
    dbg_err_crash("MHMemMgrResizeHandle", "MemMgrResizeHandle: Bad call with negative size\n");
    return TVR_FAILED;
  }
  if (size32 == 0) return MemMgrFreeHandle(mgr, handle);
  if (!*handle) return MemMgrAllocateHandle(mgr, size32, -1, clear, handle);
  int64_t size = round8(size32, "MHMemMgrResizeHandle");
  if (size > kMaxPage - kHdr) return TVR_FAILED;
  TvrMemBlock* h = *handle;
  int64_t diff = size - h->size;
  if (diff == 0) return TVR_OK;
  TvrStatus rc = TVR_OK;
  if (diff < 0 && diff > -16) {
    dbg_err_warn("MHMemMgrResizeHandle", "Tiny application request");
    rc = move_block(mgr, h, size, -1, 0);
  } else if (diff < 0) {
    TvrMemBlock* hole = new_header(mgr);
    hole->page = h->page;
    hole->position = h->position + kHdr + size;
    hole->size = static_cast<int32_t>(-diff - kHdr);
    if (hole->size < 8) dbg_err_crash("MHMemMgrResizeHandle", "Bad sized hole created");
    hole->busy = 0;
    hole->prev_size = static_cast<int32_t>(size);
    back_ref(hole->position) = hole;
    h->size = static_cast<int32_t>(size);
    fix_next_prev_size(hole);
    // Merged with a free block after it, the new hole takes its place in the
    // list order (joined at the end, the other one gone).
    TvrMemBlock* n = next_block(hole);
    int32_t at = n && !n->busy ? hole_index(h->page, n) : -1;
    if (n && !n->busy) {
      hole->size += n->size + kHdr;
      free_header(mgr, n);
      fix_next_prev_size(hole);
    }
    if (at >= 0)
      hole_replace_at(mgr, h->page, at, hole);
    else
      hole_add(mgr, h->page, hole);
  } else {
    TvrMemBlock* n = next_block(h);
    if (n && !n->busy && n->size > diff) {
      int32_t n_size = n->size;
      char* old_end = h->position + kHdr + h->size;
      // The hole moves up by the difference and shrinks by it.
      n->position += diff;
      n->size = static_cast<int32_t>(n_size - diff);
      h->size = static_cast<int32_t>(size);
      n->prev_size = h->size;
      back_ref(n->position) = n;
      fix_next_prev_size(n);
      if (clear) memset(old_end, 0, static_cast<size_t>(diff));
    } else {
      // A cleared new block keeps its added bytes zero after the copy.
      rc = move_block(mgr, h, size, growth_page_size(size), clear);
    }
  }
  if (debug_level() >= 4)
    out_printf("*****Resizing from %d to %d bytes\n", static_cast<int>(size - diff),
               static_cast<int>(size));
  after_op(mgr);
  return rc;
}

}  // namespace

TvrStatus itvrMemMgrCreate(TvrMemMgr** mgr, TvrMemRelocFn relocate) {
  if (!mgr || *mgr) return TVR_FAILED;
  int level = debug_level();
  *mgr = static_cast<TvrMemMgr*>(getmem(sizeof(TvrMemMgr)));
  (*mgr)->relocate = relocate;
  itvrHandleMemoryAdd(sizeof(TvrMemMgr));
  if (level >= 5) {
    dbg_err_set_reports(1);
    set_crash_by_signal(1);
  }
  if (level >= 2) itvrMemMgrDump(*mgr);
  return TVR_OK;
}

TvrStatus itvrMemMgrDestroy(TvrMemMgr** mgr) {
  if (!mgr || !*mgr) return TVR_OK;
  if (debug_level() >= 2) itvrMemMgrDump(*mgr);
  while ((*mgr)->page_count > 0)
    free_page(*mgr, (*mgr)->pages[(*mgr)->page_count - 1], false);
  add_total(*mgr, -(*mgr)->live_headers * static_cast<int64_t>(sizeof(TvrMemBlock)) -
                      static_cast<int64_t>(sizeof(TvrMemMgr)));
  flush_total(*mgr);
  if ((*mgr)->pages) XAR_FREE(&(*mgr)->pages);
  if ((*mgr)->max_holes) rlsmem((*mgr)->max_holes);
  int chunks = (*mgr)->header_chunks ? XAR_COUNT(&(*mgr)->header_chunks) : 0;
  for (int i = 0; i < chunks; ++i) rlsmem((*mgr)->header_chunks[i]);
  if ((*mgr)->header_chunks) XAR_FREE(&(*mgr)->header_chunks);
  rlsmem(*mgr);
  *mgr = nullptr;
  return TVR_OK;
}

TvrStatus MemMgrAllocateHandle(TvrMemMgr* mgr, int32_t size32, int32_t page_size, int16_t clear,
                               TvrMemBlock** out) {
  if (!mgr || !out) return TVR_FAILED;
  if (size32 < 0) {
    dbg_err_crash("MemMgrAllocateHandle", "Bad call with negative size");
    return TVR_INVALID;
  }
  int64_t size = round8(size32 == 0 ? 8 : size32, "MemMgrAllocateHandle");
  if (size > kMaxPage - kHdr) return TVR_FAILED;
  if (debug_level() >= 4) out_printf("*****Allocating %d bytes\n", static_cast<int>(size));
  TvrStatus rc = allocate(mgr, size, page_size, clear, out);
  if (rc == TVR_OK)
    after_op(mgr);
  else
    flush_total(mgr);
  return rc;
}

TvrStatus MemMgrFreeHandle(TvrMemMgr* mgr, TvrMemBlock** handle) {
  if (!mgr || !handle || !*handle) return TVR_OK;
  if (debug_level() >= 4) out_printf("*****Releasing %d bytes\n", static_cast<int>((*handle)->size));
  release_block(mgr, *handle);
  *handle = nullptr;
  after_op(mgr);
  return TVR_OK;
}

TvrStatus MemMgrResizeHandle(TvrMemMgr* mgr, TvrMemBlock** handle, int32_t size, int16_t clear) {
  return resize(mgr, handle, size, clear);
}

TvrStatus itvrMemMgrResize(TvrMemMgr* mgr, TvrMemBlock** handle, int32_t size) {
  return resize(mgr, handle, size, 0);
}

TvrStatus itvrMemMgrResizeData(TvrMemMgr* mgr, TvrMemBlock** handle, int32_t size, int16_t clear,
                               void** old_end) {
  int32_t old = handle && *handle ? (*handle)->size : 0;
  TvrStatus rc = resize(mgr, handle, size, clear);
  if (old_end) *old_end = rc == TVR_OK && *handle ? (*handle)->position + kHdr + old : nullptr;
  return rc;
}

TvrStatus itvrMemMgrResizeDataPtr(TvrMemMgr* mgr, void** data, int32_t size) {
  return itvrMemMgrGrowDataPtr(mgr, data, size, 0, nullptr);
}

TvrStatus itvrMemMgrGrowDataPtr(TvrMemMgr* mgr, void** data, int32_t size, int16_t clear,
                                void** old_end) {
  if (!data) return TVR_FAILED;
  TvrMemBlock* h = itvrMemMgrHandleOf(*data);
  TvrStatus rc = itvrMemMgrResizeData(mgr, &h, size, clear, old_end);
  *data = itvrMemMgrData(h);
  return rc;
}

TvrStatus itvrMemMgrGetData(const TvrMemBlock* handle, void** out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = itvrMemMgrData(handle);
  return handle ? TVR_OK : TVR_FAILED;
}

void* itvrMemMgrData(const TvrMemBlock* handle) {
  return handle ? handle->position + kHdr : nullptr;
}

TvrMemBlock* itvrMemMgrHandleOf(void* data) {
  return data ? back_ref(static_cast<char*>(data) - kHdr) : nullptr;
}

TvrStatus itvrMemMgrFreeData(TvrMemMgr* mgr, void** data) {
  if (!data || !*data) return TVR_OK;
  TvrMemBlock* h = itvrMemMgrHandleOf(*data);
  *data = nullptr;
  return MemMgrFreeHandle(mgr, &h);
}

int64_t itvrMemMgrGetTotalSize(const TvrMemMgr* mgr) {
  int64_t total = 0;
  for (int32_t i = 0; mgr && i < mgr->page_count; ++i) total += mgr->pages[i]->size;
  return total;
}

TvrStatus itvrMemMgrCompact(TvrMemMgr* mgr) {
  if (!mgr) return TVR_OK;
  for (int32_t p = 0; p < mgr->page_count; ++p) {
    TvrMemPage* page = mgr->pages[p];
    if (page->hole_count == 0) continue;
    std::sort(page->holes, page->holes + page->hole_count,
              [](const TvrMemBlock* a, const TvrMemBlock* b) { return a->position < b->position; });
    for (int32_t h = 0; h < page->hole_count; ++h) set_hole_at(page->holes[h], h);
    TvrMemBlock* last = page->holes[page->hole_count - 1];
    if (last->position + last->size + kHdr != page_end(page) || last->position == page->memory)
      continue;
    int32_t cut = last->size + kHdr;
    hole_remove(page, last);
    free_header(mgr, last);
    char* old_memory = page->memory;
    page->size -= cut;
    char* shrunk = static_cast<char*>(realloc(page->memory, static_cast<size_t>(page->size)));
    if (shrunk) page->memory = shrunk;
    add_total(mgr, -static_cast<int64_t>(cut));
    if (page->memory == old_memory) continue;
    for (char* q = page->memory; q < page_end(page);) {
      TvrMemBlock* b = back_ref(q);
      b->position = q;
      if (b->busy && mgr->relocate) mgr->relocate(mgr, q + kHdr, 0);
      q += b->size + kHdr;
    }
  }
  after_op(mgr);
  return TVR_OK;
}

TvrStatus itvrMemMgrDump(const TvrMemMgr* mgr) {
  if (!mgr) return TVR_OK;
  out_printf("**MemManager has %d pages\n", mgr->page_count);
  out_printf("Total memory in use by memory handles: %d bytes\n",
             static_cast<int>(itvrHandleMemoryTotal()));
  if (debug_level() == 2) return TVR_OK;
  for (int32_t p = 0; p < mgr->page_count; ++p) {
    const TvrMemPage* page = mgr->pages[p];
    out_printf("****PAGE %d\n", p);
    out_printf("    SIZE %d bytes\n", page->size);
    int n = 0;
    for (char* q = page->memory; q < page_end(page); ++n) {
      const TvrMemBlock* b = back_ref(q);
      out_printf("******Block %d: Addr:%d, Size:%d bytes, PrevSize:%d, Status:%s\n", n,
                 static_cast<int>(q - page->memory), b->size, b->prev_size,
                 b->busy ? "BUSY" : "FREE");
      if (b->size < 0) break;
      q += b->size + kHdr;
    }
  }
  return TVR_OK;
}

namespace {
int check_block(const TvrMemPage* page, const TvrMemBlock* b, bool report) {
  int bad = 0;
  auto fail = [&](const char* what) {
    ++bad;
    if (report) dbg_err_crash("itvrCheckMemBlockHdr", "%s", what);
  };
  if (b->position < page->memory || b->position + kHdr > page_end(page)) {
    fail("Blocks outside memory page!");
    return bad;
  }
  if (back_ref(b->position) != b) fail("Bad xref pointers");
  if (b->page != page) fail("Bad page setting");
  if (b->size < 8 || b->size % 8 != 0) fail("Bad block size");
  if (b->position + kHdr + static_cast<int64_t>(b->size) > page_end(page))
    fail("Blocks outside memory page!");
  if (b->position == page->memory && b->prev_size != 0) fail("Bad first block prev_block_size");
  return bad;
}
}  // namespace

int itvrMemMgrViolations(const TvrMemMgr* mgr) {
  if (!mgr) return 0;
  int bad = 0;
  for (int32_t p = 0; p < mgr->page_count; ++p) {
    const TvrMemPage* page = mgr->pages[p];
    int listed = page->holes ? XAR_COUNT(&page->holes) : 0;
    if (listed != page->hole_count) {
      ++bad;
      dbg_err_crash("itvrCheckMemSegments", "hole count mismatch");
    }
    for (int32_t h = 0; h < listed; ++h) bad += check_block(page, page->holes[h], true);
    // The search skips the page by its bound: no listed hole may exceed it.
    bool bound_ok = page->index == p;
    for (int32_t h = 0; bound_ok && h < listed; ++h)
      bound_ok = page->holes[h]->size <= mgr->max_holes[p];
    if (!bound_ok) {
      ++bad;
      dbg_err_crash("itvrCheckMemSegments", "page index or largest-hole bound out of step");
    }
    // A lookup scans down from a hole's remembered index.
    bool at_ok = true;
    for (int32_t h = 0; at_ok && h < listed; ++h) at_ok = page->holes[h]->hole_at >= h;
    if (!at_ok) {
      ++bad;
      dbg_err_crash("itvrCheckMemSegments", "hole list index below its place");
    }
    int32_t prev = 0;
    bool prev_free = false;
    int free_blocks = 0;
    int64_t covered = 0;
    for (char* q = page->memory; q < page_end(page);) {
      const TvrMemBlock* b = back_ref(q);
      int here = check_block(page, b, true);
      bad += here;
      if (here) break;
      if (b->prev_size != prev) {
        ++bad;
        dbg_err_crash("itvrCheckMemBlockHdr", "Non matching prev sizes");
      }
      if (prev_free && !b->prev_free) {
        ++bad;
        dbg_err_crash("itvrCheckMemBlockHdr", "Block after a hole not marked");
      }
      if (!b->busy) {
        ++free_blocks;
        if (prev_free) {
          ++bad;
          dbg_err_crash("itvrCheckMemBlockHdr", "Found two contiguous free blocks!");
        }
        bool listed_hole = false;
        for (int32_t h = 0; h < listed; ++h) listed_hole |= page->holes[h] == b;
        if (!listed_hole) {
          ++bad;
          dbg_err_crash("itvrCheckMemBlockHdr", "Cannot locate free block in holes list!");
        }
      }
      prev_free = !b->busy;
      prev = b->size;
      covered += b->size + kHdr;
      q += b->size + kHdr;
    }
    if (covered != page->size || free_blocks != listed) {
      ++bad;
      dbg_err_crash("itvrCheckMemSegments", "Bad block counts");
    }
  }
  return bad;
}

TvrStatus itvrCheckMemSegments(const TvrMemMgr* mgr) {
  itvrMemMgrViolations(mgr);
  return TVR_OK;
}

int itvrMemMgrDebugLevel() { return debug_level(); }

void itvrMemMgrSetDebugLevel(int level) {
  debug_level();
  g_debug_level.store(level < 0 ? 0 : level > 5 ? 5 : level);
}
