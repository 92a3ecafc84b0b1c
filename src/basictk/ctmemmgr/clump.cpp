// Clumps: fixed-size objects carved from large chain blocks.
#include "basictk/ctmemmgr/clump.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_tls.h"
#include "basictk/ctmemmgr/ct_sort.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/ctmemmgr_int.h"
#include "basictk/report/dbg_err.h"

namespace {

struct ClumpHead {
  int32_t objects;     // objects in use
  int32_t row;
  int32_t first_free;  // slot offset in 8-byte units, -1 for none
  int32_t unused;
  ClumpHead* next;
  ClumpHead* prev;
  ClumpHead* self;  // checked on every release and move
  void* unused2;
};
static_assert(sizeof(ClumpHead) % 16 == 0, "slots must stay 16-byte aligned");

// The 16 bytes in front of each object; the mark sits where a chain block
// keeps its kind tag.
struct SlotHead {
  uint32_t offset;     // own offset in 8-byte units
  int32_t next_free;   // next free slot's offset, -1 for none
  int32_t loop_index;  // memory-loop index of the debugging aids, -1 none
  uint32_t mark;
};
static_assert(sizeof(SlotHead) == 16, "object prefix size");

struct Row {
  char name[32];
  int size;
  int kind;
  ClumpHead* first;
  int per_clump;
};

struct State {
  Row rows[CLUMP_MAX_ROWS];
  // Rows in use. Raised only after the new row's fields are written, so a
  // reader without the lock that sees row < count sees the whole row.
  std::atomic<int> count{0};
  Row* sorted[CLUMP_MAX_ROWS];
  std::atomic<int*> size_cache{nullptr};  // 4096 row indexes by (size + 7) / 8
  // Registrations so far: a "no row" entry of the size cache names the count
  // it was found under, so a later registration makes it stale at once.
  std::atomic<int> registrations{0};
  int clump_bytes = CLUMP_DEFAULT_SIZE;
  int mode_off = 0;
  int auto_rows = 0;
  int strict = 0;  // the manager's strict mode, which turns the rows off
  std::atomic<thrMutex*> lock{nullptr};
};

State& st() {
  static State s;
  return s;
}

constexpr int kCacheEntries = 4096;

thrMutex* clump_lock() {
  if (!st().lock) clump_lock_init();
  return st().lock;
}

class ClumpLock : public MemLockScope {
 public:
  ClumpLock() : MemLockScope(clump_lock()) {}
};

int round8(int n) { return (n + 7) & ~7; }
int stride_of(int size) { return ((size + 15) & ~15) + static_cast<int>(sizeof(SlotHead)); }

SlotHead* slot_at(ClumpHead* c, int offset) {
  return reinterpret_cast<SlotHead*>(reinterpret_cast<char*>(c + 1) + 8 * int64_t{offset});
}
SlotHead* slot_of(const void* p) {
  return const_cast<SlotHead*>(static_cast<const SlotHead*>(p) - 1);
}
ClumpHead* clump_of(const void* p) {
  SlotHead* s = slot_of(p);
  return reinterpret_cast<ClumpHead*>(reinterpret_cast<char*>(s) - 8 * int64_t{s->offset}) - 1;
}

bool valid_row(int row) {
  return row >= 0 && row < st().count &&
         (st().rows[row].kind == CLUMP_KIND_STD || st().rows[row].kind == CLUMP_KIND_USER);
}

[[noreturn]] void clump_damage() {
  serious_error_exit();
  abort();
}

ClumpHead* checked_clump(const void* p) {
  ClumpHead* c = clump_of(p);
  if (c->self != c) clump_damage();
  return c;
}

int row_compare(const void* a, const void* b) {
  auto* ra = static_cast<const Row*>(a);
  auto* rb = static_cast<const Row*>(b);
  if (ra->size != rb->size) return ra->size < rb->size ? -1 : 1;
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

void rebuild_sorted() {
  State& s = st();
  for (int i = 0; i < s.count; ++i) s.sorted[i] = &s.rows[i];
  sort_ptr_array(s.count, row_compare, reinterpret_cast<void**>(s.sorted));
}

int row_register(const char* name, int size, int kind) {
  if (size <= 0) clump_damage();
  if (kind == CLUMP_KIND_STD) size = round8(size);
  State& s = st();
  ClumpLock lock;
  int i = 0;
  bool fresh = false;
  for (; i < CLUMP_MAX_ROWS; ++i) {
    if (i == s.count) {
      fresh = true;
      break;
    }
    Row& r = s.rows[i];
    if (r.kind == CLUMP_KIND_RELEASED) break;
    if (kind == CLUMP_KIND_STD && r.kind == CLUMP_KIND_STD && r.size == size) {
      size_t used = strlen(r.name);
      if (name && name[0] && used < 30) {
        char piece[32];
        snprintf(piece, sizeof piece, " + %.28s", name);
        size_t take = strlen(piece);
        if (take > 30 - used) take = 30 - used;
        memcpy(r.name + used, piece, take);
        r.name[used + take] = '\0';
      }
      return i;
    }
  }
  if (i >= CLUMP_MAX_ROWS) {
    lock.release();
    if (dbg_code_get()) clump_damage();
    return -1;
  }
  Row& r = s.rows[i];
  snprintf(r.name, sizeof r.name, "%s", name ? name : "");
  r.size = size;
  r.first = nullptr;
  r.per_clump = (s.clump_bytes - static_cast<int>(sizeof(ClumpHead))) / stride_of(size);
  r.kind = kind;
  if (fresh) s.count.store(i + 1, std::memory_order_release);
  rebuild_sorted();
  s.registrations.fetch_add(1, std::memory_order_release);
  lock.release();
  if (const MemDebugHooks* hooks = mem_debug_hooks()) hooks->row_reset(i);
  return i;
}

ClumpHead* new_clump(int row) {
  State& s = st();
  Row& r = s.rows[row];
  // A clump is a plain chain block; it must not be served from a clump.
  auto* c = static_cast<ClumpHead*>(manage_memory(s.clump_bytes, nullptr, 0, 0));
  c->objects = 0;
  c->row = row;
  c->first_free = 0;
  c->next = c->prev = nullptr;
  c->self = c;
  int step = stride_of(r.size) / 8;
  for (int i = 0; i < r.per_clump; ++i) {
    SlotHead* slot = slot_at(c, i * step);
    slot->offset = static_cast<uint32_t>(i * step);
    slot->next_free = i + 1 < r.per_clump ? (i + 1) * step : -1;
    slot->loop_index = -1;
    slot->mark = CLUMP_MARK_FREE;
  }
  return c;
}

void unlink_clump(Row& r, ClumpHead* c) {
  if (c->prev) c->prev->next = c->next; else r.first = c->next;
  if (c->next) c->next->prev = c->prev;
  c->next = c->prev = nullptr;
}

void push_front(Row& r, ClumpHead* c) {
  c->prev = nullptr;
  c->next = r.first;
  if (r.first) r.first->prev = c;
  r.first = c;
}

}  // namespace

void clump_lock_init() {
  zizLockStatics();
  if (!st().lock) st().lock = thrCreateRecursiveMutex();
  zizUnlockStatics();
  if (!st().lock && thrIsThreadingEnabled()) {
    out_printf("Error initializing clump lock.  Exiting.\n");
    qor_exit(1);
    exit(1);
  }
}

void clump_unload() {
  State& s = st();
  if (int* cache = s.size_cache.exchange(nullptr)) rlsmem(cache);
  delete s.lock.exchange(nullptr);
}

void clump_env_settings(int clump_bytes, int mode_off, int auto_rows) {
  st().clump_bytes = clump_bytes;
  st().mode_off = mode_off;
  st().auto_rows = auto_rows;
}

void clump_set_strict(int on) { st().strict = on; }

// Set on the thread that allocates the size cache, whose own allocation
// must not come from a row; other threads keep their rows meanwhile.
static thread_local int t_building_cache = 0;

int clumps_off() { return st().mode_off || t_building_cache || st().strict; }

namespace {
// A size cache entry for "no row" while the registration count stands.
int no_row_mark(const State& s) {
  return -2 - (s.registrations.load(std::memory_order_acquire) & 0x3FFFFFFF);
}
// The whole lookup: the cache's first build, the search, the cache update.
[[gnu::noinline]] int row_for_size_search(int size);
}  // namespace

// Every getmem asks: a hit in the size cache (a row, or "no row" under the
// current registration count) answers without the search's frame.
int clump_row_for_size(int size) {
  State& s = st();
  const int* cache = s.size_cache.load(std::memory_order_acquire);
  const int index = (size + 7) / 8;
  if (cache && size > 0 && index < kCacheEntries && !clumps_off()) {
    const int row = __atomic_load_n(&cache[index], __ATOMIC_RELAXED);
    const int no_row = no_row_mark(s);
    if (row == no_row && !s.auto_rows) return -1;
    if (row >= 0 && row < s.count && s.rows[row].kind == CLUMP_KIND_STD && s.rows[row].size == round8(size))
      return row;
  }
  return row_for_size_search(size);
}

namespace {
int row_for_size_search(int size) {
  State& s = st();
  if (clumps_off()) return -1;
  if (!s.size_cache) {
    ClumpLock lock;
    if (!s.size_cache) {
      t_building_cache = 1;
      int* cache = static_cast<int*>(getmem(kCacheEntries * static_cast<int>(sizeof(int))));
      t_building_cache = 0;
      for (int i = 0; i < kCacheEntries; ++i) cache[i] = -1;
      s.size_cache = cache;
    }
  }
  if (size <= 0) clump_damage();
  int b = round8(size);
  int index = (size + 7) / 8;
  // The sorted table is rebuilt by registrations on other threads.
  ClumpLock lock;
  // The cache was asked before the search (clump_row_for_size). Sizes
  // without a row are the common case: they are remembered as "no row" under
  // the registration count, so no search for them again until a row is
  // registered (or rows are made on demand).
  const int no_row = no_row_mark(s);
  int lo = 0, hi = s.count - 1, hit = -1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = s.sorted[mid]->size - b;
    if (c == 0) {
      hit = mid;
      break;
    }
    if (c > 0) hi = mid - 1; else lo = mid + 1;
  }
  if (hit >= 0) {
    int found = -1;
    for (int k = hit; k >= 0 && s.sorted[k]->size == b && found < 0; --k)
      if (s.sorted[k]->kind == CLUMP_KIND_STD) found = static_cast<int>(s.sorted[k] - s.rows);
    for (int k = hit + 1; k < s.count && s.sorted[k]->size == b && found < 0; ++k)
      if (s.sorted[k]->kind == CLUMP_KIND_STD) found = static_cast<int>(s.sorted[k] - s.rows);
    if (found >= 0) {
      if (index < kCacheEntries)
        __atomic_store_n(&s.size_cache.load()[index], found, __ATOMIC_RELAXED);
      return found;
    }
  }
  if (s.auto_rows && b <= CLUMP_AUTO_MAX) return clump_register_std(nullptr, b);
  if (index < kCacheEntries) __atomic_store_n(&s.size_cache.load()[index], no_row, __ATOMIC_RELAXED);
  return -1;
}
}  // namespace

int clump_register_std(const char* name, int size) {
  return row_register(name, size, CLUMP_KIND_STD);
}
int clump_register(const char* name, int size) { return row_register(name, size, CLUMP_KIND_USER); }

void* clump_alloc(int row, int array_mark) {
  if (!valid_row(row)) return nullptr;
  State& s = st();
  Row& r = s.rows[row];
  if (r.per_clump < 1) return nullptr;  // clump size too small for one slot
  ClumpLock lock;
  ClumpHead* c = r.first;
  while (c && c->objects >= r.per_clump - 1) c = c->next;
  if (!c) {
    c = new_clump(row);
    push_front(r, c);
  } else if (c != r.first) {
    unlink_clump(r, c);
    push_front(r, c);
  }
  SlotHead* slot = slot_at(c, c->first_free);
  c->first_free = slot->next_free;
  slot->next_free = -1;
  slot->mark = array_mark ? CLUMP_MARK_ARRAY : CLUMP_MARK_USED;
  slot->loop_index = -1;
  c->objects++;
  void* user = slot + 1;
  memset(user, 0, static_cast<size_t>(stride_of(r.size)) - sizeof(SlotHead));
  lock.release();
  if (const MemDebugHooks* hooks = mem_debug_hooks()) hooks->allocated(user);
  return user;
}

void* clump_getmem(int row) { return clump_alloc(row, 0); }

int rlsmem_clump(void* p) {
  uint32_t mark = mem_kind_of(p);
  if (mark == CLUMP_MARK_FREE) {
    dbg_err_crash("rlsmem_clump", " release of already released object");
    return 0;
  }
  if (mark != CLUMP_MARK_USED && mark != CLUMP_MARK_ARRAY) return 0;
  if (const MemDebugHooks* hooks = mem_debug_hooks()) hooks->releasing(p);
  State& s = st();
  ClumpLock lock;
  ClumpHead* c = clump_of(p);
  if (c->self != c) {
    lock.release();
    clump_damage();
  }
  Row& r = s.rows[c->row];
  SlotHead* slot = slot_of(p);
  slot->next_free = c->first_free;
  c->first_free = static_cast<int32_t>(slot->offset);
  c->objects--;
  memset(p, 0xFF, static_cast<size_t>(stride_of(r.size)) - sizeof(SlotHead));
  slot->mark = CLUMP_MARK_FREE;
  if (c->objects == 0) {
    unlink_clump(r, c);
    rlsmem(c);
  }
  return 1;
}

void* relocmem_clump(void* p, int size) {
  if (!clump_is_object(p)) return nullptr;
  ClumpHead* c = checked_clump(p);
  if (c->row < 0) return nullptr;
  Row& r = st().rows[c->row];
  if (r.kind == CLUMP_KIND_USER)
    dbg_err_crash("relocmem_clump", "Cannot reallocate a user registered clump!");
  int array_mark = slot_of(p)->mark == CLUMP_MARK_ARRAY;
  void* moved = size > 0 ? getmem_tagged(size, array_mark)
                         : manage_memory(0, nullptr, 0, array_mark);
  int keep = round8(r.size);
  memcpy(moved, p, static_cast<size_t>(size < keep ? size : keep));
  rlsmem(p);
  return moved;
}

int clump_release_row(int row) {
  if (!valid_row(row)) return 0;
  ClumpLock lock;
  Row& r = st().rows[row];
  while (r.first) {
    ClumpHead* c = r.first;
    r.first = c->next;
    rlsmem(c);
  }
  lock.release();
  if (const MemDebugHooks* hooks = mem_debug_hooks()) hooks->row_reset(row);
  return 1;
}

int clump_unregister(int row) {
  if (!clump_release_row(row)) return 0;
  st().rows[row].kind = CLUMP_KIND_RELEASED;
  return 1;
}

void clump_set_auto(int on) { st().auto_rows = on; }
int clump_auto() { return st().auto_rows; }

int clump_report() {
  State& s = st();
  out_printf("%25s %4s %10s %9s %10s %12s\n", "Registered Name          ", "size", "Active    ",
             "Per Clump", "Num Clumps", "Percent Full");
  out_printf("%25s %4s %10s %9s %10s %12s\n", "-------------------------", "----", "----------",
             "---------", "----------", "------------");
  out_printf("\n");
  for (int i = 0; i < s.count; ++i) {
    Row& r = s.rows[i];
    const char* state = r.kind == CLUMP_KIND_STD    ? "Non-id    "
                        : r.kind == CLUMP_KIND_USER ? "Active    "
                                                    : "Non-active";
    int clumps = clump_row_clump_count(i);
    int in_use = clump_row_objects_in_use(i);
    int full = clumps && r.per_clump ? 100 * in_use / (clumps * r.per_clump) : 0;
    out_printf("%-25s %4d %10s %9d %10d %12d\n", r.name, r.size, state, r.per_clump, clumps,
               full);
  }
  out_printf("\n");
  return s.count;
}

int clump_row_count() { return st().count; }
int clump_row_kind(int row) { return row >= 0 && row < st().count ? st().rows[row].kind : -1; }
int clump_row_object_size(int row) {
  return row >= 0 && row < st().count ? st().rows[row].size : -1;
}
int clump_row_objects_per_clump(int row) {
  return row >= 0 && row < st().count ? st().rows[row].per_clump : -1;
}
int clump_row_clump_count(int row) {
  if (row < 0 || row >= st().count) return -1;
  int n = 0;
  for (ClumpHead* c = st().rows[row].first; c; c = c->next) ++n;
  return n;
}
int clump_row_objects_in_use(int row) {
  if (row < 0 || row >= st().count) return -1;
  int n = 0;
  for (ClumpHead* c = st().rows[row].first; c; c = c->next) n += c->objects;
  return n;
}
const char* clump_row_name(int row) {
  return row >= 0 && row < st().count ? st().rows[row].name : nullptr;
}
int clump_size() { return st().clump_bytes; }

int clump_is_object(const void* p) {
  if (!p) return 0;
  uint32_t mark = mem_kind_of(p);
  return mark == CLUMP_MARK_USED || mark == CLUMP_MARK_ARRAY;
}

int clump_row_of(const void* p) { return clump_is_object(p) ? clump_of(p)->row : -1; }

int clump_object_size(const void* p) {
  int row = clump_row_of(p);
  return row >= 0 ? st().rows[row].size : -1;
}

int clump_object_info(const void* p, int* size, int* overhead, int* loop_index,
                      int* array_mark) {
  int row = clump_row_of(p);
  if (row < 0) return 0;
  int s = st().rows[row].size;
  if (size) *size = s;
  if (overhead) *overhead = stride_of(s) - s;
  if (loop_index) *loop_index = slot_of(p)->loop_index;
  if (array_mark) *array_mark = slot_of(p)->mark == CLUMP_MARK_ARRAY;
  return 1;
}

int clump_object_set_loop_index(void* p, int index) {
  if (!clump_is_object(p)) return 0;
  slot_of(p)->loop_index = index;
  return 1;
}

int clump_is_clump_block(const void* block) {
  if (!block || mem_kind_of(block) != MEM_KIND_CHAIN) return 0;
  if (mem_user_frame(block)->len != st().clump_bytes) return 0;
  for (int i = 0; i < st().count; ++i)
    for (ClumpHead* c = st().rows[i].first; c; c = c->next)
      if (c == block) return 1;
  return 0;
}

int checkmem_chain_clump(int64_t* useful_bytes, int64_t* overhead_bytes) {
  State& s = st();
  int problems = 0;
  int64_t useful = 0, overhead = 0;
  for (int i = 0; i < s.count; ++i) {
    Row& r = s.rows[i];
    int step = stride_of(r.size) / 8;
    for (ClumpHead* c = r.first; c; c = c->next) {
      if (c->self != c || (c->first_free < 0 && c->objects < r.per_clump)) {
        dbg_err_crash("checkmem_chain_clump()", " block corruption");
        ++problems;
        continue;
      }
      int free_count = 0;
      for (int off = c->first_free; off >= 0 && free_count <= 2 * r.per_clump; ++free_count)
        off = slot_at(c, off)->next_free;
      if (free_count + c->objects != r.per_clump) {
        dbg_err_crash("checkmem_chain_clump()", " Count is wrong for id = %d (%d).", i,
                      free_count + c->objects - r.per_clump);
        ++problems;
      }
      for (int k = 0; k < r.per_clump; ++k) {
        SlotHead* slot = slot_at(c, k * step);
        if (slot->offset != static_cast<uint32_t>(k * step) ||
            (slot->mark != CLUMP_MARK_FREE && slot->mark != CLUMP_MARK_USED &&
             slot->mark != CLUMP_MARK_ARRAY)) {
          dbg_err_crash("checkmem_chain_clump()", " object corruption");
          ++problems;
          break;
        }
      }
      int64_t u = int64_t{c->objects} * round8(r.size);
      useful += u;
      overhead += s.clump_bytes - u;
    }
  }
  if (useful_bytes) *useful_bytes = useful;
  if (overhead_bytes) *overhead_bytes = overhead;
  return problems;
}

int clump_usage_stats(int max_rows, int* object_sizes, int* objects, int64_t* bytes,
                      int64_t* useful_total, int64_t* overhead_total) {
  State& s = st();
  int filled = 0;
  int64_t useful = 0, overhead = 0;
  for (int i = 0; i < s.count; ++i) {
    Row& r = s.rows[i];
    if (r.kind != CLUMP_KIND_STD && r.kind != CLUMP_KIND_USER) continue;
    int in_use = 0;
    for (ClumpHead* c = r.first; c; c = c->next) {
      in_use += c->objects;
      int64_t u = int64_t{c->objects} * r.size;
      useful += u;
      overhead += s.clump_bytes - u;
    }
    if (filled < max_rows) {
      if (object_sizes) object_sizes[filled] = r.size;
      if (objects) objects[filled] = in_use;
      if (bytes) bytes[filled] = int64_t{in_use} * r.size;
      ++filled;
    }
  }
  if (useful_total) *useful_total = useful;
  if (overhead_total) *overhead_total = overhead;
  return filled;
}
