#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/life/zom_life.h"
#include "basictk/parts/zom_parts.h"

// Every part runs once, part 0 on the caller, the others named as part
// helpers, and what the parts wrote is there when the call returns; a
// part that holds its thread up does not keep the others from being
// done (the caller and the other helpers take them).
TEST(Parts, EachPartOnceAndDoneOnReturn) {
  // Helpers only once the process's threading is on (the test main runs
  // the base layer).
  ASSERT_TRUE(thrIsThreadingEnabled());
  for (int parts : {1, 2, 4, kZomMostParts, kZomMostParts + 3}) {
    SCOPED_TRACE(parts);
    const int n = std::min(parts, kZomMostParts);
    std::vector<int> runs(static_cast<size_t>(n), 0);
    std::vector<std::thread::id> where(static_cast<size_t>(n));
    std::vector<ZomThreadRole> roles(static_cast<size_t>(n));
    std::atomic<int> others{0};
    zom_run_parts(parts, [&](int i) {
      if (i == 1) {
        // Held until every other part is done (bounded: with one processor
        // no helper runs and the caller itself holds this part).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (others.load() < n - 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        if (std::thread::hardware_concurrency() > 1) {
          EXPECT_EQ(others.load(), n - 2);
        }
      } else if (i > 1) {
        others.fetch_add(1);
      }
      ++runs[static_cast<size_t>(i)];
      where[static_cast<size_t>(i)] = std::this_thread::get_id();
      roles[static_cast<size_t>(i)] = zom_thread_role();
    });
    for (int i = 0; i < n; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)], 1) << i;
    EXPECT_EQ(where[0], std::this_thread::get_id());
    for (int i = 0; i < n; ++i) {
      if (where[static_cast<size_t>(i)] != std::this_thread::get_id()) {
        EXPECT_EQ(roles[static_cast<size_t>(i)], ZOM_THREAD_PART_HELPER) << i;
      }
    }
  }
}

// Parts started ahead run once each while the caller goes on; join (or the
// end of the object) leaves every part done, the caller taking those no
// helper started, and a second join does nothing more.
TEST(Parts, PartsAheadEachOnceByJoinOrEnd) {
  for (int parts : {1, 3, kZomMostParts + 2}) {
    SCOPED_TRACE(parts);
    const int n = std::min(parts, kZomMostParts);
    std::vector<std::atomic<int>> runs(static_cast<size_t>(n));
    {
      ZomPartsAhead ahead(parts, [&](int i) { runs[static_cast<size_t>(i)].fetch_add(1); });
      if (parts == 3) {
        ahead.join();
        for (int i = 0; i < n; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << i;
        ahead.join();
      }
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << i;
  }
}

// How many helpers a split pass gets: none unthreaded, on one processor or
// an unknown count; else one a part past the caller's, capped by the
// processors and by the most parts.
TEST(Parts, HelpersByThreadingProcessorsAndParts) {
  struct Case {
    int parts;
    bool threaded;
    int cpus;
    int helpers;
  };
  constexpr Case kCases[] = {
      {4, false, 16, 0},  // the process runs without threads
      {4, true, 1, 0},    {4, true, 0, 0},  // one processor, an unknown count
      {0, true, 16, 0},   {1, true, 16, 0},  {-3, true, 16, 0},
      {2, true, 16, 1},   {4, true, 16, 3},  {4, true, 3, 2},  {4, true, 4, 3},
      {kZomMostParts, true, 64, kZomMostParts - 1},
      {kZomMostParts + 5, true, 64, kZomMostParts - 1},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(zom_part_helpers(c.parts, c.threaded, c.cpus), c.helpers)
        << c.parts << " parts, threaded " << c.threaded << ", " << c.cpus << " processors";
  }
  // The process's own answer: its threading is on once the base layer runs.
  EXPECT_EQ(zom_part_helpers(4), zom_part_helpers(4, true, static_cast<int>(std::thread::hardware_concurrency())));
}
