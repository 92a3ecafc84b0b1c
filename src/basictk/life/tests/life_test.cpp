#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/life/zom_life.h"
#include "testsupport/scoped_env.h"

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

// The download services' network comes from the environment once, the
// lower-case variable first, an empty one naming nothing.
TEST(LifeSettings, TheNetworkComesFromTheEnvironment) {
  struct Case {
    const char* name;
    const char* lower;  // https_proxy, no_proxy
    const char* upper;  // HTTPS_PROXY, NO_PROXY
    const char* want;
  };
  const Case kCases[] = {
      {"lower-case first", "lower:1", "upper:2", "lower:1"},
      {"upper-case when the lower is unset", nullptr, "upper:2", "upper:2"},
      {"upper-case when the lower is empty", "", "upper:2", "upper:2"},
      {"empty names nothing", "", "", ""},
      {"unset names nothing", nullptr, nullptr, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testsupport::ScopedEnv a("https_proxy", c.lower), b("HTTPS_PROXY", c.upper), d("no_proxy", c.lower),
        e("NO_PROXY", c.upper), f("http_proxy", c.lower), g("HTTP_PROXY", "never:3"), h("ZOM_CA_FILE", c.upper);
    const ZomProcessSettings s = zom_settings_from_environment();
    EXPECT_EQ(s.https_proxy, c.want);
    EXPECT_EQ(s.no_proxy, c.want);
    EXPECT_EQ(s.http_proxy, c.lower ? c.lower : "");  // HTTP_PROXY is never read
    EXPECT_EQ(s.ca_file, c.upper ? c.upper : "");
  }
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

// A thread the library starts has the role it was started with; a
// thrThread that never named one is "unknown" and passes no check, while a
// thread from outside the library stays a host thread.
TEST(LifeThreadStart, RoleFromTheStartAndUnknownWithoutOne) {
  ASSERT_TRUE(zom_life_start(kZomBaseLayer));
  CheckRecord::failures = 0;
  CheckRecord::seen = ZOM_THREAD_HOST;
  zom_thread_check_set_handler(&CheckRecord::record);
  ZomThreadRole named = ZOM_THREAD_HOST;
  ZomThread t = zom_thread_start(ZOM_THREAD_READ_AHEAD, [&] {
    named = zom_thread_role();
    ZOM_CHECK_THREAD(ZOM_THREAD_READ_AHEAD);
  });
  ASSERT_TRUE(t.joinable());
  t.join();
  EXPECT_FALSE(t.joinable());
  EXPECT_EQ(named, ZOM_THREAD_READ_AHEAD);
  EXPECT_EQ(CheckRecord::failures, 0);

  // A base-library thread that names no role, and one that does.
  struct Seen {
    ZomThreadRole role = ZOM_THREAD_HOST;
  };
  for (uint32_t role : {0u, static_cast<uint32_t>(ZOM_THREAD_HTTP_BINDING)}) {
    SCOPED_TRACE(role);
    Seen seen;
    CheckRecord::failures = 0;
    thrThread th(false);
    th.setRole(role);
    th.setData(reinterpret_cast<uintptr_t>(&seen));
    th.setRoutine([](thrThread* self) {
      reinterpret_cast<Seen*>(self->getData())->role = zom_thread_role();
      hostOnlyEntry();
    });
    ASSERT_TRUE(th.start(thrJoinable));
    th.join();
    EXPECT_EQ(seen.role, static_cast<ZomThreadRole>(role));
    EXPECT_EQ(CheckRecord::failures, ZOM_THREAD_CHECKS_ON ? 1 : 0);
    if (ZOM_THREAD_CHECKS_ON) {
      EXPECT_EQ(CheckRecord::seen, static_cast<ZomThreadRole>(role));
    }
  }
  EXPECT_STREQ(zom_thread_role_name(ZOM_THREAD_UNKNOWN), "unknown");
  bool outsideIsHost = false;
  std::thread([&] { outsideIsHost = zom_on_thread(ZOM_THREAD_HOST); }).join();
  EXPECT_TRUE(outsideIsHost);
  zom_thread_check_set_handler(nullptr);
  EXPECT_EQ(zom_thread_count(ZOM_THREAD_ANY), 0);
  zom_life_stop();
}

// No thread starts unless the table's threads row runs threaded: before
// the table, after its stop.
TEST(LifeThreadStart, NoThreadOutsideTheTable) {
  bool ran = false;
  EXPECT_FALSE(zom_thread_start(ZOM_THREAD_PART_HELPER, [&] { ran = true; }).joinable());
  ASSERT_TRUE(zom_life_start(kZomBaseLayer));
  zom_life_stop();
  EXPECT_FALSE(zom_thread_start(ZOM_THREAD_PART_HELPER, [&] { ran = true; }).joinable());
  EXPECT_FALSE(ran);
}

std::atomic<int> g_leftDone{0};
std::atomic<bool> g_leftRelease{false};
bool startOwner() { return true; }
void stopOwner() { g_leftRelease.store(true); }
constexpr ZomRow kOwnerRows[] = {{"owner", startOwner, stopOwner, ZOM_THREAD_HOST | ZOM_THREAD_ALARM}};
constexpr ZomLayer kOwner = {"owner", &kZomBaseLayer, kOwnerRows, 1};

// A thread left to its row is joined by that row's stop (the row names its
// role), or by the threads row's when no row names it; a handle's end joins
// the thread it holds.
TEST(LifeThreadStart, LeftThreadsEndWithTheirRow) {
  g_leftDone = 0;
  g_leftRelease = false;
  ASSERT_TRUE(zom_life_start(kOwner));
  auto waitsForTheStop = [] {
    while (!g_leftRelease.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_leftDone.fetch_add(1);
  };
  ZomThread owned = zom_thread_start(ZOM_THREAD_ALARM, waitsForTheStop);
  ZomThread base = zom_thread_start(ZOM_THREAD_CHILD_THREAD, waitsForTheStop);
  ASSERT_TRUE(owned.joinable());
  ASSERT_TRUE(base.joinable());
  owned.leave_to_row();
  base.leave_to_row();
  EXPECT_FALSE(owned.joinable());
  EXPECT_EQ(zom_thread_count(ZOM_THREAD_ALARM | ZOM_THREAD_CHILD_THREAD), 2);
  {
    std::atomic<bool> ran{false};
    ZomThread held = zom_thread_start(ZOM_THREAD_PART_HELPER, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ran = true;
    });
    ASSERT_TRUE(held.joinable());
    ZomThread moved = std::move(held);
    EXPECT_FALSE(held.joinable());
  }  // joined here
  EXPECT_EQ(zom_thread_count(ZOM_THREAD_PART_HELPER), 0);
  zom_life_stop();
  EXPECT_EQ(g_leftDone.load(), 2);
  EXPECT_EQ(zom_thread_count(ZOM_THREAD_ANY), 0);
}

// "ZOM_DEBUG_WAIT" waits the seconds it says (in a fresh process: the
// settings are read once).
TEST(LifeSettingsDeathTest, DebugWaitHonoursItsValue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* value : {"0", "1"}) {
    SCOPED_TRACE(value);
    testsupport::ScopedEnv wait("ZOM_DEBUG_WAIT", value);
    EXPECT_EXIT(
        {
          zom_life_start(kZomBaseLayer);
          std::_Exit(zom_settings().debug_wait_secs);
        },
        testing::ExitedWithCode(std::atoi(value)), "");
  }
}

}  // namespace
