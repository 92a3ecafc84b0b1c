// Library switches, the fatal exit and the memory managers.
#include "basictk/baselib/ziz_base.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Death tests re-run the binary, so each child starts with fresh library state.
struct ThreadsafeDeathTests : testing::Environment {
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
// Registered during static initialization, before the tests run. gtest takes ownership of the
// object and deletes it.
testing::Environment* const s_threadsafe = testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

// fn is a plain function pointer, so callers pass their state through arg. gtest allows one stdout
// capture at a time, so fn must not start another.
std::string captureStdout(void (*fn)(void*), void* arg) {
  testing::internal::CaptureStdout();
  fn(arg);
  return testing::internal::GetCapturedStdout();
}

TEST(FatalError, ExitsWithCodeOneAndPrintsNothing) {
  // The switches are read again after the variable is removed, because the library works from its
  // stored copy. The pattern "^$" demands an empty stderr.
  EXPECT_EXIT(
      {
        unsetenv("NOINTERACT");
        zizReadDebugSwitches();
        zizFatalError("broken", "basictk\\baselib\\x", 12);
      },
      testing::ExitedWithCode(1), "^$");
}

TEST(FatalError, NoInteractPrintsAndAborts) {
  // An empty value already turns the switch on; code 3 means it was not seen. The death test reads
  // stderr alone, which is why standard output is redirected there.
  EXPECT_EXIT(
      {
        setenv("NOINTERACT", "", 1);
        zizReadDebugSwitches();
        if (theCTState.NOINTERACT != 1) std::exit(3);
        dup2(2, 1);  // the line goes to standard output
        zizFatalError(nullptr, "f", 1);
      },
      testing::KilledBySignal(SIGABRT), "Nointeractive mode - aborting.\n");
}

TEST(FatalError, HookDecidesWhetherToReturn) {
  static int calls;
  static std::string seen;
  calls = 0;
  // The hook's result decides: 0 makes zizFatalError return to its caller, 1 lets the process exit
  // with code 1. The former hook is kept and put back below, or later fatal errors in this process
  // would be swallowed.
  zizFatalHook old = zizSetFatalHook([](const char* m, const char* f, int line) -> int32_t {
    ++calls;
    seen = std::string(m ? m : "(null)") + "|" + f + "|" + std::to_string(line);
    return 0;
  });
  zizFatalError("msg", "src\\file", 42);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, "msg|src\\file|42");
  zizSetFatalHook(old);

  EXPECT_EXIT(
      {
        zizSetFatalHook([](const char*, const char*, int) -> int32_t { return 1; });
        zizFatalError(nullptr, "x", 1);
      },
      testing::ExitedWithCode(1), "");
}

TEST(DebugSwitches, FlagsFollowTheEnvironment) {
  EXPECT_EXIT(
      {
        setenv("NOEXIT", "", 1);
        unsetenv("HARDMEMDEBUG");
        setenv("NOINTERACT", "0", 1);
        zizReadDebugSwitches();
        bool ok = theCTState.NOEXIT == 1 && theCTState.HARDMEMDEBUG == 0 && theCTState.NOINTERACT == 1;
        std::exit(ok ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

TEST(MemMgr, BaseClassRefusesAllocation) {
  // Adds nothing, so the calls reach the base versions: a block size of 0, and a fatal exit for
  // allocate and deallocate.
  struct Bare : zizMemMgr {};
  Bare bare;
  EXPECT_EQ(bare.blockSize(&bare), 0u);
  EXPECT_EXIT(bare.allocate(16, 8), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(bare.deallocate(&bare), testing::ExitedWithCode(1), "");
}

TEST(MemMgr, GlobalsAndDefaultManager) {
  EXPECT_EQ(pStringMemMgr, pArrayMemMgr);
  EXPECT_NE(dynamic_cast<zizBuddyPoolMgr*>(pArrayMemMgr), nullptr);
  EXPECT_NE(dynamic_cast<zizBlockPoolMgr*>(pBlkObjMemMgr), nullptr);
  ASSERT_NE(dynamic_cast<zizDefMemMgr*>(pDefMemMgr), nullptr);
  void* p = pDefMemMgr->allocate(100, 64);
  ASSERT_NE(p, nullptr);
  std::memset(p, 1, 100);
  // The default manager does not report sizes, so 0 comes back for a live block of 100 bytes.
  EXPECT_EQ(pDefMemMgr->blockSize(p), 0u);
  pDefMemMgr->deallocate(p);

  struct Obj { int v = 7; };
  // Made through the manager but released with plain delete, so delete has to accept the manager's
  // blocks.
  Obj* o = new (pDefMemMgr) Obj;
  EXPECT_EQ(o->v, 7);
  delete o;
}

// ---- Block pool ----

TEST(BlockPool, SizeClasses) {
  // bytes is the whole block including 8 bytes of header. A request of 100 needs 108 and gets 112,
  // class 14; 105 needs 113 and gets 128, class 24. The last row, 28664 + 8 = 28672, fills its
  // class exactly.
  struct Case { size_t request; int cls; size_t bytes; };
  const Case kCases[] = {
      {1, 2, 16}, {8, 2, 16}, {9, 3, 24}, {100, 14, 112}, {104, 14, 112},
      {105, 24, 128}, {1000, 72, 1024}, {28664, 142, 28672},
  };
  zizBlockPoolMgr pool(131072);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(zizBlockPoolMgr::sizeClass(c.request + 8), c.cls);
    EXPECT_EQ(zizBlockPoolMgr::classSize(c.cls), c.bytes);
    void* p = pool.allocate(c.request, 8);
    EXPECT_EQ(pool.blockSize(p), c.bytes);
    std::memset(p, 0xAB, c.request);
    pool.deallocate(p);
  }
  EXPECT_EQ(zizBlockPoolMgr::limitClass(), 152);
  // Up to class 14 the sizes rise in steps of 8, from 8 to 112 bytes.
  for (int cls = 1; cls <= 14; ++cls) EXPECT_EQ(zizBlockPoolMgr::classSize(cls), size_t(8 * cls));
}

TEST(BlockPool, ReleasedBlockIsReusedFirst) {
  zizBlockPoolMgr pool(131072);
  // Empty requests get a block with room for the free-list link.
  void* none = pool.allocate(0, 8);
  // Header and empty request need just 8 bytes, yet the block has 16. A request of 1 falls in the
  // same class and so gets this block back below.
  EXPECT_EQ(pool.blockSize(none), 16u);
  pool.deallocate(none);
  EXPECT_EQ(pool.allocate(1, 8), none);
  void* a = pool.allocate(40, 8);
  void* b = pool.allocate(40, 8);
  // Belongs to another size class, so it does not disturb the free list of the 40-byte blocks.
  void* other = pool.allocate(500, 8);
  pool.deallocate(a);
  pool.deallocate(b);
  EXPECT_EQ(pool.allocate(40, 8), b);  // the last released is the list head
  EXPECT_EQ(pool.allocate(40, 8), a);
  EXPECT_NE(pool.allocate(40, 8), a);
  // Counts calls and not new blocks: five up to other and three after the releases, with reused
  // blocks included.
  EXPECT_EQ(pool.requests(), 8u);
  (void)other;
}

TEST(BlockPool, ChunksAreCarvedInOrder) {
  zizBlockPoolMgr pool(4096);
  char* a = static_cast<char*>(pool.allocate(8, 8));
  char* b = static_cast<char*>(pool.allocate(8, 8));
  // Each request takes 8 + 8 = 16 bytes, and the two blocks lie next to each other.
  EXPECT_EQ(b - a, 16);
  // A block that no longer fits in the current chunk opens a new one.
  for (int i = 0; i < 300; ++i) pool.allocate(100, 8);
  // 300 blocks of 112 bytes are 33600 bytes, about eight times the 4096 of one chunk.
  int chunks = 0;
  for (const auto* c = pool.chunks(); c; c = c->next) ++chunks;
  EXPECT_GT(chunks, 1);
}

TEST(BlockPool, HugeRequestsAreHeapBlocks) {
  struct Case { size_t request; bool message; };
  // 28665 is the first size past the largest pool block. The allocation message appears up to
  // 32767 and stops at 32768, while the release message is expected for all of these sizes.
  const Case kCases[] = {{28665, true}, {30000, true}, {32761, true}, {32767, true}, {32768, false}, {100000, false}};
  zizBlockPoolMgr pool(131072);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request);
    // Carries what the lambdas cannot capture, since captureStdout takes a plain function pointer.
    struct Ctx { zizBlockPoolMgr* pool; size_t n; void* p; } ctx{&pool, c.request, nullptr};
    std::string out = captureStdout([](void* a) {
      auto* x = static_cast<Ctx*>(a);
      x->p = x->pool->allocate(x->n, 8);
    }, &ctx);
    EXPECT_EQ(out, c.message ? "Allocating Huge from Pool\n" : "");
    // The whole request must fit: the sanitizer catches an overrun.
    std::memset(ctx.p, 0x5A, c.request);
    // The heap block may be rounded up, so the size is a lower bound.
    EXPECT_GE(pool.blockSize(ctx.p), c.request);
    out = captureStdout([](void* a) {
      auto* x = static_cast<Ctx*>(a);
      x->pool->deallocate(x->p);
    }, &ctx);
    EXPECT_EQ(out, "Freeing Huge from Pool\n");
  }
}

// ---- Buddy pool ----

std::vector<int> freeCounts(const zizBuddyPoolMgr& pool) {
  std::vector<int> v;
  for (int k = 0; k < zizBuddyPoolMgr::kOrders; ++k) v.push_back(pool.freeBlocks(k));
  return v;
}

TEST(BuddyPool, NewChunkIsCutByTheBitsOfItsSize) {
  zizBuddyPoolMgr pool(131072);
  void* p = pool.allocate(8, 8);  // order 1 (16 bytes with the header)
  ASSERT_EQ(pool.chunkCount(), 1u);
  pool.deallocate(p);
  // A chunk is split into free blocks of 8 << k bytes, one for each set bit k of its size in
  // units. For instance 13 units, binary 1101, would give orders 3, 2 and 0: 64 + 32 + 8 = 104
  // bytes. Releasing p first has to merge its split blocks back, or the counts would differ.
  size_t units = (131072 - zizBuddyPoolMgr::kChunkHeader) / 8;
  for (int k = 0; k < zizBuddyPoolMgr::kOrders; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(pool.freeBlocks(k), (units >> k) & 1 ? 1 : 0);
  }
}

TEST(BuddyPool, HeaderFollowsAlignment) {
  zizBuddyPoolMgr pool(131072);
  // Alignment 4 means a 4-byte header: 10 + 4 fits in 16 and leaves 12 usable. Alignment 8 means
  // an 8-byte header: 10 + 8 needs 32 and leaves 24.
  void* a4 = pool.allocate(10, 4);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a4) % 8, 4u);
  EXPECT_EQ(pool.blockSize(a4), 12u);
  void* a8 = pool.allocate(10, 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a8) % 8, 0u);
  EXPECT_EQ(pool.blockSize(a8), 24u);
  std::memset(a4, 1, 12);
  std::memset(a8, 1, 24);
  pool.deallocate(a4);
  pool.deallocate(a8);
  // An empty request gives null here, unlike the block pool, and null is accepted by deallocate
  // and blockSize.
  EXPECT_EQ(pool.allocate(0, 8), nullptr);
  pool.deallocate(nullptr);
  EXPECT_EQ(pool.blockSize(nullptr), 0u);
}

TEST(BuddyPool, SplitHalvesMergeBack) {
  zizBuddyPoolMgr pool(131072);
  pool.deallocate(pool.allocate(8, 8));  // make the chunk
  std::vector<int> initial = freeCounts(pool);
  // Find the smallest order above 0 with no free block and one free above it.
  int i = 1;
  while (i < 13 && (initial[i] != 0 || initial[i + 1] == 0)) ++i;
  ASSERT_LT(i, 13);
  // With its 8-byte header the request fills order i exactly; for i = 3 that is 56 + 8 = 64 bytes.
  size_t request = (size_t(8) << i) - 8;
  char* a = static_cast<char*>(pool.allocate(request, 8));
  EXPECT_EQ(pool.blockSize(a), request);
  std::vector<int> afterSplit = freeCounts(pool);
  EXPECT_EQ(afterSplit[i], 1);                   // the upper half went back
  EXPECT_EQ(afterSplit[i + 1], initial[i + 1] - 1);
  char* b = static_cast<char*>(pool.allocate(request, 8));
  // b is the half that the first split put back, so it starts one block size after a.
  EXPECT_EQ(b - a, static_cast<ptrdiff_t>(size_t(8) << i));  // its buddy
  EXPECT_EQ(pool.freeBlocks(i), 0);
  pool.deallocate(a);
  EXPECT_EQ(pool.freeBlocks(i), 1);  // its buddy is in use: no merge yet
  pool.deallocate(b);
  EXPECT_EQ(freeCounts(pool), initial);
}

TEST(BuddyPool, ManyBlocksReturnToAFreshState) {
  zizBuddyPoolMgr pool(131072);
  pool.deallocate(pool.allocate(8, 8));
  std::vector<int> initial = freeCounts(pool);
  std::vector<void*> blocks;
  for (int n = 0; n < 200; ++n) {
    // Sizes run between 1 and 300, and the alternating alignment mixes both header sizes in one
    // pool.
    size_t size = 1 + (n * 37) % 300;
    void* p = pool.allocate(size, n % 2 ? 4 : 8);
    std::memset(p, n & 0xFF, size);
    blocks.push_back(p);
  }
  // Even blocks go first, so many neighbours are still in use and merging has to wait for the
  // second pass.
  for (size_t k = 0; k < blocks.size(); k += 2) pool.deallocate(blocks[k]);
  for (size_t k = 1; k < blocks.size(); k += 2) pool.deallocate(blocks[k]);
  EXPECT_EQ(freeCounts(pool), initial);
  EXPECT_EQ(pool.chunkCount(), 1u);
}

TEST(BuddyPool, LargeRequestsAreHeapBlocks) {
  zizBuddyPoolMgr pool(131072);
  // 65529 + 8 = 65537 is one byte over the largest order, so the block bypasses the pool and no
  // chunk is made.
  void* big = pool.allocate(65537 - 8, 8);  // more than 65536 with its header
  EXPECT_EQ(pool.chunkCount(), 0u);
  EXPECT_EQ(pool.blockSize(big), 65529u);
  std::memset(big, 3, 65529);
  pool.deallocate(big);
  // 65528 + 8 = 65536 = 8 << 13, the largest block that the pool itself serves.
  void* fits = pool.allocate(65536 - 8, 8);  // exactly order 13
  EXPECT_EQ(pool.chunkCount(), 1u);
  EXPECT_EQ(pool.blockSize(fits), 65528u);
  pool.deallocate(fits);
}

}  // namespace
