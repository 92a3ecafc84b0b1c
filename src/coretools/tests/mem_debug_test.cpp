/*
 * Exercises the debugging aids of the memory manager: the chain check and block dump, usage
 * statistics, released frames that are kept, allocation numbers carried from one run to the next,
 * and the hunt for blocks that survive a repeated loop. The tests allocate blocks of known sizes,
 * put the manager into a mode, and compare its counters and its printed text, which they capture
 * from stdout. Chain blocks and clump objects are recorded differently, so the tests choose on
 * purpose which kind they get. The modes and the block chain belong to the whole process, so a
 * test must switch its mode off and release its blocks before the next one runs.
 */
#include "coretools/mem_debug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/ctmemmgr_int.h"
#include "basictk/ctmemmgr/xar.h"
#include "core_misc_reports.h"

namespace {

// Chain blocks only: getmem_or_null never serves from clumps.
void* ChainBlock(int size) { return getmem_or_null(size); }

std::unique_ptr<MemUsageStats> Collect() {
  auto s = std::make_unique<MemUsageStats>();
  EXPECT_EQ(mem_usage_collect(s.get()), 0);
  return s;
}

// Size rows start at index 1, so row 0 is passed over. The result is null when no block has that
// size; otherwise it points into s and is valid only as long as s is.
const MemStatRow* Row(const MemStatSection& s, int size) {
  for (int i = 1; i < s.rows; ++i)
    if (s.row[i].size == size) return &s.row[i];
  return nullptr;
}

TEST(MemDebugChain, HealthyChainChecksOkAndBlocksDescribeThemselves) {
  void* a = ChainBlock(100);
  void* b = ChainBlock(200);
  int64_t blocks = 0;
  // Blocks from elsewhere in the process may be in the chain too, so the expected count is asked
  // for here instead of being taken as 2.
  mem_get_stats(&blocks, nullptr, nullptr, nullptr);
  ReportCapture cap;
  EXPECT_EQ(checkmem_chain(), 0);
  std::string out = cap.Take();
  EXPECT_NE(out.find(" The chain of " + std::to_string(blocks) + " areas checks OK. \n"),
            std::string::npos);

  MemBlockInfo info;
  ASSERT_EQ(mem_block_info(b, &info), 1);
  EXPECT_EQ(info.size, 200);
  // New blocks are linked at the end of the chain: b follows a and has nothing after it.
  EXPECT_EQ(info.prev, a);
  EXPECT_EQ(info.next, nullptr);
  // Neither numbering nor a memory loop is active here, so the block carries no allocation number.
  EXPECT_EQ(info.alloc_index, MEMDEBUG_NO_INDEX);
  EXPECT_EQ(info.array_mark, 0);
  EXPECT_GT(info.overhead, 0);
  EXPECT_NE(mem_first_block(), nullptr);

  testing::internal::CaptureStdout();
  EXPECT_EQ(mem_block_dump(a, 1), 0);
  std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_NE(dump.find("          looks good \n"), std::string::npos);
  EXPECT_NE(dump.find("                 Number of user bytes 100 \n"), std::string::npos);
  rlsmem(b);
  rlsmem(a);
}

// The manager zeroes the bytes between a block's size and its tail on every
// allocation and reallocation; a write there makes the dump call it bad.
TEST(MemDebugChain, WritesIntoThePaddingMakeTheDumpBad) {
  struct Case {
    const char* name;
    int first, then;  // sizes; then 0 means no reallocation
    int force;
  };
  // The sizes leave room between the end of the block and its tail. The shrinking rows are the
  // hard ones: going from 16 to 9 turns old user bytes into padding, which has to be zeroed again
  // whether the block stays in place or moves.
  const Case kCases[] = {
      {"new block", 13, 0, 0},
      {"grown in place", 13, 21, 0},
      {"shrunk in place", 16, 9, 0},
      {"shrunk by a move", 16, 9, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int was = mem_set_force_realloc(c.force);
    char* p = static_cast<char*>(ChainBlock(c.first));
    // Filling the block makes stale bytes visible: if a shrink left 0xAA in the new padding, the
    // first dump below would already return 1.
    memset(p, 0xAA, c.first);
    int len = c.first;
    // len takes the new size inside the call, so that p[len] further down is the first byte after
    // the resized block. p is reassigned because the block may move.
    if (c.then) p = static_cast<char*>(relocmem(p, len = c.then));
    mem_set_force_realloc(was);
    EXPECT_EQ(mem_block_dump(p, 0), 0);
    p[len] = 1;  // the first pad byte
    EXPECT_EQ(mem_block_dump(p, 0), 1);
    testing::internal::CaptureStdout();
    mem_block_dump(p, 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("          LOOKS BAD \n"),
              std::string::npos);
    // Putting the zero back makes the block good again, which also shows that the dump looks at
    // the present bytes and remembers no earlier verdict.
    p[len] = 0;
    EXPECT_EQ(mem_block_dump(p, 0), 0);
    rlsmem(p);
  }
}

// With nothing switched on, the output is empty, without even the frame lines. Switching on
// automatic clumps alone makes the standard clumps line appear as well.
TEST(MemDebugChain, DebugSettingsNameWhatIsOn) {
  testing::internal::CaptureStdout();
  mem_print_debug_settings();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  clump_set_auto(1);
  testing::internal::CaptureStdout();
  mem_print_debug_settings();
  // Switched off while the capture still runs; the exact comparison below therefore also requires
  // that this call prints nothing.
  clump_set_auto(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "************** Memory debug settings ************\n"
            "Standard mem clumps are enabled.\n"
            "Automatic clumps are enabled.\n"
            "************** End Memory debug settings ********\n");
}

TEST(MemDebugStats, CollectSortsBySizeAndIncrementsDiffer) {
  void* keep[3];
  // Other blocks of 777 bytes may exist, so the count is checked as at least 3 here, and exact
  // numbers are left to the difference further down.
  for (void*& p : keep) p = ChainBlock(777);
  // Element size 13, large enough never to come from a clump.
  int* arr = static_cast<int*>(xar_alloc(200, sizeof(int) * 3 + 1, 5));
  auto before = Collect();
  const MemStatRow* r = Row(before->plain, 777);
  ASSERT_NE(r, nullptr);
  EXPECT_GE(r->count, 3);
  // Strictly falling sizes mean both that the rows are sorted and that no size has two rows. The
  // loop starts at 2 because it looks back one row and row 0 holds no size.
  for (int i = 2; i < before->plain.rows; ++i)
    EXPECT_GT(before->plain.row[i - 1].size, before->plain.row[i].size);
  // Arrays are grouped by element size, so the row to look for is 13 and not the total size of the
  // array.
  const MemStatRow* a = Row(before->arrays, 13);
  ASSERT_NE(a, nullptr);
  EXPECT_GE(a->count, 1);
  int row = clump_register("stats objects", 344);
  void* objs[2] = {clump_getmem(row), clump_getmem(row)};
  auto with_clumps = Collect();
  const MemStatRow* c = Row(with_clumps->clumps, 344);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->count, 2);
  EXPECT_EQ(c->bytes, 2 * 344);
  EXPECT_GE(with_clumps->clump_useful, 2 * 344);
  EXPECT_GT(with_clumps->clump_caused_overhead, 0);  // the clump's own frame
  // The objects are released before their row is unregistered, and before the "after" record is
  // taken, so that they do not show up in the difference.
  for (void* p : objs) rlsmem(p);
  clump_unregister(row);

  void* more[2] = {ChainBlock(777), ChainBlock(3331)};
  auto after = Collect();
  auto diff = std::make_unique<MemUsageStats>();
  // The three blocks of 777 bytes in both records cancel out. What remains is one more of 777 and
  // a new one of 3331, together 4108 bytes.
  mem_usage_diff(before.get(), after.get(), diff.get());
  const MemStatRow* d777 = Row(diff->plain, 777);
  ASSERT_NE(d777, nullptr);
  EXPECT_EQ(d777->count, 1);
  EXPECT_EQ(d777->bytes, 777);
  const MemStatRow* dnew = Row(diff->plain, 3331);
  ASSERT_NE(dnew, nullptr);
  EXPECT_EQ(dnew->count, 1);
  EXPECT_EQ(Row(diff->arrays, 13), nullptr);  // unchanged rows are dropped
  EXPECT_EQ(diff->plain_bytes, 777 + 3331);
  // A size only in the older record comes back negated.
  auto back = std::make_unique<MemUsageStats>();
  mem_usage_diff(after.get(), before.get(), back.get());
  ASSERT_NE(Row(back->plain, 3331), nullptr);
  EXPECT_EQ(Row(back->plain, 3331)->count, -1);

  testing::internal::CaptureStdout();
  mem_usage_report(after.get(), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\n ************* Memory usage statistics ******** \n"), std::string::npos);
  EXPECT_NE(out.find("|       777 |"), std::string::npos);
  EXPECT_NE(out.find("\n ** Memory usage summary: \n"), std::string::npos);
  testing::internal::CaptureStdout();
  // The text of both calls is captured together, so the heading may come from either of them.
  mem_usage_increment_report();
  mem_usage_increment_report();
  std::string inc = testing::internal::GetCapturedStdout();
  EXPECT_NE(inc.find(" *** MEMORY USAGE INCREMENT REPORT *** \n"), std::string::npos);

  rlsmem(more[0]);
  rlsmem(more[1]);
  for (void* p : keep) rlsmem(p);
  XAR_FREE(&arr);
}

// Two frames are kept: that of the released 100-byte block, and the 40-byte frame left behind when
// the second block is reallocated to 80. Their frame sizes, not the user sizes, add up to the
// number of bytes printed.
TEST(MemDebugKept, ReleasedFramesAreKeptRecordedAndChecked) {
  mem_keep_released_on();
  EXPECT_EQ(mem_kept_count(), 0);
  char* released = static_cast<char*>(ChainBlock(100));
  rlsmem(released);
  void* moved = ChainBlock(40);
  moved = relocmem(moved, 80);  // the old frame is kept as well
  // Setting 0 stops further keeping but holds on to the frames already kept, so the count remains
  // 2. mem_keep_released_off is the call that empties the list.
  mem_keep_released_set(0);     // nothing else of this test is kept
  EXPECT_EQ(mem_kept_count(), 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(mem_check_released_fill(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "No overwrite for 2 blocks and " +
                std::to_string(mem_frame_size(100) + mem_frame_size(40)) + " bytes.\n");
  released[3] = 0;  // a write after release, into a kept frame
  // The check ends the process with code 2 on damage. EXPECT_EXIT runs it in a child process, so
  // the test goes on with its own state unchanged.
  EXPECT_EXIT(mem_check_released_fill(), testing::ExitedWithCode(2), "");
  EXPECT_EXIT(mem_check_released_block(0), testing::ExitedWithCode(2), "");
  // Frames are numbered in the order they were released: 0 is the damaged one, 1 is the untouched
  // frame of the reallocated block.
  EXPECT_EQ(mem_check_released_block(1), 1);
  rlsmem(moved);
  mem_keep_released_off();
  EXPECT_EQ(mem_kept_count(), 0);
}

// A file that cannot be opened gives an empty string, so a search in the result fails instead of
// the read.
std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int AllocIndex(const void* p) {
  MemBlockInfo info;
  EXPECT_EQ(mem_block_info(p, &info), 1);
  return info.alloc_index;
}

TEST(MemDebugNumbering, UnreleasedBlocksAreWrittenAndHuntedNextRun) {
  setenv("REG_MEM_DEBUG", "1", 1);
  EXPECT_STREQ(memdebug_file_name(), "./unreleased.memory");
  // An existing file would make memdebug_init start in mode 2, the hunt, so a file left from an
  // earlier run has to go first.
  remove("./unreleased.memory");
  memdebug_init();  // no file yet: numbering only
  EXPECT_EQ(memdebug_mode(), 1);
  void* a = ChainBlock(48);
  int first = AllocIndex(a);
  EXPECT_NE(first, MEMDEBUG_NO_INDEX);
  a = relocmem(a, 56);  // a reallocation is a new allocation
  int second = AllocIndex(a);
  EXPECT_NE(second, MEMDEBUG_NO_INDEX);
  EXPECT_NE(second, first);
  ASSERT_GE(memdebug_write_unreleased(), 1);
  // Each line holds an allocation number and a size. The block is listed with the number and size
  // from its reallocation, 56, not with the original 48.
  EXPECT_NE(ReadFile("./unreleased.memory").find(std::to_string(second) + " 56\n"),
            std::string::npos);

  // The next run expects the two allocations after the probe to stay.
  void* probe = ChainBlock(8);
  // The probe reveals where the numbering stands, so the file can name the two allocations that
  // follow it. Both are listed with 64 bytes, and the second is then made with 65 to provoke the
  // size warning.
  int next = AllocIndex(probe) + 1;
  {
    std::ofstream f("./unreleased.memory");
    f << next << " 64\n" << next + 1 << " 64\n";
  }
  memdebug_init();
  EXPECT_EQ(memdebug_mode(), 2);
  testing::internal::CaptureStdout();
  void* b = ChainBlock(64);
  void* c = ChainBlock(65);
  void* d = ChainBlock(64);  // the file is exhausted: quiet
  std::string out = testing::internal::GetCapturedStdout();
  // Position 0 means that nothing was printed before the report on b.
  EXPECT_EQ(out.find("memdebug_alloc: 64 bytes at"), 0u);
  size_t at65 = out.find("memdebug_alloc: 65 bytes at");
  ASSERT_NE(at65, std::string::npos);
  // The size warning follows the second report only, and nothing after it.
  size_t warning = out.find("memdebug_alloc WARNING:  sizes have changed. Memory loop is NOT VALID!!!\n");
  EXPECT_GT(warning, at65);
  EXPECT_NE(warning, std::string::npos);
  EXPECT_EQ(out.find("memdebug_alloc", warning + 1), std::string::npos);
  // Numbering goes on after the last entry of the file has been used: b, c and d have next, next +
  // 1 and next + 2.
  EXPECT_EQ(AllocIndex(d), next + 2);
  memdebug_close();
  EXPECT_EQ(memdebug_mode(), 0);
  // Numbering off: every reallocation clears the number.
  c = relocmem(c, 300);
  EXPECT_EQ(AllocIndex(c), MEMDEBUG_NO_INDEX);
  for (void* p : {a, probe, b, c, d}) rlsmem(p);
  remove("./unreleased.memory");
}

// Blocks of one kind for the loop tests: chain blocks, or objects of a clump
// row whose first clump is held by an anchor object, so that the loops do not
// see the clump itself come and go.
class LoopBlocks {
 public:
  // The anchor is allocated here, so the object must be built before the first mem_loop_step, or
  // the anchor would count as part of the loop.
  explicit LoopBlocks(bool clumps) : clumps_(clumps) {
    if (clumps_) {
      row_ = clump_register_std("loop test", kClumpSize);
      anchor_ = getmem(kClumpSize);
    }
  }
  // Blocks from Get belong to the caller and have to be released before this runs, because the row
  // is unregistered here.
  ~LoopBlocks() {
    if (clumps_) {
      rlsmem(anchor_);
      clump_unregister(row_);
    }
  }
  void* Get() {
    void* p = clumps_ ? getmem(kClumpSize) : ChainBlock(kChainSize);
    // clump_row_of gives -1 for a chain block. The check makes sure that the test really covers
    // the kind of block it names.
    EXPECT_EQ(clump_row_of(p), clumps_ ? row_ : -1);
    return p;
  }
  int Size() const { return clumps_ ? kClumpSize : kChainSize; }
  // Allocation number of a block in its loop record.
  int LoopIndex(const void* p) const {
    MemBlockInfo info;
    mem_block_info(p, &info);
    // A clump object has its loop number in a field of its own, while a chain block uses the same
    // field as the numbering over runs.
    return clumps_ ? info.loop_index : info.alloc_index;
  }

 private:
  static constexpr int kChainSize = 40;
  static constexpr int kClumpSize = 232;
  bool clumps_;
  int row_ = -1;
  void* anchor_ = nullptr;
};

struct LoopKind {
  const char* name;
  bool clumps;
};
const LoopKind kLoopKinds[] = {{"chain blocks", false}, {"clump objects", true}};

// The first repetition allocates 2 blocks and the second 3. The counts are compared at the third
// step, which cancels the loop and returns the state to 0.
TEST(MemDebugLoops, UnequalRepetitionsCancel) {
  for (const LoopKind& kind : kLoopKinds) {
    SCOPED_TRACE(kind.name);
    LoopBlocks blocks(kind.clumps);
    // Cancelling first makes the next step start a new recording, whatever state the loop handling
    // was left in.
    mem_loop_cancel();
    mem_loop_step();
    EXPECT_EQ(mem_loop_state(), 1);
    EXPECT_EQ(mem_debug_active(), 1);
    void* p[5];
    for (int i = 0; i < 2; ++i) p[i] = blocks.Get();
    mem_loop_step();
    for (int i = 2; i < 5; ++i) p[i] = blocks.Get();
    testing::internal::CaptureStdout();
    mem_loop_step();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Two previous loops had different numbers of memory allocations.\n"
              "Cancelling memory loop handling.  Try again.\n");
    EXPECT_EQ(mem_loop_state(), 0);
    EXPECT_EQ(mem_debug_active(), 0);
    for (void* q : p) rlsmem(q);
  }
}

// The hook receives only the block and its size, so it has to leave them in globals for the test
// to read.
void* g_reported = nullptr;
int g_reported_size = 0;
void NotReleased(void* p, int size) {
  g_reported = p;
  g_reported_size = size;
}

TEST(MemDebugLoops, ThirdRepetitionReportsTheSurvivor) {
  for (const LoopKind& kind : kLoopKinds) {
    SCOPED_TRACE(kind.name);
    LoopBlocks blocks(kind.clumps);
    mem_loop_cancel();
    mem_set_not_released_hook(NotReleased);
    g_reported = nullptr;
    // One repetition: a temporary block released again, and one that stays.
    auto run_once = [&]() {
      // Numbers restart at 0 with each step, so the same place in the code has the same number in
      // every repetition. Releasing temp does not give its number to a later block.
      void* temp = blocks.Get();
      void* kept = blocks.Get();
      EXPECT_EQ(blocks.LoopIndex(temp), 0);
      EXPECT_EQ(blocks.LoopIndex(kept), 1);
      rlsmem(temp);
      return kept;
    };
    mem_loop_step();  // recording
    void* s1 = run_once();
    mem_loop_step();  // comparing
    void* s2 = run_once();
    mem_loop_step();  // hunting
    EXPECT_EQ(mem_loop_state(), 3);
    testing::internal::CaptureStdout();
    void* t = blocks.Get();  // allocation 0 was released in loop 1: quiet
    void* k = blocks.Get();  // allocation 1 survived loop 1: reported
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("debug_memory_not_released: " + std::to_string(blocks.Size()) +
                       " bytes at"),
              0u);
    // Searching from position 1 skips the report found at the start, so a match would be a second
    // report.
    EXPECT_EQ(out.find("debug_memory_not_released", 1), std::string::npos);
    EXPECT_EQ(g_reported, k);
    EXPECT_EQ(g_reported_size, blocks.Size());
    // One allocation too many cancels.
    testing::internal::CaptureStdout();
    // Each recorded repetition made two allocations, so a third one has no counterpart and ends
    // the loop.
    void* extra = blocks.Get();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "debug_memory_loop_alloc: too many allocations. Cancelling memory loop.\n");
    EXPECT_EQ(mem_loop_state(), 0);
    mem_set_not_released_hook(nullptr);
    for (void* p : {s1, s2, t, k, extra}) rlsmem(p);
  }
}

// With the filter at 40, only the first block gets a number: the second has 48 bytes, and the
// third is allocated while the loop is suspended. Resuming returns to state 1, so the recording is
// not lost.
TEST(MemDebugLoops, SizeFilterAndSuspendLeaveOtherBlocksUncounted) {
  mem_loop_cancel();
  mem_loop_set_size_filter(40);
  mem_loop_step();
  void* counted = ChainBlock(40);
  void* other = ChainBlock(48);
  mem_loop_suspend();
  EXPECT_EQ(mem_debug_active(), 0);
  void* while_suspended = ChainBlock(40);
  mem_loop_resume();
  EXPECT_EQ(mem_loop_state(), 1);
  EXPECT_EQ(AllocIndex(counted), 0);
  EXPECT_EQ(AllocIndex(other), MEMDEBUG_NO_INDEX);
  EXPECT_EQ(AllocIndex(while_suspended), MEMDEBUG_NO_INDEX);
  // Only the one counted block takes part: equal repetitions pass the check.
  mem_loop_step();
  // One counted block in each repetition makes the counts equal, so the next step prints nothing
  // and goes on to state 3.
  void* second = ChainBlock(40);
  testing::internal::CaptureStdout();
  mem_loop_step();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(mem_loop_state(), 3);
  mem_loop_cancel();
  // -1 takes the size filter off again; otherwise later loops in this process would count only
  // 40-byte blocks.
  mem_loop_set_size_filter(-1);
  for (void* p : {counted, other, while_suspended, second}) rlsmem(p);
}

}  // namespace
