// Library state, the fatal exit and the memory managers.
#include "basictk/baselib/ziz_base.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_thread_kept.h"
#include "basictk/baselib/ziz_unload_int.h"

namespace {
const char kMemMgrSource[] = "basictk\\baselib\\baselibsrc\\btkmemmgr";

// Read and written under hookMutex(); null means no hook is installed.
zizFatalHook g_hook = nullptr;

// Answers a reference to the static pointer itself, so that zizBaseUnload can delete the mutex and
// clear the pointer in place.
thrMutex*& hookMutexSlot() {
  // Made on first use (the first fatal report may come from another file's
  // static initialiser) and never destroyed, so late reports still find it;
  // only the unload of the library holding it frees it.
  static thrMutex* m = new thrMutex(false);
  return m;
}
thrMutex& hookMutex() { return *hookMutexSlot(); }

// Static objects with constant initialisation: usable from any other file's
// static initialisers, never destroyed before them.
// The unions keep the managers from being destroyed at exit.
union ArrayPool {
  constexpr ArrayPool() : mgr(131072) {}
  ~ArrayPool() {}
  zizBuddyPoolMgr mgr;
};
union BlockPool {
  constexpr BlockPool() : mgr(131072) {}
  ~BlockPool() {}
  zizBlockPoolMgr mgr;
};
constinit ArrayPool s_arrayPool;
constinit BlockPool s_blockPool;
constinit zizDefMemMgr s_defMgr;
}  // namespace

baselibState theCTState = {0, 0, 0};
zizMemMgr* pArrayMemMgr = &s_arrayPool.mgr;
zizMemMgr* pStringMemMgr = &s_arrayPool.mgr;
zizMemMgr* pBlkObjMemMgr = &s_blockPool.mgr;
zizMemMgr* pDefMemMgr = &s_defMgr;

void zizReadDebugSwitches() {
  theCTState.NOINTERACT = std::getenv("NOINTERACT") != nullptr;
  theCTState.NOEXIT = std::getenv("NOEXIT") != nullptr;
  theCTState.HARDMEMDEBUG = std::getenv("HARDMEMDEBUG") != nullptr;
}

namespace {
// Reads the switches and makes the hook mutex while static objects are being initialised, so the
// mutex normally exists before the first report.
struct LoadTimeInit {
  LoadTimeInit() {
    zizReadDebugSwitches();
    hookMutex();
  }
} s_loadTimeInit;
}  // namespace

zizFatalHook zizSetFatalHook(zizFatalHook hook) {
  thrLockGuard g(hookMutex());
  zizFatalHook old = g_hook;
  g_hook = hook;
  return old;
}

void zizFatalError(const char* message, const char* file, int line) {
  zizFatalHook hook;
  {
    // Only the copy is made under the lock. The hook runs after it is released, so a hook may
    // itself call zizSetFatalHook.
    thrLockGuard g(hookMutex());
    hook = g_hook;
  }
  if (hook && hook(message, file, line) == 0) return;
  if (theCTState.NOINTERACT) {
    std::fputs("Nointeractive mode - aborting.\n", stdout);
    std::fflush(stdout);
    std::abort();
  }
  std::exit(1);
}

// ---- zizMemMgr ----

size_t zizMemMgr::blockSize(void*) { return 0; }

// Reached when a derived manager does not override it. If the fatal hook answers 0, control comes
// back here and the caller gets null.
void* zizMemMgr::allocate(size_t, size_t) {
  zizFatalError(nullptr, kMemMgrSource, 32);
  return nullptr;
}

void zizMemMgr::deallocate(void*) { zizFatalError(nullptr, kMemMgrSource, 37); }

void* zizMemMgr::allocateObject(size_t size, zizMemMgr*) { return ::operator new(size); }

void* operator new(size_t size, zizMemMgr* manager) { return zizMemMgr::allocateObject(size, manager); }
// The language calls this form only when a constructor throws inside new (manager) T; it matches
// the global operator new used by allocateObject.
void operator delete(void* p, zizMemMgr*) noexcept { ::operator delete(p); }

size_t zizDefMemMgr::blockSize(void*) { return 0; }
void* zizDefMemMgr::allocate(size_t size, size_t) { return std::malloc(size); }
void zizDefMemMgr::deallocate(void* block) { std::free(block); }

// ---- zizBlockPoolMgr ----

int zizBlockPoolMgr::sizeClass(size_t n) {
  size_t a = n + 7;
  int e = 0;
  while (a >= 120) {
    a = (a + 8) / 2;
    ++e;
  }
  return static_cast<int>(16 * e + a / 8);
}

size_t zizBlockPoolMgr::classSize(int cls) {
  return static_cast<size_t>(cls % 16) << (cls / 16 + 3);
}

void* zizBlockPoolMgr::heapBlock(size_t bytes, size_t recorded) {
  auto* h = static_cast<BlockHeader*>(std::malloc(bytes + sizeof(BlockHeader)));
  // Without kPoolBit, deallocate hands the block back to the heap and blockSize reads word1.
  h->word0 = 0;
  h->word1 = recorded > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(recorded);
  return h + 1;
}

zizBlockPoolMgr::~zizBlockPoolMgr() {
  while (Chunk* c = m_chunks) {
    m_chunks = c->next;
    std::free(c);
  }
}

// Makes the new chunk the one being carved. allocate takes fresh blocks from m_current alone, so
// space left in the previous chunk is no longer handed out.
void zizBlockPoolMgr::newChunk() {
  auto* c = static_cast<Chunk*>(std::malloc(m_chunkSize));
  size_t header = (sizeof(Chunk) + 7) & ~size_t(7);
  c->owner = this;
  c->usable = m_chunkSize - header;
  c->data = reinterpret_cast<char*>(c) + header;
  c->cursor = c->data;
  c->next = m_chunks;
  m_chunks = c;
  m_current = c;
  m_left = c->usable;
}

void* zizBlockPoolMgr::allocate(size_t size, size_t) {
  if (size >= kHeapBlockSize) return heapBlock(size, size);
  int cls = sizeClass(size + sizeof(BlockHeader));
  // A released block keeps its free-list link in its body: class 1 (a bare
  // header, for requests of 0 bytes) has none, so it is served from class 2.
  if (cls < 2) cls = 2;
  size_t bytes = classSize(cls);
  ++m_requests;
  // Sums the percentage of each block's body that was asked for; divided by m_requests it gives
  // the average fill. A request of 20 bytes gets a 32-byte block with a 24-byte body and adds 83.
  if (bytes > sizeof(BlockHeader)) m_fillSum += 100 * size / (bytes - sizeof(BlockHeader));
  // The classes jump from 28672 to 32768 bytes, so requests from 28665 bytes up to 32767 end here.
  // Room is 32768 bytes, header included, except that a request above 32760 gets its own size plus
  // 8.
  if (cls >= limitClass() || bytes > kHeapBlockSize) {
    // The block is a fixed-size heap block: it must hold the request and its header.
    std::fputs("Allocating Huge from Pool\n", stdout);
    size_t room = kHeapBlockSize;
    if (room < size + sizeof(BlockHeader)) room = size + sizeof(BlockHeader);
    return heapBlock(room - sizeof(BlockHeader), room - sizeof(BlockHeader));
  }
  BlockHeader* h = m_free[cls];
  if (h) {
    // The free link is stored in the block's first bytes.
    const void* link = h + 1;
    std::memcpy(&m_free[cls], link, sizeof(BlockHeader*));
  } else {
    if (!m_current || m_left < bytes) newChunk();
    h = reinterpret_cast<BlockHeader*>(m_current->cursor);
    m_current->cursor += bytes;
    m_left -= bytes;
  }
  // Written afresh for new and reused blocks alike, which also clears kReleasedBit. deallocate
  // finds the free list again from the class kept here.
  h->word0 = kPoolBit | (static_cast<uint32_t>(cls) << 16);
  h->word1 = 0;
  return h + 1;
}

void zizBlockPoolMgr::deallocate(void* block) {
  if (!block) return;
  BlockHeader* h = static_cast<BlockHeader*>(block) - 1;
  if (h->word0 & kPoolBit) {
    int cls = static_cast<int>(h->word0 >> 16);
    h->word0 |= kReleasedBit;
    void* link = h + 1;
    std::memcpy(link, &m_free[cls], sizeof(BlockHeader*));
    m_free[cls] = h;
    return;
  }
  std::fputs("Freeing Huge from Pool\n", stdout);
  h->word0 |= kReleasedBit;
  std::free(h);
}

size_t zizBlockPoolMgr::blockSize(void* block) {
  if (!block) return 0;
  BlockHeader* h = static_cast<BlockHeader*>(block) - 1;
  if (h->word0 & kPoolBit) return classSize(static_cast<int>(h->word0 >> 16));
  return h->word1;
}

// ---- zizBuddyPoolMgr ----
//
// Block header word 0 (32 bits): chunk index << 16 | order << 12 | flags.
// Word 1 of a free block: next << 16 | previous, offsets from the chunk start
// in units of 8 bytes (0: none).

namespace {
inline uint32_t& word0(char* block) { return *reinterpret_cast<uint32_t*>(block); }
inline uint32_t& word1(char* block) { return *reinterpret_cast<uint32_t*>(block + 4); }
inline size_t orderBytes(int k) { return size_t(8) << k; }
}  // namespace

zizBuddyPoolMgr::~zizBuddyPoolMgr() {
  for (uint32_t i = 0; i < m_count; ++i) std::free(m_table[i]->heapAddress);
  std::free(m_table);
}

zizBuddyPoolMgr::Chunk* zizBuddyPoolMgr::newChunk() {
  void* raw = std::malloc(m_chunkSize + 7);
  // Blocks must start at multiples of 8, because deallocate and blockSize tell a 4-byte header
  // from an 8-byte one by the low bits of the pointer. The 7 spare bytes make room for this shift,
  // and heapAddress keeps the pointer that free needs.
  auto* c = reinterpret_cast<Chunk*>((reinterpret_cast<uintptr_t>(raw) + 7) & ~uintptr_t(7));
  std::memset(c, 0, sizeof(Chunk));
  c->owner = this;
  c->usable = m_chunkSize - kChunkHeader;
  c->data = reinterpret_cast<char*>(c) + kChunkHeader;
  c->heapAddress = raw;
  if (m_count == m_capacity) {
    m_capacity += 1024;
    m_table = static_cast<Chunk**>(std::realloc(m_table, m_capacity * sizeof(Chunk*)));
  }
  c->index = m_count;
  m_table[m_count++] = c;
  // Cut the area by the set bits of its size in units of 8, lowest bit at
  // the end of the area, so the largest blocks come first.
  size_t units = c->usable / 8;
  char* end = c->data + units * 8;
  // With 11 units (binary 1011), order 0 takes unit 10, order 1 units 8 and 9, order 3 units 0 to
  // 7. Each block thus starts at a multiple of its own size from data, which the buddy arithmetic
  // in deallocate relies on.
  for (int k = 0; k < kOrders; ++k) {
    if (units & (size_t(1) << k)) {
      end -= orderBytes(k);
      addFree(c, end, k);
    }
  }
  return c;
}

void zizBuddyPoolMgr::addFree(Chunk* c, char* block, int order) {
  char* base = reinterpret_cast<char*>(c);
  // Counted from the chunk's start, not from data, so the chunk header keeps any block from having
  // offset 0, the mark for none.
  uint32_t off = static_cast<uint32_t>((block - base) / 8);
  uint32_t head = c->orders[order].firstFree;
  word0(block) = (c->index << 16) | (static_cast<uint32_t>(order) << 12) | kFreeBit | kBuddyBit;
  word1(block) = head << 16;
  if (head) {
    char* h = base + size_t(head) * 8;
    // The former head gets this block as its previous one; the upper half, its own next link,
    // stays.
    word1(h) = (word1(h) & 0xFFFF0000u) | off;
  }
  c->orders[order].firstFree = off;
  if (!head) {
    // The chunk joins the manager's list for this order.
    c->orders[order].prev = nullptr;
    c->orders[order].next = m_firstWithOrder[order];
    if (c->orders[order].next) c->orders[order].next->orders[order].prev = c;
    m_firstWithOrder[order] = c;
  }
}

// The block must be on this chunk's list for exactly this order, since its links are taken from
// word 1 and the list head is changed by order.
void zizBuddyPoolMgr::removeFree(Chunk* c, char* block, int order) {
  char* base = reinterpret_cast<char*>(c);
  uint32_t next = word1(block) >> 16;
  uint32_t prev = word1(block) & 0xFFFF;
  word0(block) &= ~kFreeBit;
  if (prev)
    word1(base + size_t(prev) * 8) = (next << 16) | (word1(base + size_t(prev) * 8) & 0xFFFF);
  else
    c->orders[order].firstFree = next;
  if (next) word1(base + size_t(next) * 8) = (word1(base + size_t(next) * 8) & 0xFFFF0000u) | prev;
  // A chunk stays on the manager's list for an order only while it has a free block of it.
  // allocate depends on this when it uses firstFree of the first chunk without a test.
  if (!c->orders[order].firstFree) {
    Chunk* n = c->orders[order].next;
    Chunk* p = c->orders[order].prev;
    if (p) p->orders[order].next = n; else m_firstWithOrder[order] = n;
    if (n) n->orders[order].prev = p;
    c->orders[order].next = c->orders[order].prev = nullptr;
  }
}

void* zizBuddyPoolMgr::allocate(size_t size, size_t alignment) {
  if (size == 0) return nullptr;
  // The header size fixes the result's low bits: 8 gives a multiple of 8, 4 gives 4 more than one.
  // A request of 20 bytes with alignment 4 needs 24 and gets order 2, 32 bytes.
  size_t header = alignment > 4 ? 8 : 4;
  size_t need = size + header;
  int i = 0;
  while (i < kOrders && orderBytes(i) < need) ++i;
  for (;;) {
    int j = i;
    while (j < kOrders && !m_firstWithOrder[j]) ++j;
    if (j >= kOrders) {
      // Needs above half a chunk go to the heap. For smaller ones a fresh chunk is added and the
      // search repeated; with 131072-byte chunks it brings a free block of 65536 bytes, enough for
      // any of them.
      if (need > m_chunkSize / 2 || i >= kOrders) {
        auto* h = static_cast<uint32_t*>(std::malloc(size + 8));
        h[0] = 0;
        h[1] = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
        return reinterpret_cast<char*>(h) + 8;
      }
      newChunk();
      continue;
    }
    Chunk* c = m_firstWithOrder[j];
    char* block = reinterpret_cast<char*>(c) + size_t(c->orders[j].firstFree) * 8;
    removeFree(c, block, j);
    size_t split = orderBytes(i);
    // Keeps the front of the block and frees the rest in rising orders. Taking order 2 from a
    // 256-byte order 5 block frees order 2 at 32, order 3 at 64 and order 4 at 128.
    for (int k = i; k < j; ++k) {
      addFree(c, block + split, k);
      split += orderBytes(k);
    }
    word0(block) = (c->index << 16) | (static_cast<uint32_t>(i) << 12) | kBuddyBit |
                   (header == 8 ? kLongHeaderBit : 0);
    word1(block) = 0;
    return block + header;
  }
}

void zizBuddyPoolMgr::deallocate(void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p) - ((reinterpret_cast<uintptr_t>(p) & 7) ? 4 : 8);
  uint32_t w = word0(block);
  if (!(w & kBuddyBit)) {
    word0(block) |= kFreeBit;
    std::free(block);
    return;
  }
  Chunk* c = m_table[w >> 16];
  int order = static_cast<int>((w >> 12) & 0xF);
  size_t o = static_cast<size_t>(block - c->data);
  while (order < kOrders - 1) {
    size_t bytes = orderBytes(order);
    // The merged block must lie within the area. Near its end, where the cut left smaller blocks,
    // a buddy may not exist, and its header must not be read.
    if ((o & ~bytes) + 2 * bytes > c->usable) break;
    // Buddies differ in one offset bit: an order 2 block at 96 has its buddy at 64, and the two
    // merge into order 3 at 64.
    char* buddy = c->data + (o ^ bytes);
    uint32_t bw = word0(buddy);
    // A free header of a lower order means the buddy is split and only its first piece is free, so
    // merging stops.
    if (!(bw & kFreeBit) || static_cast<int>((bw >> 12) & 0xF) != order) break;
    removeFree(c, buddy, order);
    o &= ~bytes;
    ++order;
  }
  addFree(c, c->data + o, order);
}

size_t zizBuddyPoolMgr::blockSize(void* p) {
  if (!p) return 0;
  size_t header = (reinterpret_cast<uintptr_t>(p) & 7) ? 4 : 8;
  char* block = static_cast<char*>(p) - header;
  uint32_t w = word0(block);
  if (!(w & kBuddyBit)) return word1(block);
  // Answers the usable room, not the size asked for: 20 bytes with a 4-byte header sit in a
  // 32-byte block, so the result is 28.
  return orderBytes(static_cast<int>((w >> 12) & 0xF)) - header;
}

int zizBuddyPoolMgr::freeBlocks(int order) const {
  int n = 0;
  for (Chunk* c = m_firstWithOrder[order]; c; c = c->orders[order].next) {
    char* base = reinterpret_cast<char*>(const_cast<Chunk*>(c));
    for (uint32_t off = c->orders[order].firstFree; off; off = word1(base + size_t(off) * 8) >> 16) ++n;
  }
  return n;
}

void zizBaseUnload() {
  zizThreadKeptUnload();
  zizTrapRelease();
  zizStringRelease();
  zizStaticsRelease();
  delete hookMutexSlot();
  // From here hookMutex() would dereference null, so no hook may be set and no fatal error
  // reported after this step.
  hookMutexSlot() = nullptr;
  thrMutexListRelease();
}
