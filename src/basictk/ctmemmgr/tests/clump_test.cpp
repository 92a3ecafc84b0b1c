// Clumps, memory areas, pools and block carving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csetjmp>
#include <cstring>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_trap.h"
#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/ctmemmgr_int.h"
#include "basictk/report/dbg_err.h"

namespace {

// Returns the first counter of mem_get_stats and leaves out the others with null. The tests
// compare it with an earlier reading, so blocks that were already on the chain do not disturb
// them.
int64_t chain_blocks() {
  int64_t n = 0;
  mem_get_stats(&n, nullptr, nullptr, nullptr);
  return n;
}

TEST(Clump, RowHoldsOneObjectLessThanItsSlots) {
  int row = clump_register_std("slot test", 40);
  ASSERT_GE(row, 0);
  int per = clump_row_objects_per_clump(row);
  // A clump of the default size, its header and 16-byte-prefixed slots.
  EXPECT_GT(per, 1000);
  // The 48 comes off once per clump, and each 40-byte object then costs 48 + 16 = 64 bytes. More
  // than 1000 slots therefore need a clump of at least 48 + 64 * 1001 = 64112 bytes.
  EXPECT_EQ(per, (clump_size() - 48) / (48 + 16));
  EXPECT_EQ(clump_row_for_size(33), row);  // rounded to 40
  std::vector<void*> objs;
  int64_t before = chain_blocks();
  // Stops at per - 1 objects, which is where the first clump is full; the next getmem(40) after
  // the loop has to open a second clump, although the arithmetic gives per slots.
  for (int i = 0; i < per - 1; ++i) {
    void* p = getmem(40);
    ASSERT_EQ(clump_row_of(p), row);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    objs.push_back(p);
  }
  EXPECT_EQ(clump_row_clump_count(row), 1);
  EXPECT_EQ(chain_blocks(), before + 1);  // one clump block
  objs.push_back(getmem(40));
  EXPECT_EQ(clump_row_clump_count(row), 2);
  EXPECT_EQ(clump_row_objects_in_use(row), per);
  EXPECT_EQ(checkmem_chain_clump(nullptr, nullptr), 0);
  // A set drops duplicates, so equal sizes show that no address was handed out twice across the
  // two clumps.
  std::set<void*> distinct(objs.begin(), objs.end());
  EXPECT_EQ(distinct.size(), objs.size());
  // Releasing the only object of the second clump gives that clump back.
  rlsmem(objs.back());
  objs.pop_back();
  EXPECT_EQ(clump_row_clump_count(row), 1);
  for (void* p : objs) rlsmem(p);
  EXPECT_EQ(clump_row_clump_count(row), 0);
  EXPECT_EQ(chain_blocks(), before);
  clump_unregister(row);
  EXPECT_EQ(clump_row_kind(row), CLUMP_KIND_RELEASED);
  EXPECT_EQ(clump_row_for_size(40), -1);
}

TEST(Clump, ObjectsAreZeroedFilledAndMoved) {
  int row = clump_register_std("move test", 56);
  auto* p = static_cast<unsigned char*>(getmem(56));
  ASSERT_TRUE(clump_is_object(p));
  for (int i = 0; i < 56; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(debug_getmem_size(p), 56);
  int size, overhead, loop, array;
  ASSERT_EQ(clump_object_info(p, &size, &overhead, &loop, &array), 1);
  EXPECT_EQ(size, 56);
  EXPECT_EQ(loop, -1);
  EXPECT_EQ(array, 0);
  memset(p, 0x22, 56);
  // No row serves 300 bytes here, so the object leaves its clump for a chain block. The old 56
  // bytes must come along and the 244 new ones must read zero.
  auto* q = static_cast<unsigned char*>(relocmem(p, 300));
  EXPECT_FALSE(clump_is_object(q));
  for (int i = 0; i < 56; ++i) ASSERT_EQ(q[i], 0x22);
  for (int i = 56; i < 300; ++i) ASSERT_EQ(q[i], 0);
  rlsmem(q);
  // The slot was filled on release and is reused zeroed.
  void* keep = getmem(56);  // keeps the clump alive
  auto* r = static_cast<unsigned char*>(getmem(56));
  rlsmem(r);
  // Reading r after its release works only because keep still holds the clump; as the last object,
  // r would have taken the whole clump with it.
  EXPECT_EQ(r[0], 0xFF);
  EXPECT_EQ(mem_kind_of(r), static_cast<uint32_t>(CLUMP_MARK_FREE));
  auto* s = static_cast<unsigned char*>(getmem(56));
  // The slot just released is handed out again before any unused slot of the clump, which lets the
  // zeroing be checked on memory known to hold the fill byte.
  EXPECT_EQ(s, r);
  EXPECT_EQ(s[0], 0);
  rlsmem(s);
  rlsmem(keep);
  clump_unregister(row);
}

TEST(Clump, StandardRowsOfOneSizeAreShared) {
  int a = clump_register_std("A", 104);
  int b = clump_register_std("B", 100);  // rounds to 104
  EXPECT_EQ(a, b);
  EXPECT_STREQ(clump_row_name(a), "A + B");
  // A row made with clump_register stays separate even when a standard row has the same size.
  // getmem(104) does not reach it; its objects come from clump_getmem with the row number.
  int user = clump_register("owner", 104);
  EXPECT_NE(user, a);
  EXPECT_EQ(clump_row_kind(user), CLUMP_KIND_USER);
  EXPECT_EQ(clump_row_for_size(104), a);  // lookups only find standard rows
  void* u = clump_getmem(user);
  EXPECT_EQ(clump_row_of(u), user);
  dbg_err_set_reports(1);
  testing::internal::CaptureStdout();
  // The size does not change, yet the object still moves, because relocmem takes it out of the
  // user's row. The report goes to stdout, hence the capture around the call.
  void* moved = relocmem(u, 104);
  std::string out = testing::internal::GetCapturedStdout();
  dbg_err_set_reports(0);
  EXPECT_NE(moved, u);
  EXPECT_NE(out.find("continuing"), std::string::npos);  // user rows are reported
  rlsmem(moved);
  // A long name is cut to fit the 31-character field.
  int c = clump_register_std("a name far too long for the row name field", 104);
  EXPECT_EQ(c, a);
  // At most 30 characters leave room for the terminating zero in the field.
  EXPECT_LE(strlen(clump_row_name(a)), 30u);
  clump_unregister(user);
  clump_unregister(a);
}

// A size looked up before its row exists is served by the chain, and by
// the row once one is registered (also when rows are made on demand).
TEST(Clump, SizesWithoutARowFindTheRowRegisteredLater) {
  EXPECT_EQ(clump_row_for_size(136), -1);
  void* before = getmem(136);
  EXPECT_EQ(clump_row_of(before), -1);
  // The second miss matters because the answer for a size may be remembered; registering the row
  // below must replace such a remembered miss.
  EXPECT_EQ(clump_row_for_size(136), -1) << "asked again";
  int row = clump_register_std("later", 136);
  ASSERT_GE(row, 0);
  EXPECT_EQ(clump_row_for_size(136), row);
  void* after = getmem(136);
  EXPECT_EQ(clump_row_of(after), row);
  rlsmem(after);
  // This block came from the chain before the row existed. Its release must go by where the block
  // lives and not by its size, which now has a row.
  rlsmem(before);
  clump_unregister(row);

  EXPECT_EQ(clump_row_for_size(152), -1);
  clump_set_auto(1);
  void* made = getmem(152);
  clump_set_auto(0);
  int auto_row = clump_row_of(made);
  EXPECT_GE(auto_row, 0) << "a size once without a row still gets one made";
  rlsmem(made);
  clump_unregister(auto_row);
}

TEST(Clump, DoubleReleaseIsReported) {
  int row = clump_register_std("twice", 72);
  // Keeps the clump in place after p is released, so that the second release finds a free slot in
  // a live clump.
  void* keep = getmem(72);
  void* p = getmem(72);
  rlsmem(p);
  dbg_err_set_reports(1);
  testing::internal::CaptureStdout();
  // Called directly, the clump release refuses a slot that is already free: it reports, returns 0
  // and lets the program go on. The full rlsmem below ends the program for the same pointer.
  EXPECT_EQ(rlsmem_clump(p), 0);
  std::string out = testing::internal::GetCapturedStdout();
  dbg_err_set_reports(0);
  EXPECT_NE(out.find("continuing"), std::string::npos);
  // The statement runs in a child process, so keep and the row are still intact for the cleanup
  // below. Death tests match only stderr, so dup2 sends stdout there. Reaching exit(0) would fail
  // the test, since code 2 is expected.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        rlsmem(p);  // ends as chain damage
        exit(0);
      },
      testing::ExitedWithCode(2), "rlsmem:  memory chain is corrupt");
  rlsmem(keep);
  clump_unregister(row);
}

TEST(Clump, AutomaticRowsOnlyForSmallSizes) {
  clump_set_auto(1);
  void* small = getmem(88);
  void* big = getmem(4000);
  clump_set_auto(0);
  int row = clump_row_of(small);
  EXPECT_GE(row, 0);
  EXPECT_STREQ(clump_row_name(row), "");
  EXPECT_EQ(clump_row_of(big), -1);
  rlsmem(small);
  rlsmem(big);
  clump_unregister(row);
}

// Strict mode hides the rows without removing them: lookups give -1 and getmem goes to the chain,
// and once the old mode is back the same row number is found again.
TEST(Clump, StrictModeTurnsClumpsOff) {
  int row = clump_register_std("strict", 120);
  int old = mem_set_strict_mode(1);
  EXPECT_EQ(clump_row_for_size(120), -1);
  void* p = getmem(120);
  EXPECT_FALSE(clump_is_object(p));
  rlsmem(p);
  mem_set_strict_mode(old);
  EXPECT_EQ(clump_row_for_size(120), row);
  clump_unregister(row);
}

TEST(Clump, UsageStatistics) {
  int row = clump_register_std("usage", 168);
  void* a = getmem(168);
  void* b = getmem(168);
  int sizes[CLUMP_MAX_ROWS], objects[CLUMP_MAX_ROWS];
  int64_t bytes[CLUMP_MAX_ROWS], useful = 0, overhead = 0;
  int n = clump_usage_stats(CLUMP_MAX_ROWS, sizes, objects, bytes, &useful, &overhead);
  bool seen = false;
  // Other rows may be listed as well, so the row is searched for by size; for the same reason the
  // useful total is only checked to be at least 2 * 168 = 336.
  for (int i = 0; i < n; ++i)
    if (sizes[i] == 168) {
      seen = true;
      EXPECT_EQ(objects[i], 2);
      EXPECT_EQ(bytes[i], 336);
    }
  EXPECT_TRUE(seen);
  EXPECT_GE(useful, 336);
  EXPECT_EQ((useful + overhead) % clump_size(), 0);  // whole clumps are accounted
  rlsmem(a);
  rlsmem(b);
  clump_unregister(row);
}

TEST(Clump, ReportListsRows) {
  int row = clump_register_std("report row", 136);
  void* p = getmem(136);
  testing::internal::CaptureStdout();
  int n = clump_report();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GE(n, 1);
  EXPECT_NE(out.find("Registered Name           size Active     Per Clump Num Clumps Percent Full"),
            std::string::npos);
  EXPECT_NE(out.find("report row                 136 Non-id    "), std::string::npos);
  rlsmem(p);
  clump_unregister(row);
}

TEST(MemArea, BumpAllocationAndMisuse) {
  int area = mem_area_create(0);
  ASSERT_TRUE(mem_area_in_use(area));
  auto* a = static_cast<char*>(mem_area_getmem(area, 10));
  auto* b = static_cast<char*>(mem_area_getmem(area, 10));
  // Ten bytes advance the area by 16, so each piece keeps a 16-byte alignment.
  EXPECT_EQ(b - a, 16);
  auto* big = static_cast<char*>(mem_area_getmem(area, 65000));  // next chunk
  ASSERT_NE(big, nullptr);
  for (int i = 0; i < 65000; ++i) ASSERT_EQ(big[i], 0);
  volatile bool caught = false;
  // The trap frame must be pushed before setjmp, which stores the return point in it. A request of
  // 70000 bytes is too large for the area and jumps back there instead of returning null; the pop
  // belongs to the path without a jump.
  zizTrapFrame* frame = zizTrapPush(2);
  if (setjmp(frame->context) == 0) {
    mem_area_getmem(area, 70000);
    zizTrapPop();
  } else {
    caught = true;
  }
  EXPECT_TRUE(caught);
  // A reset keeps the chunks, zeroes them and starts over.
  memset(a, 7, 10);
  mem_area_reset(area);
  EXPECT_EQ(mem_area_getmem(area, 10), a);
  EXPECT_EQ(a[0], 0);
  mem_area_free(area);
  EXPECT_FALSE(mem_area_in_use(area));
  EXPECT_EQ(mem_area_getmem(area, 8), nullptr);  // reported; no trap here
  int again = mem_area_create(800);
  // Area numbers are handed out again after mem_area_free, so a number kept from a freed area can
  // come to mean a different one.
  EXPECT_EQ(again, area);  // the record is reused
  mem_area_free(again);
}

TEST(Pool, ChunksLargeBlocksAndClear) {
  MemPool* pool = pool_create(256);
  auto* a = static_cast<char*>(pool_getmem(pool, 10));
  auto* b = static_cast<char*>(pool_getmem(pool, 10));
  EXPECT_EQ(b - a, 16);
  void* large = pool_getmem(pool, 1000);
  // 1000 bytes do not fit a 256-byte chunk, so the request gets a block of its own, whose recorded
  // size is exactly what was asked for.
  EXPECT_EQ(debug_getmem_size(large), 1000);
  memset(a, 5, 10);
  pool_clear(pool);
  EXPECT_EQ(pool_getmem(pool, 10), a);
  EXPECT_EQ(a[0], 0);
  pool_free(pool);
}

TEST(Pool, PerThreadPool) {
  thread_pool_key_init();
  thread_pool_create();
  void* p = thread_pool_getmem(24);
  EXPECT_NE(p, nullptr);
  // A size of 0 is a command here: it empties the thread's pool and returns null. The next request
  // of 24 bytes then starts at the same address as the first.
  EXPECT_EQ(thread_pool_getmem(0), nullptr);  // clears
  EXPECT_EQ(thread_pool_getmem(24), p);
  thread_pool_free();
  thread_pool_key_delete();
}

TEST(BlockCarving, PiecesAndTruncate) {
  void* list = nullptr;
  auto* a = static_cast<char*>(block_getmem(&list, 100, 0, 0));
  auto* b = static_cast<char*>(block_getmem(&list, 100, 0, 0));
  // Pieces are packed without rounding, 100 bytes apart, unlike those of areas and pools. The
  // first call finds a null list and creates both the list and its first block.
  EXPECT_EQ(b - a, 100);
  EXPECT_EQ(debug_getmem_size(a), 65435);
  // Cuts the block back to its first 100 bytes, which gives up b's piece, so the next piece starts
  // at b again.
  block_truncate(&list, 100);
  EXPECT_EQ(block_getmem(&list, 50, 0, 0), b);
  // 100 + 50 = 150 bytes are used and 65285 are left. Asking for 65286 is one byte too many and
  // forces a new block.
  auto* c = static_cast<char*>(block_getmem(&list, 65435 - 150 + 1, 0, 0));
  EXPECT_NE(debug_getmem_size(c), -1);
  EXPECT_EQ(debug_getmem_size(c), 65435);  // a new block
  testing::internal::CaptureStdout();
  // The third argument is the block size, with 0 standing for the default. A piece of 100 cannot
  // fit a block of 50, so the call prints its message and returns null.
  EXPECT_EQ(block_getmem(&list, 100, 50, 0), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "block_getmem: requested size larger than block!\n");
  // Mirrors the entries of the array behind list, so that the test can release each block. It must
  // keep the same layout as the entries block_getmem writes.
  struct Carved {
    char* block;
    int64_t used;
  };
  auto* blocks = static_cast<Carved*>(list);
  for (int i = 0; i < XAR_COUNT(&blocks); ++i) rlsmem(blocks[i].block);
  XAR_FREE(&list);
}

}  // namespace

namespace {

// With locking active, several threads share the chain and the clumps.
TEST(CoreMemoryThreads, ChainAndClumpsUnderLocking) {
  ASSERT_TRUE(thrIsLockingActive());
  int row = clump_register_std("threads", 152);
  rlsmem(getmem(1));  // makes the size cache before counting
  int64_t blocks_before = chain_blocks();
  // Each thread draws from its own generator, seeded 1 to 4, so its sequence of requests is the
  // same in every run; only the interleaving varies. Every block carries the seed in its first
  // byte.
  auto work = [](int seed) {
    std::vector<void*> live;
    unsigned x = static_cast<unsigned>(seed);
    for (int i = 0; i < 3000; ++i) {
      x = x * 1103515245u + 12345u;
      if (live.size() < 50 && (x >> 16) % 3 != 0) {
        // About half the requests are for 152 bytes and use the row; the others are 1 to 300 bytes
        // and mostly go to the chain, so both paths are contended.
        int len = (x >> 8) % 2 ? 152 : static_cast<int>((x >> 4) % 300) + 1;
        auto* p = static_cast<unsigned char*>(getmem(len));
        p[0] = static_cast<unsigned char>(seed);
        live.push_back(p);
      } else if (!live.empty()) {
        size_t k = (x >> 5) % live.size();
        void* p = live[k];
        // About one release in four resizes the block first, to between 1 and 500 bytes. The size
        // is never 0, so the seed byte must survive the move.
        if ((x >> 3) % 4 == 0) p = relocmem(p, static_cast<int>((x >> 6) % 500) + 1);
        EXPECT_EQ(static_cast<unsigned char*>(p)[0], static_cast<unsigned char>(seed));
        rlsmem(p);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
    for (void* p : live) rlsmem(p);
  };
  std::vector<std::thread> threads;
  for (int t = 1; t <= 4; ++t) threads.emplace_back(work, t);
  for (auto& t : threads) t.join();
  EXPECT_EQ(chain_blocks(), blocks_before);
  EXPECT_EQ(clump_row_objects_in_use(row), 0);
  EXPECT_EQ(checkmem_chain_clump(nullptr, nullptr), 0);
  // The walk follows the links without taking a lock, which is sound only because all workers have
  // been joined.
  for (MemFrameHead* f = mem_chain_head(); f; f = mem_frame_tail(f)->next)
    ASSERT_EQ(mem_block_check(mem_frame_user(f), nullptr), 0);
  clump_unregister(row);
}

// A block released on another thread than the one that made it: the
// releasing thread may keep the frame and hand it out again; every block
// reads zero and the chain stays sound, and the thread gives its kept
// frames back when it ends (a leak shows under the leak checker).
TEST(CoreMemoryThreads, BlocksReleasedOnAnotherThread) {
  rlsmem(getmem(1));
  int64_t blocks_before = chain_blocks();
  std::vector<void*> made;
  std::thread maker([&] {
    for (int i = 0; i < 40; ++i) {
      auto* p = static_cast<unsigned char*>(getmem(1 + i % 64));
      memset(p, 0x77, static_cast<size_t>(1 + i % 64));
      made.push_back(p);
    }
  });
  // Joining before the releaser starts is what allows both threads to use made without a lock.
  maker.join();
  std::thread releaser([&] {
    for (void* p : made) rlsmem(p);
    for (int i = 0; i < 40; ++i) {
      int len = 1 + i % 64;
      auto* p = static_cast<unsigned char*>(getmem(len));
      // Checks the padding too: a length of 1 reads 8 bytes. Leftover 0x77 or fill bytes in a
      // reused frame would show here.
      for (int k = 0; k < mem_round8(len); ++k) ASSERT_EQ(p[k], 0) << len << " " << k;
      EXPECT_EQ(mem_block_check(p, nullptr), 0);
      rlsmem(p);
    }
  });
  releaser.join();
  // Frames the releaser kept for reuse must not count as blocks, and it has ended by now, so the
  // count is back at its start.
  EXPECT_EQ(chain_blocks(), blocks_before);
  EXPECT_EQ(checkmem_chain_clump(nullptr, nullptr), 0);
}

}  // namespace
