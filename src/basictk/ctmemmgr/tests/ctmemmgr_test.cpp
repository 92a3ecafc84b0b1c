// The chain, its counters, the fill byte, reallocation and exhaustion.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "basictk/baselib/ziz_trap.h"
#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/ctmemmgr_int.h"

namespace {

struct Stats {
  int64_t blocks, user, system, peak;
};
Stats stats() {
  Stats s{};
  mem_get_stats(&s.blocks, &s.user, &s.system, &s.peak);
  return s;
}

// A system heap that records what it frees (with the bytes at that moment)
// and can be told to refuse.
struct HeapSpy {
  static inline std::vector<unsigned char> last_freed;
  static inline int refuse = 0;
  static void* alloc(size_t n) { return refuse ? nullptr : malloc(n); }
  static void* re(void* p, size_t n) { return refuse ? nullptr : realloc(p, n); }
  // Copies the frame of the next release only (its size set beforehand).
  static void release(void* p) {
    if (last_size) {
      last_freed.assign(static_cast<unsigned char*>(p),
                        static_cast<unsigned char*>(p) + last_size);
      last_size = 0;
    }
    free(p);
  }
  static inline size_t last_size = 0;
};

class SpyHeap {
 public:
  SpyHeap() { old_ = mem_set_system_heap({&HeapSpy::alloc, &HeapSpy::re, &HeapSpy::release}); }
  ~SpyHeap() {
    mem_set_system_heap(old_);
    HeapSpy::refuse = 0;
  }

 private:
  MemSystemHeap old_;
};

TEST(CoreMemory, BlocksAreZeroedAndCountedByFrame) {
  rlsmem(getmem(1));  // the first request makes the clump size cache once
  const int kSizes[] = {1, 4, 8, 9, 100, 4000, 10000};
  for (int len : kSizes) {
    SCOPED_TRACE(len);
    Stats before = stats();
    auto* p = static_cast<unsigned char*>(getmem(len));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    for (int i = 0; i < len; ++i) ASSERT_EQ(p[i], 0) << i;
    Stats during = stats();
    EXPECT_EQ(during.blocks, before.blocks + 1);
    EXPECT_EQ(during.user, before.user + len);
    EXPECT_EQ(during.system, before.system + mem_frame_size(len));
    EXPECT_GE(during.peak, during.system);
    EXPECT_EQ(debug_getmem_size(p), len);
    rlsmem(p);
    Stats after = stats();
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.user, before.user);
    EXPECT_EQ(after.system, before.system);
  }
  // A 4-byte block takes a frame rounded to 8 plus head and tail.
  EXPECT_EQ(mem_frame_size(4), 8 + int64_t{sizeof(MemFrameHead) + sizeof(MemFrameTail)});
}

// New blocks read zero (padding included) whether the system heap hands
// out zeroed memory or only dirty memory that the manager must fill.
struct Dirty {
  static void* alloc(size_t n) {
    void* p = malloc(n);
    if (p) memset(p, 0xAB, n);
    return p;
  }
  static void* zeroed(size_t n) {
    ++zeroed_calls;
    return calloc(1, n);
  }
  static inline int zeroed_calls = 0;
};

TEST(CoreMemory, BlocksAreZeroWhateverTheHeapGives) {
  const MemSystemHeap kHeaps[] = {{&Dirty::alloc, &realloc, &free},
                                  {&Dirty::alloc, &realloc, &free, &Dirty::zeroed}};
  for (const MemSystemHeap& heap : kHeaps) {
    SCOPED_TRACE(heap.alloc_zeroed ? "zeroed" : "filled");
    MemSystemHeap old = mem_set_system_heap(heap);
    Dirty::zeroed_calls = 0;
    for (int len : {1, 9, 16, 24, 40, 64, 4001, 10000, 3 << 20}) {
      auto* p = static_cast<unsigned char*>(getmem(len));
      ASSERT_NE(p, nullptr);
      for (int i = 0; i < mem_round8(len); ++i) ASSERT_EQ(p[i], 0) << len << " " << i;
      EXPECT_EQ(mem_block_check(p, nullptr), 0);
      rlsmem(p);
    }
    // Unfilled blocks: small ones are still zero; large ones are left as
    // the heap gives them, but their padding reads zero and the chain knows
    // them.
    for (int len : {1, 40, 1023, 1025, 4001, 3 << 20}) {
      auto* p = static_cast<unsigned char*>(getmem_unfilled(len));
      ASSERT_NE(p, nullptr);
      const int from = len < 1024 ? 0 : len;
      for (int i = from; i < mem_round8(len); ++i) ASSERT_EQ(p[i], 0) << len << " " << i;
      EXPECT_EQ(mem_block_check(p, nullptr), 0);
      rlsmem(p);
    }
    mem_set_system_heap(old);
    // Only the large block asks for zeroed memory; small ones are filled.
    EXPECT_EQ(Dirty::zeroed_calls, heap.alloc_zeroed ? 1 : 0);
  }
  EXPECT_EQ(getmem_unfilled(0), nullptr);
}

TEST(CoreMemory, ZeroSizes) {
  EXPECT_EQ(getmem(0), nullptr);
  rlsmem(getmem(1));
  Stats before = stats();
  void* p = getmem_or_null(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(stats().system, before.system + mem_frame_size(0));
  EXPECT_EQ(debug_getmem_size(p), 0);
  rlsmem(p);
  EXPECT_EQ(rlsmem(nullptr), 0);
  EXPECT_EQ(rlsmem_and_null(nullptr), 0);
  EXPECT_EQ(debug_getmem_size(nullptr), 0);
}

TEST(CoreMemory, ReleaseFillsFrameBeforeFreeing) {
  struct Case {
    int len;
    bool whole;
  };
  // Small frames (40 to 64 bytes) are filled apart from the rest.
  const Case kCases[] = {{1, true}, {16, true}, {24, true}, {32, true}, {33, true}, {100, true}, {10000, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.len);
    SpyHeap spy;
    auto* p = static_cast<unsigned char*>(getmem(c.len));
    memset(p, 0x11, static_cast<size_t>(c.len));
    HeapSpy::last_size = static_cast<size_t>(mem_frame_size(c.len));
    rlsmem(p);
    const auto& f = HeapSpy::last_freed;
    ASSERT_EQ(f.size(), static_cast<size_t>(mem_frame_size(c.len)));
    if (c.whole) {
      for (size_t i = 0; i < f.size(); ++i) ASSERT_EQ(f[i], 0xFF) << i;
    } else {
      for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(f[i], 0xFF) << i;
      for (size_t i = f.size() - 1000; i < f.size(); ++i) ASSERT_EQ(f[i], 0xFF) << i;
      size_t mid = f.size() / 2;
      EXPECT_EQ(f[mid], 0x11);  // the middle is left as it was
    }
  }
}

// Released small frames may be handed out again by the manager itself
// instead of the heap: a block made from one reads zero, padding included,
// and is counted and chained as a block from the heap. The pass-through heap
// (the C library's heap behind other function addresses) takes every frame
// from the heap and back; both must agree.
struct PassThrough {
  static void* alloc(size_t n) { return malloc(n); }
  static void release(void* p) { free(p); }
};

TEST(CoreMemory, BlocksFromReleasedFramesMatchFreshOnes) {
  rlsmem(getmem(1));
  const int kSizes[] = {1, 7, 8, 16, 17, 24, 40, 57, 64, 65, 100, 1000, 1016, 1017, 4000};
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "own heap" : "pass-through heap");
    MemSystemHeap old{};
    if (!own) old = mem_set_system_heap({&PassThrough::alloc, &realloc, &PassThrough::release});
    for (int len : kSizes) {
      SCOPED_TRACE(len);
      // A few rounds, so that later blocks come from the frames released
      // before them.
      for (int round = 0; round < 3; ++round) {
        Stats before = stats();
        auto* p = static_cast<unsigned char*>(getmem_or_null(len));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < mem_round8(len); ++i) ASSERT_EQ(p[i], 0) << i;
        EXPECT_EQ(mem_block_check(p, nullptr), 0);
        EXPECT_EQ(mem_user_frame(p), mem_chain_tail());
        EXPECT_EQ(mem_frame_tail(mem_user_frame(p))->index_mark, 0x7FFFFFFFu);
        EXPECT_EQ(debug_getmem_size(p), len);
        Stats during = stats();
        EXPECT_EQ(during.blocks, before.blocks + 1);
        EXPECT_EQ(during.user, before.user + len);
        EXPECT_EQ(during.system, before.system + mem_frame_size(len));
        memset(p, 0x5A, static_cast<size_t>(mem_round8(len)));
        // A second block of the same size between, so the chain has two.
        void* q = getmem_or_null(len);
        EXPECT_EQ(mem_frame_tail(mem_user_frame(p))->next, mem_user_frame(q));
        rlsmem(p);
        EXPECT_EQ(mem_block_check(q, nullptr), 0);
        rlsmem(q);
        Stats after = stats();
        EXPECT_EQ(after.blocks, before.blocks);
        EXPECT_EQ(after.user, before.user);
        EXPECT_EQ(after.system, before.system);
      }
    }
    if (!own) mem_set_system_heap(old);
  }
}

// A growing array block may stay where it is when its frame has the room
// (the heap's own heap only): contents, zeroed growth, counters, links and
// the tail word are as when the heap moves it (the pass-through heap).
// Pages of [p, p + n) not in memory (mincore), whole pages only.
int64_t pages_missing(const void* p, int64_t n) {
  const int64_t page = sysconf(_SC_PAGESIZE);
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) / page * page;
  if (to <= from) return 0;
  std::vector<unsigned char> in((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return -1;
  int64_t missing = 0;
  for (unsigned char c : in) missing += (c & 1) == 0;
  return missing;
}

// A large block written whole gets its pages before it is handed out: the
// ones the caller asks for itself and the parts its helpers ask for (sizes
// about the split, odd sizes whose last part is the longer), and a large
// array's growth as well. Only whole pages inside the block are asked for.
TEST(CoreMemory, LargeUnfilledBlocksComeWithTheirPages) {
  for (int len : {(1 << 20) + 8, (8 << 20) - 4096, 8 << 20, (8 << 20) + 12345, (37 << 20) + 4097}) {
    SCOPED_TRACE(len);
    auto* p = static_cast<unsigned char*>(getmem_unfilled(len));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pages_missing(p, len), 0);
    memset(p, 0x5A, static_cast<size_t>(len));
    EXPECT_EQ(mem_block_check(p, nullptr), 0);
    rlsmem(p);
  }
  auto* a = static_cast<unsigned char*>(getmem_tagged(1 << 20, 1));
  for (int i = 0; i < (1 << 20); ++i) a[i] = static_cast<unsigned char>(i * 7);
  const int grown = (20 << 20) + 100;
  a = static_cast<unsigned char*>(relocmem_tagged(a, grown, 1));
  EXPECT_EQ(pages_missing(a, grown), 0);
  for (int i = 0; i < (1 << 20); ++i) ASSERT_EQ(a[i], static_cast<unsigned char>(i * 7)) << i;
  for (int i = 1 << 20; i < grown; ++i) ASSERT_EQ(a[i], 0) << i;
  rlsmem(a);
}

struct Spares {
  int count;
  int64_t bytes;
};
Spares spares() {
  Spares s{};
  mem_spare_frames(&s.count, &s.bytes);
  return s;
}

// A released large frame is kept as a spare and serves the next block of
// about its size with its pages in memory, as a zeroed block when one is
// asked for; a large request that no spare fits gives the spares back
// first. Spares are bounded in count, and none are kept for another heap
// or while keep-released is on.
TEST(CoreMemory, LargeReleasedFramesServeTheNextBlocksOfTheirSize) {
  const int kLen = 12 << 20;
  auto* p = static_cast<unsigned char*>(getmem_unfilled(kLen));
  memset(p, 0x5A, static_cast<size_t>(kLen));
  rlsmem(p);
  const Stats before = stats();
  EXPECT_EQ(spares().count, 1);
  EXPECT_GE(spares().bytes, mem_frame_size(kLen));
  struct Step {
    const char* name;
    int len;
    bool fill, same_frame;  // a zeroed block; the spare's own frame
  };
  const Step kSteps[] = {
      {"the same size, unfilled", kLen, false, true},
      {"a little smaller, zeroed", kLen - 4096, true, true},
      {"two pages larger", kLen + 8192, false, false},
      {"three quarters of the size", kLen / 4 * 3, false, false},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    rlsmem(getmem_unfilled(kLen));  // one spare of kLen
    ASSERT_EQ(spares().count, 1);
    auto* q = static_cast<unsigned char*>(step.fill ? getmem(step.len) : getmem_unfilled(step.len));
    EXPECT_EQ(spares().count, 0);
    EXPECT_EQ(mem_block_check(q, nullptr), 0);
    EXPECT_EQ(debug_getmem_size(q), step.len);
    EXPECT_EQ(stats().system, before.system + mem_frame_size(step.len));
    if (step.same_frame) {
      EXPECT_EQ(q, p);
      EXPECT_EQ(pages_missing(q, step.len), 0);
    }
    for (int i = 0; step.fill && i < step.len; i += 4093) ASSERT_EQ(q[i], 0) << i;
    rlsmem(q);
  }
  // Bounded in count: the oldest go back first.
  std::vector<void*> blocks;
  for (int i = 0; i < 20; ++i) blocks.push_back(getmem(kLen));
  for (void* b : blocks) rlsmem(b);
  EXPECT_EQ(spares().count, 16);
  // A request smaller than a spare frame leaves them; one that fits none
  // gives them back.
  rlsmem(getmem_unfilled(1 << 20));
  EXPECT_EQ(spares().count, 16);
  rlsmem(getmem(3 * kLen));
  EXPECT_EQ(spares().count, 1);
  {
    MemSystemHeap old = mem_set_system_heap({&PassThrough::alloc, &realloc, &PassThrough::release});
    rlsmem(getmem(kLen));
    mem_set_system_heap(old);
  }
  EXPECT_EQ(spares().count, 1);
  const int keep = mem_keep_released_set(1);
  rlsmem(getmem(3 * kLen));
  mem_keep_released_set(keep);
  EXPECT_EQ(spares().count, 0);
}

TEST(CoreMemory, GrowthInPlaceMatchesGrowthThroughTheHeap) {
  struct Step {
    int len, mark;
  };
  const Step kSteps[] = {{24, 1}, {40, 1}, {48, 1}, {100, 1}, {120, 1}, {130, 0},
                         {500, 1}, {520, 1}, {60, 1}, {4000, 1}, {4100, 0}, {70000, 1}};
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "own heap" : "pass-through heap");
    MemSystemHeap old{};
    if (!own) old = mem_set_system_heap({&PassThrough::alloc, &realloc, &PassThrough::release});
    void* before = getmem(8);  // neighbours on the chain
    auto* p = static_cast<unsigned char*>(getmem_tagged(16, 1));
    void* after = getmem(8);
    int len = 16;
    for (int i = 0; i < len; ++i) p[i] = static_cast<unsigned char>(i + 1);
    for (const Step& step : kSteps) {
      SCOPED_TRACE(step.len);
      Stats s0 = stats();
      p = static_cast<unsigned char*>(relocmem_tagged(p, step.len, step.mark));
      const int kept = len < step.len ? len : step.len;
      for (int i = 0; i < kept; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i + 1)) << i;
      for (int i = kept; i < mem_round8(step.len); ++i) ASSERT_EQ(p[i], 0) << i;
      Stats s1 = stats();
      EXPECT_EQ(s1.blocks, s0.blocks);
      EXPECT_EQ(s1.user, s0.user + step.len - len);
      EXPECT_EQ(s1.system, s0.system + mem_frame_size(step.len) - mem_frame_size(len));
      EXPECT_EQ(debug_getmem_size(p), step.len);
      for (void* b : {before, static_cast<void*>(p), after}) EXPECT_EQ(mem_block_check(b, nullptr), 0);
      EXPECT_EQ(mem_frame_tail(mem_user_frame(p))->index_mark, step.mark ? 0xFFFFFFFFu : 0x7FFFFFFFu);
      for (int i = kept; i < step.len; ++i) p[i] = static_cast<unsigned char>(i + 1);
      len = step.len;
    }
    rlsmem(p);
    rlsmem(before);
    rlsmem(after);
    if (!own) mem_set_system_heap(old);
  }
}

TEST(CoreMemory, ReallocationKeepsAndZeroes) {
  auto* p = static_cast<unsigned char*>(getmem(16));
  for (int i = 0; i < 16; ++i) p[i] = static_cast<unsigned char>(i + 1);
  Stats before = stats();
  p = static_cast<unsigned char*>(relocmem(p, 1000));
  for (int i = 0; i < 16; ++i) ASSERT_EQ(p[i], i + 1);
  for (int i = 16; i < 1000; ++i) ASSERT_EQ(p[i], 0) << i;
  Stats grown = stats();
  EXPECT_EQ(grown.blocks, before.blocks);
  EXPECT_EQ(grown.user, before.user + 1000 - 16);
  EXPECT_EQ(grown.system, before.system + mem_frame_size(1000) - mem_frame_size(16));
  p = static_cast<unsigned char*>(relocmem(p, 5));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(p[i], i + 1);
  EXPECT_EQ(debug_getmem_size(p), 5);
  EXPECT_EQ(mem_block_check(p, nullptr), 0);
  rlsmem(p);
}

TEST(CoreMemory, ForcedReallocationAlwaysMoves) {
  int old = mem_set_force_realloc(1);
  void* p = getmem(64);
  static_cast<char*>(p)[3] = 'x';
  for (int len : {64, 32, 128}) {
    void* q = relocmem(p, len);
    EXPECT_NE(q, p) << len;
    EXPECT_EQ(static_cast<char*>(q)[3], 'x');
    p = q;
  }
  rlsmem(p);
  mem_set_force_realloc(old);
}

TEST(CoreMemory, ChainLinksSurviveReleaseInTheMiddle) {
  void* a = getmem(24);
  void* b = getmem(24);
  void* c = getmem(24);
  MemFrameHead* fa = mem_user_frame(a);
  MemFrameHead* fc = mem_user_frame(c);
  EXPECT_EQ(mem_chain_tail(), fc);
  rlsmem(b);
  EXPECT_EQ(mem_frame_tail(fa)->next, fc);
  EXPECT_EQ(fc->prev, fa);
  for (void* p : {a, c}) EXPECT_EQ(mem_block_check(p, nullptr), 0);
  rlsmem(c);
  EXPECT_EQ(mem_chain_tail(), fa);
  rlsmem(a);
}

TEST(CoreMemory, TailWordCarriesArrayMark) {
  void* plain = getmem(40);
  void* tagged = getmem_tagged(40, 1);
  EXPECT_EQ(mem_frame_tail(mem_user_frame(plain))->index_mark, 0x7FFFFFFFu);
  EXPECT_EQ(mem_frame_tail(mem_user_frame(tagged))->index_mark, 0xFFFFFFFFu);
  tagged = relocmem_tagged(tagged, 80, 0);
  EXPECT_EQ(mem_frame_tail(mem_user_frame(tagged))->index_mark, 0x7FFFFFFFu);
  rlsmem(plain);
  rlsmem(tagged);
}

TEST(CoreMemory, KeepPointersSwitch) {
  void* p = getmem(8);
  EXPECT_EQ(rlsmem_and_null(&p), 1);
  EXPECT_EQ(p, nullptr);
  int v = 3;
  void* q = &v;
  int old = mem_keep_pointers_set(1);
  mem_set_unless_kept(&v, 9);
  mem_clear_unless_kept(&q);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(q, &v);
  mem_keep_pointers_set(old);
  mem_set_unless_kept(&v, 9);
  mem_clear_unless_kept(&q);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(q, nullptr);
}

TEST(CoreMemory, ExhaustionIsCaughtByTrapOrNullWhenAllowed) {
  SpyHeap spy;
  HeapSpy::refuse = 1;
  EXPECT_EQ(getmem_or_null(100), nullptr);
  EXPECT_EQ(manage_memory(100, nullptr, 1, 0), nullptr);
  void* volatile keep = nullptr;  // survives the jump back
  {
    HeapSpy::refuse = 0;
    keep = getmem(50);
    HeapSpy::refuse = 1;
  }
  volatile bool caught = false;
  testing::internal::CaptureStdout();
  zizTrapFrame* frame = zizTrapPush(2);
  if (setjmp(frame->context) == 0) {
    getmem(100);
    zizTrapPop();
  } else {
    caught = true;
  }
  volatile bool caught_resize = false;
  frame = zizTrapPush(2);
  if (setjmp(frame->context) == 0) {
    keep = relocmem(keep, 5000);
    zizTrapPop();
  } else {
    caught_resize = true;
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(caught);
  EXPECT_TRUE(caught_resize);
  EXPECT_NE(out.find(" Serious error - out of virtual memory."), std::string::npos);
  EXPECT_NE(out.find(" Starting recovery attempt.\n"), std::string::npos);
  HeapSpy::refuse = 0;
  // The block that could not grow is still intact and on the chain.
  EXPECT_EQ(mem_block_check(keep, nullptr), 0);
  EXPECT_EQ(debug_getmem_size(keep), 50);
  rlsmem(keep);
}

TEST(CoreMemoryDeath, ExhaustionWithoutTrapEndsTheProgram) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        mem_set_system_heap({[](size_t) -> void* { return nullptr; }, &realloc, &free});
        void* p = getmem(100);
        // Never reached: a null block must not come back.
        fprintf(stderr, "returned %p\n", p);
        exit(0);
      },
      testing::ExitedWithCode(2), "out of virtual memory.*Serious internal error");
}

TEST(CoreMemoryDeath, DamagedChainEndsTheProgram) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        void* a = getmem(32);
        void* b = getmem(32);
        mem_user_frame(b)->prev = nullptr;  // b now claims to be the head
        rlsmem(b);
        (void)a;
        exit(0);
      },
      testing::ExitedWithCode(2), "rlsmem:  memory chain is corrupt");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        int local[8] = {};
        rlsmem(local + 4);  // not a block of ours
        exit(0);
      },
      testing::ExitedWithCode(2), "rlsmem:  memory chain is corrupt");
}

TEST(CoreMemory, BlockCheckCodes) {
  EXPECT_EQ(mem_block_check(nullptr, nullptr), -1);
  void* a = getmem(16);
  void* b = getmem(16);
  MemFrameHead* fb = mem_user_frame(b);
  MemFrameHead* saved = fb->prev;
  fb->prev = nullptr;
  EXPECT_EQ(mem_block_check(b, nullptr), 1);
  fb->prev = saved;
  MemFrameHead* next = mem_frame_tail(fb)->next;
  mem_frame_tail(fb)->next = fb;
  EXPECT_EQ(mem_block_check(b, nullptr), 2);
  mem_frame_tail(fb)->next = next;
  void* frame = nullptr;
  EXPECT_EQ(mem_block_check(b, &frame), 0);
  EXPECT_EQ(frame, fb);
  rlsmem(b);
  rlsmem(a);
}

// Hooks that log what the manager and the clumps tell the debugging aids.
struct HookSpy {
  struct Event {
    char what;  // a allocated, r releasing, w row reset, k kept
    const void* p;
    int64_t n;  // row or kept frame size
    bool operator==(const Event&) const = default;
  };
  static inline std::vector<Event> events;
  static void allocated(void* p) { events.push_back({'a', p, 0}); }
  static void releasing(void* p) { events.push_back({'r', p, 0}); }
  static void row_reset(int row) { events.push_back({'w', nullptr, row}); }
  static void kept(void* frame, int64_t size) {
    events.push_back({'k', frame, size});
    free(frame);
  }
  static std::vector<Event> Take() { return std::exchange(events, {}); }
};
using Ev = HookSpy::Event;

TEST(CoreMemory, DebugHooksSeeEveryBlockAndKeptFrame) {
  static const MemDebugHooks kSpy = {HookSpy::allocated, HookSpy::releasing, HookSpy::row_reset,
                                     HookSpy::kept};
  mem_set_debug_hooks(&kSpy);
  HookSpy::Take();
  void* p = getmem_or_null(50);
  void* q = relocmem(p, 500);
  rlsmem(q);
  EXPECT_EQ(HookSpy::Take(), (std::vector<Ev>{{'a', p, 0}, {'r', p, 0}, {'a', q, 0}, {'r', q, 0}}));

  int row = clump_register("hook row", 88);
  void* o = clump_getmem(row);
  ASSERT_EQ(clump_row_of(o), row);
  ASSERT_EQ(HookSpy::events.size(), 3u);
  const void* clump = HookSpy::events[1].p;  // the new clump, a chain block
  EXPECT_TRUE(clump_is_clump_block(clump));
  rlsmem(o);  // the only object: its clump goes back too
  EXPECT_EQ(HookSpy::Take(), (std::vector<Ev>{{'w', nullptr, row}, {'a', clump, 0}, {'a', o, 0},
                                              {'r', o, 0}, {'r', clump, 0}}));
  clump_unregister(row);
  EXPECT_EQ(HookSpy::Take(), (std::vector<Ev>{{'w', nullptr, row}}));

  // Keep-released hands released and moved-away frames to the hook.
  mem_keep_released_set(1);
  void* b = getmem_or_null(24);
  void* frame_b = mem_user_frame(b);
  rlsmem(b);
  void* c = getmem_or_null(24);
  void* frame_c = mem_user_frame(c);
  void* d = relocmem(c, 48);
  mem_keep_released_set(0);
  EXPECT_EQ(HookSpy::Take(),
            (std::vector<Ev>{{'a', b, 0}, {'r', b, 0}, {'k', frame_b, mem_frame_size(24)},
                             {'a', c, 0}, {'r', c, 0}, {'k', frame_c, mem_frame_size(24)},
                             {'a', d, 0}}));
  rlsmem(d);
  mem_set_debug_hooks(nullptr);
  HookSpy::Take();

  // With nobody to record them, released frames are freed (filled) as usual.
  SpyHeap spy;
  mem_keep_released_set(1);
  void* e = getmem_or_null(10000);
  HeapSpy::last_size = static_cast<size_t>(mem_frame_size(10000));
  rlsmem(e);
  mem_keep_released_set(0);
  ASSERT_EQ(HeapSpy::last_freed.size(), static_cast<size_t>(mem_frame_size(10000)));
  for (unsigned char byte : HeapSpy::last_freed) ASSERT_EQ(byte, 0xFF);  // whole frame
  EXPECT_TRUE(HookSpy::events.empty());
}

TEST(CoreMemory, PrintStats) {
  testing::internal::CaptureStdout();
  mem_print_stats();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" blocks;  Size: "), std::string::npos);
  EXPECT_NE(out.find("; Peak system size: "), std::string::npos);
}

}  // namespace
