#include "coretools/mem_debug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "coretools/ctmemmgr/ctmemmgr.h"
#include "coretools/xar.h"
#include "core_misc_reports.h"

namespace {

// Chain blocks only: getmem_or_null never serves from clumps.
void* ChainBlock(int size) { return getmem_or_null(size); }

std::unique_ptr<MemUsageStats> Collect() {
  auto s = std::make_unique<MemUsageStats>();
  EXPECT_EQ(mem_usage_collect(s.get()), 0);
  return s;
}

const MemStatRow* Row(const MemStatSection& s, int size) {
  for (int i = 1; i < s.rows; ++i)
    if (s.row[i].size == size) return &s.row[i];
  return nullptr;
}

TEST(MemDebugChain, HealthyChainChecksOkAndBlocksDescribeThemselves) {
  void* a = ChainBlock(100);
  void* b = ChainBlock(200);
  int64_t blocks = 0;
  mem_get_stats(&blocks, nullptr, nullptr, nullptr);
  ReportCapture cap;
  EXPECT_EQ(checkmem_chain(), 0);
  std::string out = cap.Take();
  EXPECT_NE(out.find(" The chain of " + std::to_string(blocks) + " areas checks OK. \n"),
            std::string::npos);

  MemBlockInfo info;
  ASSERT_EQ(mem_block_info(b, &info), 1);
  EXPECT_EQ(info.size, 200);
  EXPECT_EQ(info.prev, a);
  EXPECT_EQ(info.next, nullptr);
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

TEST(MemDebugStats, CollectSortsBySizeAndIncrementsDiffer) {
  void* keep[3];
  for (void*& p : keep) p = ChainBlock(777);
  // Element size 13, large enough never to come from a clump.
  int* arr = static_cast<int*>(xar_alloc(200, sizeof(int) * 3 + 1, 5));
  auto before = Collect();
  const MemStatRow* r = Row(before->plain, 777);
  ASSERT_NE(r, nullptr);
  EXPECT_GE(r->count, 3);
  for (int i = 2; i < before->plain.rows; ++i)
    EXPECT_GT(before->plain.row[i - 1].size, before->plain.row[i].size);
  const MemStatRow* a = Row(before->arrays, 13);
  ASSERT_NE(a, nullptr);
  EXPECT_GE(a->count, 1);

  void* more[2] = {ChainBlock(777), ChainBlock(3331)};
  auto after = Collect();
  auto diff = std::make_unique<MemUsageStats>();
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
  mem_usage_increment_report();
  mem_usage_increment_report();
  std::string inc = testing::internal::GetCapturedStdout();
  EXPECT_NE(inc.find(" *** MEMORY USAGE INCREMENT REPORT *** \n"), std::string::npos);

  rlsmem(more[0]);
  rlsmem(more[1]);
  for (void* p : keep) rlsmem(p);
  XAR_FREE(&arr);
}

TEST(MemDebugKept, OverwriteOfAKeptFrameEndsTheProgram) {
  mem_keep_released_on();
  const int size = 64;
  void* frame = malloc(size);
  memset(frame, 0xFF, size);
  mem_keep_released_block(frame, size);
  mem_keep_released_set(0);  // nothing else of this test is kept
  EXPECT_EQ(mem_kept_count(), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(mem_check_released_fill(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No overwrite for 1 blocks and 64 bytes.\n");
  static_cast<unsigned char*>(frame)[10] = 0;
  EXPECT_EXIT(mem_check_released_fill(), testing::ExitedWithCode(2), "");
  EXPECT_EXIT(mem_check_released_block(0), testing::ExitedWithCode(2), "");
  mem_keep_released_off();
  EXPECT_EQ(mem_kept_count(), 0);
}

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(MemDebugNumbering, UnreleasedBlocksAreWrittenAndHuntedNextRun) {
  setenv("REG_MEM_DEBUG", "1", 1);
  EXPECT_STREQ(memdebug_file_name(), "./unreleased.memory");
  remove("./unreleased.memory");
  memdebug_init();  // no file yet: numbering only
  EXPECT_EQ(memdebug_mode(), 1);
  void* a = ChainBlock(48);
  memdebug_alloc(a);
  MemBlockInfo info;
  mem_block_info(a, &info);
  int first = info.alloc_index;
  EXPECT_NE(first, MEMDEBUG_NO_INDEX);
  ASSERT_GE(memdebug_write_unreleased(), 1);
  EXPECT_NE(ReadFile("./unreleased.memory").find(std::to_string(first) + " 48\n"),
            std::string::npos);

  // The next run expects allocation first + 1 (64 bytes) to stay.
  {
    std::ofstream f("./unreleased.memory");
    f << first + 1 << " 64\n" << first + 2 << " 64\n";
  }
  memdebug_init();
  EXPECT_EQ(memdebug_mode(), 2);
  void* b = ChainBlock(64);
  void* c = ChainBlock(65);
  testing::internal::CaptureStdout();
  memdebug_alloc(b);
  memdebug_alloc(c);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("memdebug_alloc: 64 bytes at"), std::string::npos);
  EXPECT_NE(out.find("memdebug_alloc: 65 bytes at"), std::string::npos);
  EXPECT_NE(out.find("memdebug_alloc WARNING:  sizes have changed. Memory loop is NOT VALID!!!\n"),
            std::string::npos);
  memdebug_close();
  EXPECT_EQ(memdebug_mode(), 0);
  rlsmem(a);
  rlsmem(b);
  rlsmem(c);
  remove("./unreleased.memory");
}

TEST(MemDebugLoops, UnequalRepetitionsCancel) {
  mem_loop_cancel();
  mem_loop_step();
  EXPECT_EQ(mem_loop_state(), 1);
  void* blocks[5];
  for (int i = 0; i < 2; ++i) debug_memory_loop_alloc(blocks[i] = ChainBlock(40));
  mem_loop_step();
  for (int i = 2; i < 5; ++i) debug_memory_loop_alloc(blocks[i] = ChainBlock(40));
  testing::internal::CaptureStdout();
  mem_loop_step();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Two previous loops had different numbers of memory allocations.\n"
            "Cancelling memory loop handling.  Try again.\n");
  EXPECT_EQ(mem_loop_state(), 0);
  EXPECT_EQ(mem_debug_active(), 0);
  for (void* p : blocks) rlsmem(p);
}

void* g_reported = nullptr;
void NotReleased(void* p, int) { g_reported = p; }

TEST(MemDebugLoops, ThirdRepetitionReportsTheSurvivor) {
  mem_loop_cancel();
  mem_set_not_released_hook(NotReleased);
  g_reported = nullptr;
  auto run_once = [](void** survivor) {
    void* temp = ChainBlock(40);
    debug_memory_loop_alloc(temp);
    void* kept = ChainBlock(40);
    debug_memory_loop_alloc(kept);
    mem_loop_release(temp);
    rlsmem(temp);
    *survivor = kept;
  };
  void* s1 = nullptr;
  void* s2 = nullptr;
  mem_loop_step();  // recording
  run_once(&s1);
  mem_loop_step();  // comparing
  run_once(&s2);
  mem_loop_step();  // hunting
  EXPECT_EQ(mem_loop_state(), 3);
  testing::internal::CaptureStdout();
  void* t = ChainBlock(40);
  debug_memory_loop_alloc(t);  // allocation 0 was released in loop 1: quiet
  void* k = ChainBlock(40);
  debug_memory_loop_alloc(k);  // allocation 1 survived loop 1: reported
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("debug_memory_not_released: 40 bytes at"), 0u);
  EXPECT_EQ(out.find("debug_memory_not_released", 1), std::string::npos);
  EXPECT_EQ(g_reported, k);
  // One allocation too many cancels.
  testing::internal::CaptureStdout();
  void* extra = ChainBlock(40);
  debug_memory_loop_alloc(extra);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "debug_memory_loop_alloc: too many allocations. Cancelling memory loop.\n");
  EXPECT_EQ(mem_loop_state(), 0);
  mem_set_not_released_hook(nullptr);
  for (void* p : {s1, s2, t, k, extra}) rlsmem(p);
}

}  // namespace
