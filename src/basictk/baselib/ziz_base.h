// Base library state, the fatal exit and the memory managers.
//
// The three switches of theCTState are read from the environment once, during
// static initialisation. zizFatalError is the one exit through which toolkit
// classes report a broken invariant. Toolkit objects are created through
// pDefMemMgr (the C heap); the two pool managers exist for clients of the
// exported interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

struct baselibState {
  uint8_t NOINTERACT;    // "NOINTERACT" set: the fatal exit prints a line and aborts
  uint8_t NOEXIT;        // recorded only
  uint8_t HARDMEMDEBUG;  // recorded only
};
extern baselibState theCTState;

// Fills theCTState from the environment (a variable that exists, even empty,
// sets its flag). Runs during static initialisation; may be called again.
void zizReadDebugSwitches();

// Fatal hook: (message or null, source path, line) -> 0 lets zizFatalError
// return to its caller; any other value lets it end the process.
typedef int32_t (*zizFatalHook)(const char* message, const char* file, int line);

// Installs a hook (null removes it) under the hook mutex; answers the previous one.
zizFatalHook zizSetFatalHook(zizFatalHook hook);

// The toolkit's fatal exit. Without a hook, or when the hook answers nonzero,
// the process ends with exit code 1 (NOINTERACT: after printing
// "Nointeractive mode - aborting." the process aborts with SIGABRT).
void zizFatalError(const char* message, const char* file, int line);

// Abstract memory manager. The base class refuses allocate/deallocate as a
// fatal error and answers blockSize 0.
class zizMemMgr {
 public:
  constexpr zizMemMgr() = default;
  virtual ~zizMemMgr() = default;
  virtual size_t blockSize(void* block);
  virtual void* allocate(size_t size, size_t alignment);
  virtual void deallocate(void* block);

  // The form behind `new (manager) T`: global operator new, manager ignored.
  static void* allocateObject(size_t size, zizMemMgr* manager);
};

// Objects made with `new (pDefMemMgr) T(...)` are released with plain delete.
void* operator new(size_t size, zizMemMgr* manager);
void operator delete(void* p, zizMemMgr* manager) noexcept;

// malloc/free; alignment ignored; blockSize 0.
class zizDefMemMgr : public zizMemMgr {
 public:
  constexpr zizDefMemMgr() = default;
  size_t blockSize(void* block) override;
  void* allocate(size_t size, size_t alignment) override;
  void deallocate(void* block) override;
};

// Block-object pool: size classes carved from chunks; released blocks go to a
// per-class free list and are never returned to their chunk. Not locked.
class zizBlockPoolMgr : public zizMemMgr {
 public:
  // Upper 16 bits of the header word: the size class; bit 11 pool block; bit 10 released.
  static constexpr uint32_t kPoolBit = 0x800;
  static constexpr uint32_t kReleasedBit = 0x400;
  static constexpr int kClassCount = 256;
  static constexpr size_t kHeapBlockSize = 32768;  // fixed size of a "huge" heap block

  // Ahead of every block handed out. A released pool block keeps its link to
  // the next released block of its class in its first pointer-sized bytes
  // (every class holds at least 8), so the header stays 8 bytes.
  struct BlockHeader {
    uint32_t word0;      // class << 16 | flags
    uint32_t word1;      // heap block: requested size (saturated at 2^32 - 1); else 0
  };
  struct Chunk {
    zizBlockPoolMgr* owner;
    size_t usable;       // chunk size - header
    char* data;
    char* cursor;
    Chunk* next;
  };

  explicit constexpr zizBlockPoolMgr(size_t chunkSize) : m_chunkSize(chunkSize) {}
  ~zizBlockPoolMgr() override;  // frees every chunk (the exported pools are never destroyed)
  size_t blockSize(void* block) override;
  void* allocate(size_t size, size_t alignment) override;
  void deallocate(void* block) override;

  // Size class of n bytes (n = request + header size), and the bytes of a class.
  static int sizeClass(size_t n);
  static size_t classSize(int cls);
  static int limitClass() { return sizeClass(kHeapBlockSize); }

  size_t requests() const { return m_requests; }
  size_t fillSum() const { return m_fillSum; }
  const Chunk* chunks() const { return m_chunks; }

 private:
  void* heapBlock(size_t bytes, size_t recorded);
  void newChunk();

  size_t m_chunkSize;
  size_t m_requests = 0;
  size_t m_fillSum = 0;
  Chunk* m_chunks = nullptr;
  Chunk* m_current = nullptr;
  size_t m_left = 0;
  BlockHeader* m_free[kClassCount] = {};
};

// Array and string pool: a buddy system over chunks of 8 x 2^k byte blocks,
// orders 0-15. Results of allocations with alignment <= 4 carry a 4-byte
// header and are 4 more than a multiple of 8. Not locked.
class zizBuddyPoolMgr : public zizMemMgr {
 public:
  static constexpr int kOrders = 16;
  static constexpr uint32_t kLongHeaderBit = 0x800;
  static constexpr uint32_t kFreeBit = 0x400;
  static constexpr uint32_t kBuddyBit = 0x200;

  struct Chunk {
    zizBuddyPoolMgr* owner;
    struct OrderLinks {
      uint32_t firstFree;  // offset/8 of the first free block of this order, 0 for none
      Chunk* next;         // next chunk with a free block of this order
      Chunk* prev;
    } orders[kOrders];
    size_t usable;         // chunk size - header
    char* data;            // chunk + header
    uint32_t index;        // in the manager's table
    void* heapAddress;     // what the heap returned
  };
  static constexpr size_t kChunkHeader = (sizeof(Chunk) + 7) & ~size_t(7);

  explicit constexpr zizBuddyPoolMgr(size_t chunkSize) : m_chunkSize(chunkSize & ~size_t(7)) {}
  ~zizBuddyPoolMgr() override;  // frees every chunk (the exported pools are never destroyed)
  size_t blockSize(void* block) override;
  void* allocate(size_t size, size_t alignment) override;
  void deallocate(void* block) override;

  // Test access: number of free blocks of an order over all chunks.
  int freeBlocks(int order) const;
  uint32_t chunkCount() const { return m_count; }
  size_t chunkSize() const { return m_chunkSize; }

 private:
  Chunk* newChunk();
  void addFree(Chunk* c, char* block, int order);
  void removeFree(Chunk* c, char* block, int order);

  size_t m_chunkSize;
  Chunk* m_firstWithOrder[kOrders + 1] = {};  // [kOrders] is the end mark
  Chunk** m_table = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
};

extern zizMemMgr* pArrayMemMgr;   // zizBuddyPoolMgr, chunk size 131072
extern zizMemMgr* pStringMemMgr;  // the same object as pArrayMemMgr
extern zizMemMgr* pBlkObjMemMgr;  // zizBlockPoolMgr, chunk size 131072
extern zizMemMgr* pDefMemMgr;     // zizDefMemMgr

// The library holding this copy of the base library unloads: what the base
// library keeps for the process (the threads' kept objects, its fatal-hook,
// string and statics locks, the shared empty texts, the list of locks) is
// freed. Called after every
// static destructor of that library ran; nothing uses the base library
// afterwards.
void zizBaseUnload();
