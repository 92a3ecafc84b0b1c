#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/life/zom_life.h"
#include "basictk/life/zom_parts.h"

namespace {

std::vector<std::string> g_calls;
bool g_failMiddle = false;

bool startA() { g_calls.push_back("+a"); return true; }
void stopA() { g_calls.push_back("-a"); }
bool startB() { g_calls.push_back("+b"); return !g_failMiddle; }
void stopB() { g_calls.push_back("-b"); }
bool startC() { g_calls.push_back("+c"); return true; }
void stopC() { g_calls.push_back("-c"); }

constexpr ZomRow kLowRows[] = {{"a", startA, stopA, ZOM_THREAD_HOST}};
constexpr ZomLayer kLow = {"low", &kZomBaseLayer, kLowRows, 1};
constexpr ZomRow kHighRows[] = {{"b", startB, stopB, ZOM_THREAD_HOST}, {"c", startC, stopC, ZOM_THREAD_HOST}};
constexpr ZomLayer kHigh = {"high", &kLow, kHighRows, 2};

class LifeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_failMiddle = false;
  }
  void TearDown() override { zom_life_stop(); }
};

TEST_F(LifeTest, StartsInLayerOrderAndStopsInReverse) {
  ASSERT_TRUE(zom_life_start(kHigh));
  EXPECT_TRUE(zom_life_running("settings"));
  EXPECT_TRUE(zom_life_running("threads"));
  EXPECT_TRUE(thrIsLockingActive());
  EXPECT_EQ(zom_life_running_count(), 5);
  zom_life_stop();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+a", "+b", "+c", "-c", "-b", "-a"}));
  EXPECT_EQ(zom_life_running_count(), 0);
  EXPECT_FALSE(thrIsLockingActiveRaw());
}

TEST_F(LifeTest, PrefixByNameAndLaterRowsOnTop) {
  ASSERT_TRUE(zom_life_start(kHigh, "a"));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+a"}));
  // A later start of the whole table adds the rows above; running ones stay.
  ASSERT_TRUE(zom_life_start(kHigh));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+a", "+b", "+c"}));
  EXPECT_FALSE(zom_life_start(kLow, "c"));  // not a row of the low table
  EXPECT_FALSE(zom_life_start(kHigh, "nosuchrow"));
  EXPECT_EQ(zom_life_running_count(), 5);
}

TEST_F(LifeTest, FailedRowStopsWhatThisCallStarted) {
  ASSERT_TRUE(zom_life_start(kLow));
  g_failMiddle = true;
  EXPECT_FALSE(zom_life_start(kHigh));
  // b failed: it is not stopped, c never started, a (an earlier call's) runs on.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+a", "+b"}));
  EXPECT_TRUE(zom_life_running("a"));
  EXPECT_FALSE(zom_life_running("b"));
}

TEST_F(LifeTest, ThreadsOnAndOffTwiceInOneProcess) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    g_calls.clear();
    ASSERT_TRUE(zom_life_start(kHigh));
    zom_life_stop();
    EXPECT_EQ(g_calls.size(), 6u);
  }
}

TEST_F(LifeTest, TableListsRowsInOrder) {
  const ZomRow* rows[8] = {};
  ASSERT_EQ(zom_life_rows(kHigh, rows, 8), 5);
  const char* names[] = {"settings", "threads", "a", "b", "c"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(rows[i]->name, names[i]);
}

// Rows ordered as a graph: a row listed first but after two others starts
// after both, and stops before both; rows that name nothing keep the order
// their layers list them in.
bool startD() { g_calls.push_back("+d"); return true; }
void stopD() { g_calls.push_back("-d"); }
constexpr ZomRow kGraphRows[] = {
    {"d", startD, stopD, ZOM_THREAD_HOST, {"c", "a"}},  // after two others, listed before them
    {"c", startC, stopC, ZOM_THREAD_HOST},
    {"b", startB, stopB, ZOM_THREAD_HOST, {"c"}},
};
constexpr ZomLayer kGraph = {"graph", &kLow, kGraphRows, 3};

TEST_F(LifeTest, RowsStartAfterTheRowsTheyName) {
  const ZomRow* rows[8] = {};
  ASSERT_EQ(zom_life_rows(kGraph, rows, 8), 6);
  const char* names[] = {"settings", "threads", "a", "c", "d", "b"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(rows[i]->name, names[i]) << i;
  ASSERT_TRUE(zom_life_start(kGraph));
  zom_life_stop();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+a", "+c", "+d", "+b", "-b", "-d", "-c", "-a"}));
  // Through a row: the rows before it in that order.
  g_calls.clear();
  ASSERT_TRUE(zom_life_start(kGraph, "d"));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+a", "+c", "+d"}));
}

// A table that does not order is refused before any row starts, the base
// layer's included, and says why.
constexpr ZomRow kCycleRows[] = {
    {"b", startB, stopB, ZOM_THREAD_HOST, {"d"}},
    {"c", startC, stopC, ZOM_THREAD_HOST, {"b"}},
    {"d", startD, stopD, ZOM_THREAD_HOST, {"c", "a"}},
};
constexpr ZomRow kSelfRows[] = {{"b", startB, stopB, ZOM_THREAD_HOST, {"b"}}};
constexpr ZomRow kLackRows[] = {{"b", startB, stopB, ZOM_THREAD_HOST, {"a", "nosuchrow"}}};
constexpr ZomRow kTwiceRows[] = {{"a", startA, stopA, ZOM_THREAD_HOST}};

TEST_F(LifeTest, TableThatDoesNotOrderIsRefused) {
  struct Case {
    const char* name;
    ZomLayer table;
    const char* because;
  };
  const Case kCases[] = {
      {"a cycle of three", {"cycle", &kLow, kCycleRows, 3}, "\"b\" \"c\" \"d\" come after each other"},
      {"a row after itself", {"self", &kLow, kSelfRows, 1}, "\"b\" come after each other"},
      {"a row after one the table lacks", {"lack", &kLow, kLackRows, 1}, "\"nosuchrow\", which the table lacks"},
      {"a name twice", {"twice", &kLow, kTwiceRows, 1}, "\"a\" stands twice"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    EXPECT_FALSE(zom_life_start(c.table));
    EXPECT_NE(std::string(zom_life_failure()).find(c.because), std::string::npos) << zom_life_failure();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(zom_life_running_count(), 0);
    const ZomRow* rows[8] = {};
    EXPECT_EQ(zom_life_rows(c.table, rows, 8), -1);
  }
  ASSERT_TRUE(zom_life_start(kHigh));
  EXPECT_STREQ(zom_life_failure(), "");
}

// A module over two layers that share the base: each layer's rows once,
// the rows below before the module's own.
constexpr ZomRow kSideRows[] = {{"c", startC, stopC, ZOM_THREAD_HOST}};
constexpr ZomLayer kSide = {"side", &kZomBaseLayer, kSideRows, 1};
constexpr const ZomLayer* kOverBoth[] = {&kSide, nullptr};
constexpr ZomRow kTopRows[] = {{"d", startD, stopD, ZOM_THREAD_HOST, {"a", "c"}}};
constexpr ZomLayer kTop = {"top", &kLow, kTopRows, 1, kOverBoth};

TEST_F(LifeTest, ALayerOverSeveralListsEachOnce) {
  const ZomRow* rows[8] = {};
  ASSERT_EQ(zom_life_rows(kTop, rows, 8), 5) << zom_life_failure();
  const char* names[] = {"settings", "threads", "a", "c", "d"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(rows[i]->name, names[i]) << i;
}

TEST(LifeSettings, FrozenOnceTheFirstRowRan) {
  ASSERT_TRUE(zom_life_start(kZomBaseLayer));
  ZomProcessSettings s;
  s.threaded = false;
  EXPECT_FALSE(zom_settings_set(s));
  EXPECT_TRUE(zom_settings().threaded);
  zom_life_stop();
}

struct CheckRecord {
  static inline int failures = 0;
  static inline ZomThreadRole seen = ZOM_THREAD_HOST;
  static void record(const char*, uint32_t, ZomThreadRole actual) {
    ++failures;
    seen = actual;
  }
};

void hostOnlyEntry() { ZOM_CHECK_THREAD(ZOM_THREAD_HOST); }

TEST(LifeThreadCheck, RolesOfThreads) {
  EXPECT_TRUE(zom_on_thread(ZOM_THREAD_HOST));  // a thread the library did not start
  bool workerHost = true, workerSelf = false;
  std::thread([&] {
    zom_thread_set_role(ZOM_THREAD_GRAPHICS_WORKER);
    workerHost = zom_on_thread(ZOM_THREAD_HOST);
    workerSelf = zom_on_thread(ZOM_THREAD_GRAPHICS_WORKER | ZOM_THREAD_READ_AHEAD);
  }).join();
  EXPECT_FALSE(workerHost);
  EXPECT_TRUE(workerSelf);
  EXPECT_STREQ(zom_thread_role_name(ZOM_THREAD_URLMON_BINDING), "urlmon binding");
}

TEST(LifeThreadCheck, WrongThreadFailsInCheckedBuilds) {
  CheckRecord::failures = 0;
  zom_thread_check_set_handler(&CheckRecord::record);
  hostOnlyEntry();
  std::thread([] {
    zom_thread_set_role(ZOM_THREAD_CONNECTOR_WORKER);
    hostOnlyEntry();
  }).join();
  zom_thread_check_set_handler(nullptr);
  EXPECT_EQ(CheckRecord::failures, ZOM_THREAD_CHECKS_ON ? 1 : 0);
  if (ZOM_THREAD_CHECKS_ON) {
    EXPECT_EQ(CheckRecord::seen, ZOM_THREAD_CONNECTOR_WORKER);
  }
}

}  // namespace

// Every part runs once, part 0 on the caller, the others named as part
// helpers, and what the parts wrote is there when the call returns; a
// part that holds its thread up does not keep the others from being
// done (the caller and the other helpers take them).
TEST(LifeParts, EachPartOnceAndDoneOnReturn) {
  // Helpers only once the process's threading is on (the base layer's row).
  ASSERT_TRUE(zom_life_start(kZomBaseLayer));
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
  zom_life_stop();
}

// Parts started ahead run once each while the caller goes on; join (or the
// end of the object) leaves every part done, the caller taking those no
// helper started, and a second join does nothing more.
TEST(LifeParts, PartsAheadEachOnceByJoinOrEnd) {
  ASSERT_TRUE(zom_life_start(kZomBaseLayer));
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
  zom_life_stop();
}

// How many helpers a split pass gets: none unthreaded, on one processor or
// an unknown count; else one a part past the caller's, capped by the
// processors and by the most parts.
TEST(LifeParts, HelpersByThreadingProcessorsAndParts) {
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
  ASSERT_TRUE(zom_life_start(kZomBaseLayer));
  EXPECT_EQ(zom_part_helpers(4), zom_part_helpers(4, true, static_cast<int>(std::thread::hardware_concurrency())));
  zom_life_stop();
}
