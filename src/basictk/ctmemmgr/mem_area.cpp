// Memory areas, pools and block carving.
#include <cstring>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_base.h"
#include "basictk/baselib/ziz_tls.h"
#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/ctmemmgr_int.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// ---- Memory areas ----

constexpr int kDefaultAreaUnits = 8179;  // 65,432 bytes

// An area is named to callers by its index in the table, never by a pointer to this record,
// because growing the table can move the records. Chunks up to `current` have been carved from;
// later ones are idle chunks that a reset left for reuse.
struct MemArea {
  void** chunks;  // expandable array of chunk blocks
  int used;       // 8-byte units used in the current chunk
  int chunk_units;
  int current;
  int in_use;
};

MemArea* g_areas = nullptr;  // expandable array of records

// Returns a reference so that the unload can null the pointer. The initializer runs once, so no
// new mutex is made after that; MemLockScope accepts the null and then simply doesn't lock.
thrMutex*& area_lock_slot() {
  static thrMutex* m = [] {
    zizLockStatics();
    thrMutex* made = thrCreateRecursiveMutex();
    zizUnlockStatics();
    return made;
  }();
  return m;
}
thrMutex* area_lock() { return area_lock_slot(); }

class AreaLock : public MemLockScope {
 public:
  AreaLock() : MemLockScope(area_lock()) {}
};

// The area record, or null after raising "Memory error." for a bad index.
MemArea* area_at(int area) {
  if (area < 0 || area >= XAR_COUNT(&g_areas) || !g_areas[area].in_use) {
    error_break("Memory error.");
    return nullptr;
  }
  return &g_areas[area];
}

void* new_chunk(MemArea* a) {
  void* chunk = getmem(a->chunk_units * 8);
  XAR_APPEND(&a->chunks, 1, &chunk);
  return chunk;
}

}  // namespace

int mem_area_create(int size) {
  AreaLock lock;
  if (!g_areas) g_areas = static_cast<MemArea*>(xar_alloc(0, sizeof(MemArea), 4));
  int n = XAR_COUNT(&g_areas);
  // The lowest free slot is taken first, so the index of a freed area is soon handed out again and
  // must not be used after mem_area_free.
  int index = 0;
  while (index < n && g_areas[index].in_use) ++index;
  if (index == n) XAR_EXTEND(&g_areas, 1);
  MemArea* a = &g_areas[index];
  a->chunks = static_cast<void**>(xar_alloc(0, sizeof(void*), 4));
  a->used = 0;
  // Sizes round down to whole units: 100 bytes give 12 units (96 bytes), and 1 to 7 bytes still
  // give one unit.
  a->chunk_units = size < 1 ? kDefaultAreaUnits : (size / 8 > 0 ? size / 8 : 1);
  a->current = 0;
  a->in_use = 1;
  new_chunk(a);
  return index;
}

// Requests round up to 8-byte units: 20 bytes take 3 units, and with `used` at 10 they start at
// byte 80. A block never spans chunks, so one larger than a chunk is refused; when a request moves
// on to the next chunk, the tail of the old one stays idle until a reset.
void* mem_area_getmem(int area, int size) {
  AreaLock lock;
  MemArea* a = area_at(area);
  if (!a) return nullptr;
  int units = (size + 7) / 8;
  if (a->used + units <= a->chunk_units) {
    char* chunk = static_cast<char*>(a->chunks[a->current]);
    void* p = chunk + 8 * int64_t{a->used};
    a->used += units;
    return p;
  }
  if (units > a->chunk_units) {
    // Unlocked before raising, since error_break may not come back here to run the destructor;
    // release() also keeps the destructor from unlocking twice.
    lock.release();
    error_break("Memory error.");
    return nullptr;
  }
  // Chunks kept by a reset are zeroed and reused in order before new ones.
  if (a->current + 1 < XAR_COUNT(&a->chunks)) {
    a->current++;
  } else {
    new_chunk(a);
    a->current = XAR_COUNT(&a->chunks) - 1;
  }
  a->used = units;
  return a->chunks[a->current];
}

void mem_area_free(int area) {
  AreaLock lock;
  MemArea* a = area_at(area);
  if (!a) return;
  for (int i = 0; i < XAR_COUNT(&a->chunks); ++i) rlsmem(a->chunks[i]);
  XAR_FREE(&a->chunks);
  a->in_use = 0;
  a->used = 0;
  a->current = 0;
}

// All blocks handed out from the area become invalid, but its chunks stay allocated. Each is
// cleared in full, so later blocks read zero just like those from a fresh getmem chunk.
void mem_area_reset(int area) {
  AreaLock lock;
  MemArea* a = area_at(area);
  if (!a) return;
  a->used = 0;
  a->current = 0;
  for (int i = 0; i < XAR_COUNT(&a->chunks); ++i)
    memset(a->chunks[i], 0, static_cast<size_t>(a->chunk_units) * 8);
}

void mem_area_unload() {
  {
    AreaLock lock;
    // Areas still in use are their owners' to free, who unloaded first.
    XAR_FREE(&g_areas);
  }
  // The inner scope has ended by now, so the mutex is unlocked before it is deleted.
  delete area_lock_slot();
  area_lock_slot() = nullptr;
}

int mem_area_in_use(int area) {
  return area >= 0 && area < XAR_COUNT(&g_areas) && g_areas[area].in_use;
}

// ---- Pools ----

struct PoolChunk {
  int64_t used;
  char* block;
};

struct MemPool {
  int chunk_size;
  PoolChunk* chunks;  // expandable array
  int current;        // -1 before the first chunk
  void** large;       // expandable array of own blocks
};

MemPool* pool_create(int chunk_size) {
  auto* pool = static_cast<MemPool*>(getmem(sizeof(MemPool)));
  pool->chunk_size = chunk_size;
  pool->chunks = static_cast<PoolChunk*>(xar_alloc(0, sizeof(PoolChunk), 4));
  pool->current = -1;
  pool->large = static_cast<void**>(xar_alloc(0, sizeof(void*), 4));
  return pool;
}

// Requests above chunk_size get a block of their own, listed in `large` so that clear and free can
// find it. Others are rounded up to 8 and placed in the newest chunk with room, searching
// backwards: in chunks of 32768, 13 bytes become 16, which don't fit at `used` 32760, so an older
// chunk is tried.
void* pool_getmem(MemPool* pool, int n) {
  if (n > pool->chunk_size) {
    void* block = getmem(n);
    XAR_APPEND(&pool->large, 1, &block);
    return block;
  }
  int64_t b = (int64_t{n} + 7) & ~int64_t{7};
  for (int i = pool->current; i >= 0; --i) {
    PoolChunk& c = pool->chunks[i];
    if (c.used + b <= pool->chunk_size) {
      void* p = c.block + c.used;
      c.used += b;
      return p;
    }
  }
  // `used` starts at b because the caller gets the chunk's first bytes. The fallback of 8 avoids
  // getmem(0), which would give null.
  PoolChunk fresh = {b, static_cast<char*>(getmem(pool->chunk_size > 0 ? pool->chunk_size : 8))};
  XAR_APPEND(&pool->chunks, 1, &fresh);
  pool->current = XAR_COUNT(&pool->chunks) - 1;
  return fresh.block;
}

// Only the first `used` bytes of a chunk need zeroing, as the rest was never handed out. `current`
// can stay, because pool_getmem searches from it down to chunk 0 and so finds all the emptied
// chunks.
void pool_clear(MemPool* pool) {
  for (int i = 0; i < XAR_COUNT(&pool->large); ++i) rlsmem(pool->large[i]);
  XAR_RESIZE(&pool->large, 0);
  for (int i = 0; i < XAR_COUNT(&pool->chunks); ++i) {
    PoolChunk& c = pool->chunks[i];
    memset(c.block, 0, static_cast<size_t>(c.used));
    c.used = 0;
  }
}

void pool_free(MemPool* pool) {
  if (!pool) return;
  for (int i = 0; i < XAR_COUNT(&pool->large); ++i) rlsmem(pool->large[i]);
  for (int i = 0; i < XAR_COUNT(&pool->chunks); ++i) rlsmem(pool->chunks[i].block);
  XAR_FREE(&pool->large);
  XAR_FREE(&pool->chunks);
  rlsmem(pool);
}

namespace {
thrTlsKey* w_zone_key = nullptr;
constexpr int kThreadPoolChunk = 32768;

MemPool* thread_pool() { return w_zone_key ? static_cast<MemPool*>(thrTlsGet(w_zone_key)) : nullptr; }
}  // namespace

void thread_pool_key_init() {
  zizLockStatics();
  if (!w_zone_key) w_zone_key = thrCreateTlsKey();
  zizUnlockStatics();
  thrTlsSet(w_zone_key, nullptr);
}

// The new pool replaces whatever the calling thread's slot holds, so a thread that already has a
// pool must call thread_pool_free first.
void thread_pool_create() {
  if (!w_zone_key) thread_pool_key_init();
  thrTlsSet(w_zone_key, pool_create(kThreadPoolChunk));
}

void thread_pool_free() {
  if (!w_zone_key) return;
  pool_free(thread_pool());
  thrTlsSet(w_zone_key, nullptr);
}

void* thread_pool_getmem(int n) {
  MemPool* pool = thread_pool();
  // A size of zero or less is the request to empty the pool: it invalidates all blocks this thread
  // got from it and returns null.
  if (n <= 0) {
    if (pool) pool_clear(pool);
    return nullptr;
  }
  if (!pool) {
    // A thread that never made its pool gets one rather than a null block.
    thread_pool_create();
    pool = thread_pool();
  }
  return pool_getmem(pool, n);
}

// Threads must free their pools before this call; without the key, thread_pool_free returns at
// once and no longer reaches them.
void thread_pool_key_delete() {
  if (!w_zone_key) {
    zizFatalError("Attempt to delete w_zone_key twice or to delete uninitialized w_zone_key!",
                  "coretools\\ctmemmgr\\wgetmem", 54);
    return;
  }
  thrDeleteObject(w_zone_key);
  w_zone_key = nullptr;
}

// ---- Block carving ----

namespace {
struct CarvedBlock {
  char* block;
  int64_t used;
};
constexpr int kDefaultCarveBlock = 65435;
}  // namespace

// `holder` is the address of the caller's list pointer, which the first carve fills in. `reserve`
// bytes must still fit behind the n bytes but aren't counted as used: with block_size 100 and
// `used` 70, n 20 and reserve 10 fit and leave `used` at 90, while reserve 15 starts a new block.
// Sizes aren't rounded, so carves lie back to back.
void* block_getmem(void* holder, int n, int block_size, int reserve) {
  if (block_size == 0) block_size = kDefaultCarveBlock;
  if (block_size < n + reserve) {
    out_printf("block_getmem: requested size larger than block!\n");
    if (!dbg_code_get()) return nullptr;
    serious_error_exit();
    return nullptr;
  }
  auto** list = static_cast<CarvedBlock**>(holder);
  if (!*list) *list = static_cast<CarvedBlock*>(xar_alloc(0, sizeof(CarvedBlock), 10));
  int count = XAR_COUNT(list);
  // The list doesn't record block sizes, so this test relies on the same block_size being passed
  // for each carve from one holder.
  if (count == 0 || (*list)[count - 1].used + n + reserve > block_size) {
    CarvedBlock fresh = {static_cast<char*>(getmem(block_size)), 0};
    XAR_APPEND(list, 1, &fresh);
    count++;
  }
  CarvedBlock& last = (*list)[count - 1];
  void* p = last.block + last.used;
  last.used += n;
  return p;
}

// Takes back the last n bytes carved from the newest block, even across several carves, but never
// reaches into an earlier block.
void block_truncate(void* holder, int n) {
  auto** list = static_cast<CarvedBlock**>(holder);
  int count = XAR_COUNT(list);
  if (count == 0 || (*list)[count - 1].used < n) {
    out_printf("block_truncate: requested size larger than block!\n");
    if (!dbg_code_get()) return;
    serious_error_exit();
    return;
  }
  CarvedBlock& last = (*list)[count - 1];
  last.used -= n;
  // The bytes given back are handed out again by the next carve: zero them.
  memset(last.block + last.used, 0, static_cast<size_t>(n));
}
