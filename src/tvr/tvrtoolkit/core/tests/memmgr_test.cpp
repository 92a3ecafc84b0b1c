// Handle memory: the page and hole rules, moves with their relocation
// calls, compaction, and random runs checked against a model of live blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "tvr/tvrtoolkit/core/tvr_memmgr.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

class MemMgrTest : public ::testing::Test {
 protected:
  static void on_move(TvrMemMgr*, void* data, int32_t) {
    ++moves_;
    last_moved_ = data;
  }
  void SetUp() override {
    moves_ = 0;
    ASSERT_EQ(itvrMemMgrCreate(&mgr_, on_move), TVR_OK);
  }
  void TearDown() override {
    EXPECT_EQ(itvrMemMgrViolations(mgr_), 0);
    itvrMemMgrDestroy(&mgr_);
    EXPECT_EQ(mgr_, nullptr);
  }
  TvrMemBlock* alloc(int32_t size, int32_t page = -1) {
    TvrMemBlock* h = nullptr;
    EXPECT_EQ(MemMgrAllocateHandle(mgr_, size, page, 1, &h), TVR_OK);
    return h;
  }
  TvrMemBlock* hole_after(TvrMemBlock* b) {
    char* p = b->position + b->size + TVR_MEM_BLOCK_HEADER;
    if (p >= b->page->memory + b->page->size) return nullptr;
    return *reinterpret_cast<TvrMemBlock**>(p);
  }
  TvrMemMgr* mgr_ = nullptr;
  static int moves_;
  static void* last_moved_;
};
int MemMgrTest::moves_;
void* MemMgrTest::last_moved_;

TEST_F(MemMgrTest, FirstAllocationPageRules) {
  struct Case {
    int32_t request;
    int32_t block;
    int32_t page;
    int32_t hole;  // -1: no hole
  };
  const Case kCases[] = {
      {20, 24, 65536, 65536 - 24 - 16},
      {100000, 100000, 100008, -1},
      {1000, 1000, 65536, 64520},
      {65520, 65520, 65544, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request);
    TvrMemMgr* m = nullptr;
    ASSERT_EQ(itvrMemMgrCreate(&m, nullptr), TVR_OK);
    TvrMemBlock* h = nullptr;
    ASSERT_EQ(MemMgrAllocateHandle(m, c.request, -1, 0, &h), TVR_OK);
    EXPECT_EQ(h->size, c.block);
    ASSERT_EQ(m->page_count, 1);
    EXPECT_EQ(m->pages[0]->size, c.page);
    if (c.hole < 0) {
      EXPECT_EQ(m->pages[0]->hole_count, 0);
    } else {
      ASSERT_EQ(m->pages[0]->hole_count, 1);
      EXPECT_EQ(m->pages[0]->holes[0]->size, c.hole);
    }
    EXPECT_EQ(itvrMemMgrViolations(m), 0);
    itvrMemMgrDestroy(&m);
  }
}

TEST_F(MemMgrTest, HoleFitRule) {
  // A full page with a 16-byte hole: it serves 16 exactly, not 8.
  TvrMemBlock* a = alloc(64);
  TvrMemBlock* b = alloc(16);
  TvrMemBlock* c = alloc(65536 - 72 - 24 - 8);
  ASSERT_EQ(mgr_->page_count, 1);
  ASSERT_EQ(mgr_->pages[0]->hole_count, 0);
  ASSERT_EQ(MemMgrFreeHandle(mgr_, &b), TVR_OK);
  EXPECT_EQ(b, nullptr);
  TvrMemBlock* exact = alloc(16);
  EXPECT_EQ(exact->position, a->position + 64 + 8);
  EXPECT_EQ(mgr_->page_count, 1);
  ASSERT_EQ(MemMgrFreeHandle(mgr_, &exact), TVR_OK);
  TvrMemBlock* small = alloc(8);
  EXPECT_EQ(mgr_->page_count, 2);
  EXPECT_NE(small->page, a->page);
  (void)c;
}

// The holes keep the list order the rules give (a freed block joins the end,
// a block taken over leaves, the rest of a split joins the end), since the
// search takes the last listed fit; merges and splits are done in place, so
// the order is pinned step by step. Offsets are from the page start.
TEST_F(MemMgrTest, HoleListOrderFollowsTheRules) {
  std::vector<TvrMemBlock*> b;
  for (int i = 0; i < 6; ++i) b.push_back(alloc(64));  // at 72 i; the tail hole at 432
  TvrMemPage* page = mgr_->pages[0];
  auto holes = [&] {
    std::vector<std::pair<long, int32_t>> out;  // offset, size
    for (int32_t i = 0; i < page->hole_count; ++i)
      out.push_back({page->holes[i]->position - page->memory, page->holes[i]->size});
    return out;
  };
  using H = std::vector<std::pair<long, int32_t>>;
  const int32_t tail = 65536 - 432 - 8;
  MemMgrFreeHandle(mgr_, &b[1]);
  EXPECT_EQ(holes(), (H{{432, tail}, {72, 64}}));
  MemMgrFreeHandle(mgr_, &b[3]);
  EXPECT_EQ(holes(), (H{{432, tail}, {72, 64}, {216, 64}}));
  MemMgrFreeHandle(mgr_, &b[2]);  // taken over by 1, then takes over 3
  EXPECT_EQ(holes(), (H{{432, tail}, {72, 208}}));
  TvrMemBlock* x = alloc(64);  // the last listed fit, split
  EXPECT_EQ(x->position - page->memory, 72);
  EXPECT_EQ(holes(), (H{{432, tail}, {144, 136}}));
  MemMgrFreeHandle(mgr_, &b[5]);  // takes over the tail hole
  EXPECT_EQ(holes(), (H{{144, 136}, {360, 64 + 8 + tail}}));
  ASSERT_EQ(MemMgrResizeHandle(mgr_, &b[0], 40, 0), TVR_OK);  // its next is busy
  EXPECT_EQ(holes(), (H{{144, 136}, {360, 64 + 8 + tail}, {48, 16}}));
  MemMgrFreeHandle(mgr_, &x);  // into the hole before it, which takes the one after
  EXPECT_EQ(holes(), (H{{360, 64 + 8 + tail}, {48, 16 + 8 + 64 + 8 + 136}}));
  // A request no hole of the newest page fits goes to an older page's hole.
  TvrMemBlock* big = alloc(65520);  // a page of its own with an 8-byte hole
  ASSERT_EQ(mgr_->page_count, 2);
  ASSERT_EQ(mgr_->pages[1]->hole_count, 1);
  EXPECT_EQ(mgr_->pages[1]->holes[0]->size, 8);
  TvrMemBlock* y = alloc(200);
  EXPECT_EQ(y->page, page);
  EXPECT_EQ(y->position - page->memory, 48);
  (void)big;
}

TEST_F(MemMgrTest, NegativeAndUnalignedSizes) {
  TvrMemBlock* h = nullptr;
  EXPECT_EQ(MemMgrAllocateHandle(mgr_, -8, -1, 0, &h), TVR_INVALID);
  EXPECT_EQ(h, nullptr);
  h = alloc(64);
  EXPECT_EQ(MemMgrResizeHandle(mgr_, &h, -1, 0), TVR_FAILED);
  EXPECT_EQ(h->size, 64);
  // A size no page can hold: refused, nothing handed out.
  TvrMemBlock* big = nullptr;
  EXPECT_EQ(MemMgrAllocateHandle(mgr_, 0x7FFFFFF8, -1, 0, &big), TVR_FAILED);
  EXPECT_EQ(big, nullptr);
}

TEST_F(MemMgrTest, FreeMergesNeighboursAndReleasesThePage) {
  TvrMemBlock* a = alloc(64);
  TvrMemBlock* b = alloc(64);
  TvrMemBlock* c = alloc(65536 - 2 * 72 - 8);  // fills the page exactly
  ASSERT_EQ(mgr_->page_count, 1);
  ASSERT_EQ(mgr_->pages[0]->hole_count, 0);
  MemMgrFreeHandle(mgr_, &b);
  MemMgrFreeHandle(mgr_, &a);
  ASSERT_EQ(mgr_->pages[0]->hole_count, 1);
  EXPECT_EQ(mgr_->pages[0]->holes[0]->size, 64 + 8 + 64);
  int64_t before = itvrHandleMemoryTotal();
  MemMgrFreeHandle(mgr_, &c);
  EXPECT_EQ(mgr_->page_count, 0);
  EXPECT_LT(itvrHandleMemoryTotal(), before - 65536);
}

TEST_F(MemMgrTest, GrowInPlaceOrMove) {
  TvrMemBlock* a = alloc(64);
  char* where = a->position;
  memset(itvrMemMgrData(a), 0x5A, 64);
  void* old_end = nullptr;
  ASSERT_EQ(itvrMemMgrResizeData(mgr_, &a, 128, 1, &old_end), TVR_OK);
  EXPECT_EQ(a->position, where);
  EXPECT_EQ(old_end, static_cast<char*>(itvrMemMgrData(a)) + 64);
  EXPECT_EQ(static_cast<unsigned char*>(old_end)[0], 0);
  EXPECT_EQ(moves_, 0);
  // The last block of a full page moves: same handle, one relocation call.
  TvrMemBlock* fill = alloc(65536 - 136 - 8);
  ASSERT_EQ(mgr_->pages[0]->hole_count, 0);
  TvrMemBlock* keep = fill;
  memset(itvrMemMgrData(fill), 0x33, 64);
  ASSERT_EQ(MemMgrResizeHandle(mgr_, &fill, 65536, 0), TVR_OK);
  EXPECT_EQ(fill, keep);
  EXPECT_EQ(moves_, 1);
  EXPECT_EQ(last_moved_, itvrMemMgrData(fill));
  EXPECT_EQ(static_cast<unsigned char*>(itvrMemMgrData(fill))[63], 0x33);
  EXPECT_EQ(fill->size, 65536);
}

TEST_F(MemMgrTest, ShrinkTinyMovesLargerLeavesAHole) {
  TvrMemBlock* a = alloc(64);
  TvrMemBlock* b = alloc(64);
  TvrMemBlock* c = alloc(64);
  char* where = a->position;
  memcpy(itvrMemMgrData(a), "sixty-four bytes", 16);
  ASSERT_EQ(MemMgrResizeHandle(mgr_, &a, 56, 0), TVR_OK);  // tiny: moves
  EXPECT_NE(a->position, where);
  EXPECT_EQ(memcmp(itvrMemMgrData(a), "sixty-four bytes", 16), 0);
  EXPECT_EQ(moves_, 1);
  // Next block busy: a 16-byte hole behind it.
  ASSERT_EQ(MemMgrResizeHandle(mgr_, &b, 40, 0), TVR_OK);
  TvrMemBlock* h = hole_after(b);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->busy, 0);
  EXPECT_EQ(h->size, 16);
  (void)c;
  // Next block free: one hole of 16 + 8 + its size.
  TvrMemMgr* m = nullptr;
  ASSERT_EQ(itvrMemMgrCreate(&m, nullptr), TVR_OK);
  TvrMemBlock* x = nullptr;
  ASSERT_EQ(MemMgrAllocateHandle(m, 64, -1, 0, &x), TVR_OK);
  TvrMemBlock* d = hole_after(x);
  ASSERT_TRUE(d && !d->busy);
  int32_t next_size = d->size;
  ASSERT_EQ(MemMgrResizeHandle(m, &x, 40, 0), TVR_OK);
  h = hole_after(x);
  ASSERT_TRUE(h && !h->busy);
  EXPECT_EQ(h->size, 16 + 8 + next_size);
  EXPECT_EQ(m->pages[0]->hole_count, 1);
  EXPECT_EQ(itvrMemMgrViolations(m), 0);
  itvrMemMgrDestroy(&m);
}

TEST_F(MemMgrTest, CompactShrinksThePageAndReportsMoves) {
  std::vector<TvrMemBlock*> blocks;
  for (int i = 0; i < 10; ++i) blocks.push_back(alloc(1024));
  int32_t before = mgr_->pages[0]->size;
  moves_ = 0;
  ASSERT_EQ(itvrMemMgrCompact(mgr_), TVR_OK);
  EXPECT_EQ(mgr_->pages[0]->size, 10 * (1024 + 8));
  EXPECT_LT(mgr_->pages[0]->size, before);
  EXPECT_EQ(mgr_->pages[0]->hole_count, 0);
  // When the memory moved every busy block was reported.
  EXPECT_TRUE(moves_ == 0 || moves_ == 10);
  for (TvrMemBlock* b : blocks) EXPECT_EQ(itvrMemMgrHandleOf(itvrMemMgrData(b)), b);
}

// A destroyed manager's pages are kept for the next one, shrunk ones grown
// back: whatever page the next manager gets is zero-filled and whole.
TEST(MemMgrPages, PagesOfADestroyedManagerComeBackZeroFilled) {
  struct Case {
    const char* what;
    int32_t page_size;
    bool compact;
  };
  const Case cases[] = {
      {"default page", -1, false},
      {"default page shrunk by compaction", -1, true},
      {"small page", 4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TvrMemMgr* m = nullptr;
    ASSERT_EQ(itvrMemMgrCreate(&m, nullptr), TVR_OK);
    std::vector<TvrMemBlock*> blocks(3, nullptr);
    for (TvrMemBlock*& b : blocks) {
      ASSERT_EQ(MemMgrAllocateHandle(m, 1000, c.page_size, 0, &b), TVR_OK);
      memset(itvrMemMgrData(b), 0xAB, 1000);
    }
    if (c.compact) {
      ASSERT_EQ(itvrMemMgrCompact(m), TVR_OK);
      ASSERT_EQ(m->pages[0]->size, 3 * (1000 + 8));
    }
    itvrMemMgrDestroy(&m);
    ASSERT_EQ(itvrMemMgrCreate(&m, nullptr), TVR_OK);
    TvrMemBlock* whole = nullptr;
    // The largest block a default page takes with a hole left after it.
    const int32_t size = TVR_MEM_PAGE_SIZE - TVR_MEM_BLOCK_HEADER - 16;
    ASSERT_EQ(MemMgrAllocateHandle(m, size, -1, 0, &whole), TVR_OK);
    EXPECT_EQ(itvrMemMgrGetTotalSize(m), TVR_MEM_PAGE_SIZE);
    const auto* d = static_cast<const unsigned char*>(itvrMemMgrData(whole));
    int32_t nonzero = 0;
    for (int32_t i = 0; i < size; ++i) nonzero += d[i] != 0;
    EXPECT_EQ(nonzero, 0);
    EXPECT_EQ(itvrMemMgrViolations(m), 0);
    itvrMemMgrDestroy(&m);
  }
}

// A page with more holes than a hole's remembered list index can name:
// merges near, across and past that range still find the hole they take
// over (the full check is too slow for a list this long).
TEST(MemMgrPages, MergesFindHolesPastTheRememberedIndex) {
  TvrMemMgr* m = nullptr;
  ASSERT_EQ(itvrMemMgrCreate(&m, nullptr), TVR_OK);
  const int32_t blocks = 2 * 66000;
  std::vector<TvrMemBlock*> b(static_cast<size_t>(blocks), nullptr);
  const int32_t page_size = blocks * 16 + 4096;  // one page holds them all
  for (TvrMemBlock*& h : b) ASSERT_EQ(MemMgrAllocateHandle(m, 8, page_size, 0, &h), TVR_OK);
  ASSERT_EQ(m->page_count, 1);
  TvrMemPage* page = m->pages[0];
  for (int32_t i = 0; i < blocks; i += 2) MemMgrFreeHandle(m, &b[static_cast<size_t>(i)]);
  ASSERT_EQ(page->hole_count, 1 + blocks / 2);  // the tail hole is listed first
  // Block 2k + 1 lies between the holes listed at k + 1 and k + 2.
  const int32_t merged[] = {10, 65531, 65533, 65535, 65537, 65990};  // apart: no two share a hole
  for (int32_t k : merged) {
    SCOPED_TRACE(k);
    TvrMemBlock* before = b[static_cast<size_t>(2 * k + 1)];
    char* hole_pos = before->position - 16;  // the hole before it
    ASSERT_EQ(MemMgrFreeHandle(m, &b[static_cast<size_t>(2 * k + 1)]), TVR_OK);
    TvrMemBlock* hole = *reinterpret_cast<TvrMemBlock**>(hole_pos);
    EXPECT_EQ(hole->busy, 0);
    EXPECT_EQ(hole->size, 8 + 16 + 16);
  }
  ASSERT_EQ(page->hole_count, 1 + blocks / 2 - static_cast<int32_t>(std::size(merged)));
  // Every free block is listed once, in a list that holds nothing else.
  std::set<const TvrMemBlock*> listed(page->holes, page->holes + page->hole_count);
  EXPECT_EQ(listed.size(), static_cast<size_t>(page->hole_count));
  int32_t free_blocks = 0;
  for (char* q = page->memory; q < page->memory + page->size;) {
    const TvrMemBlock* blk = *reinterpret_cast<TvrMemBlock**>(q);
    if (!blk->busy) {
      ++free_blocks;
      EXPECT_EQ(listed.count(blk), 1u);
    }
    q += blk->size + TVR_MEM_BLOCK_HEADER;
  }
  EXPECT_EQ(free_blocks, page->hole_count);
  itvrMemMgrDestroy(&m);
}

// The hole the allocation rules pick, by the plain search over every page
// and hole (newest page first, last listed hole first); null: a new page.
TvrMemBlock* rule_hole(const TvrMemMgr* m, int32_t size) {
  for (int32_t p = m->page_count - 1; p >= 0; --p)
    for (int32_t h = m->pages[p]->hole_count - 1; h >= 0; --h) {
      TvrMemBlock* b = m->pages[p]->holes[h];
      if (b->size == size || b->size >= size + 16) return b;
    }
  return nullptr;
}

// Debug level 1 checks the manager after every call and takes the search
// path that checks each page it passes; level 0 the fast one.
TEST_F(MemMgrTest, RandomRunsAgainstAModel) {
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    itvrMemMgrSetDebugLevel(level);
    std::mt19937 rng(1234);
    struct Live {
      TvrMemBlock* handle;
      std::vector<unsigned char> bytes;
    };
    std::vector<Live> live;
    auto fill = [&](Live& l) {
      unsigned char* d = static_cast<unsigned char*>(itvrMemMgrData(l.handle));
      for (size_t i = 0; i < l.bytes.size(); ++i) d[i] = l.bytes[i];
    };
    auto same = [&](const Live& l) {
      return memcmp(itvrMemMgrData(l.handle), l.bytes.data(), l.bytes.size()) == 0;
    };
    for (int step = 0; step < 3000; ++step) {
      int op = static_cast<int>(rng() % 10);
      int moves_before = moves_;
      if (op < 4 || live.empty()) {
        int32_t size = 8 * static_cast<int32_t>(1 + rng() % 64);
        if (rng() % 50 == 0) size = 8 * static_cast<int32_t>(1 + rng() % 20000);
        // The search skips pages by their largest-hole bound: it must still
        // take the hole the plain search takes.
        TvrMemBlock* expected = rule_hole(mgr_, size);
        int32_t pages_before = mgr_->page_count;
        Live l{alloc(size), std::vector<unsigned char>(static_cast<size_t>(size))};
        if (expected) {
          EXPECT_EQ(l.handle, expected) << "step " << step;
        } else {
          EXPECT_EQ(mgr_->page_count, pages_before + 1) << "step " << step;
          EXPECT_EQ(l.handle->page, mgr_->pages[mgr_->page_count - 1]) << "step " << step;
        }
        for (auto& b : l.bytes) b = static_cast<unsigned char>(rng());
        fill(l);
        live.push_back(std::move(l));
      } else if (op < 7) {
        Live& l = live[rng() % live.size()];
        int32_t size = 8 * static_cast<int32_t>(1 + rng() % 96);
        // A move takes its new block by the same search.
        TvrMemBlock* expected = rule_hole(mgr_, size);
        char* expected_at = expected ? expected->position : nullptr;
        ASSERT_EQ(MemMgrResizeHandle(mgr_, &l.handle, size, 1), TVR_OK);
        EXPECT_LE(moves_ - moves_before, 1);
        if (moves_ != moves_before && expected_at) {
          EXPECT_EQ(l.handle->position, expected_at) << "step " << step;
        } else if (moves_ != moves_before) {
          EXPECT_EQ(l.handle->page, mgr_->pages[mgr_->page_count - 1]) << "step " << step;
        }
        size_t keep = std::min(l.bytes.size(), static_cast<size_t>(size));
        l.bytes.resize(static_cast<size_t>(size), 0);
        for (size_t i = keep; i < l.bytes.size(); ++i) l.bytes[i] = 0;
      } else if (op < 9) {
        size_t i = rng() % live.size();
        ASSERT_EQ(MemMgrFreeHandle(mgr_, &live[i].handle), TVR_OK);
        live.erase(live.begin() + static_cast<long>(i));
      } else {
        ASSERT_EQ(itvrMemMgrCompact(mgr_), TVR_OK);
      }
      ASSERT_EQ(itvrMemMgrViolations(mgr_), 0) << "step " << step;
      for (const Live& l : live) ASSERT_TRUE(same(l)) << "step " << step;
    }
    for (Live& l : live) ASSERT_EQ(MemMgrFreeHandle(mgr_, &l.handle), TVR_OK);
    EXPECT_EQ(mgr_->page_count, 0);
  }
  itvrMemMgrSetDebugLevel(0);
}

TEST_F(MemMgrTest, HandleMemoryTotalComesBack) {
  int64_t start = itvrHandleMemoryTotal();
  TvrMemMgr* m = nullptr;
  ASSERT_EQ(itvrMemMgrCreate(&m, nullptr), TVR_OK);
  EXPECT_EQ(itvrMemMgrCreate(&m, nullptr), TVR_FAILED);
  TvrMemBlock* h = nullptr;
  MemMgrAllocateHandle(m, 100, -1, 0, &h);
  EXPECT_EQ(itvrMemMgrGetTotalSize(m), 65536);
  EXPECT_GT(itvrHandleMemoryTotal(), start + 65536);
  itvrMemMgrDestroy(&m);
  EXPECT_EQ(itvrHandleMemoryTotal(), start);
}

}  // namespace
