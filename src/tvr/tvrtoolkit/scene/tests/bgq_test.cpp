// The background queue: task rules on a paused queue, and loads on the
// worker while the host merges (the "Thread" tests also run under TSan).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "numerics/bbox.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"

namespace {

using Clock = std::chrono::steady_clock;

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TvrMdlscheme* default_scheme(TvrModel* m) {
  TvrMdlscheme* s = nullptr;
  EXPECT_EQ(TvrModelFindMdlscheme(m, nullptr, &s), TVR_OK);
  return s;
}

bool is_placeholder(TvrMdlref* ref) {
  return ref->model == static_cast<TvrModel*>(itvrGetContext()->placeholder_model);
}

// Merges frame by frame until cond holds or 10 s pass.
template <class F>
bool merge_until(F cond, int32_t* loads = nullptr) {
  auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    int32_t merged = 0;
    EXPECT_EQ(TvrBackgroundSynchronize(&merged), TVR_OK);
    if (loads) *loads += merged;
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

int count_nodes(TvrNode* node) {
  int n = 0;
  TvrNodeVisit(node, &n, nullptr, nullptr,
               [](TvrNode*, void* c, int32_t) { ++*static_cast<int*>(c); return 0; }, nullptr);
  return n;
}

class BgqTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(TvrModelCreate(u"asm", &top_), TVR_OK);
    top_scheme_ = default_scheme(top_);
    ASSERT_EQ(TvrSceneCreate(u"main", &scene_), TVR_OK);
  }
  void TearDown() override {
    (void)itvrBGQResume();  // a test may end paused: none is left behind
    EXPECT_EQ(TvrBackgroundSetSmartLoad(0), TVR_OK);
    LibraryTest::TearDown();
  }
  TvrMdlref* queue(const std::string& name, TvrBgqDoneFn done = nullptr, void* client = nullptr,
                   TvrMdlscheme* into = nullptr) {
    TvrMdlref* ref = nullptr;
    EXPECT_EQ(itvrBGQQueueModel(u16(name).c_str(), into ? into : top_scheme_, next_id_++,
                                nullptr, done, &ref, client),
              TVR_OK);
    return ref;
  }
  int32_t priority(TvrMdlref* ref) {
    int32_t p = -1000;
    EXPECT_EQ(itvrBGQGetTaskPriority(ref, &p), TVR_OK);
    return p;
  }
  TvrModel* top_ = nullptr;
  TvrMdlscheme* top_scheme_ = nullptr;
  TvrScene* scene_ = nullptr;
  int32_t next_id_ = 1;
};

TEST_F(BgqTest, AppendKeepsTheLowestPriority) {
  ASSERT_EQ(itvrBGQSuspend(), TVR_OK);
  TvrMdlref* ref = queue("part");
  ASSERT_TRUE(is_placeholder(ref));
  // A flush drops the task but leaves the record idle on the reference.
  ASSERT_EQ(itvrBGQFlush(), TVR_OK);
  int32_t count = -1;
  ASSERT_EQ(itvrBGQGetTaskCount(&count), TVR_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(itvrBGQAppend(BgModelCreateFunc, ref, 5), TVR_OK);
  EXPECT_EQ(priority(ref), 5);
  EXPECT_EQ(itvrBGQAppend(BgModelCreateFunc, ref, 2), TVR_OK);
  EXPECT_EQ(priority(ref), 2);
  EXPECT_EQ(itvrBGQAppend(BgModelCreateFunc, ref, 7), TVR_OK);
  EXPECT_EQ(priority(ref), 2);
  ASSERT_EQ(itvrBGQGetTaskCount(&count), TVR_OK);
  EXPECT_EQ(count, 1);
  // The drawing code moves visible placeholders forward by depth.
  EXPECT_EQ(itvrBGQAppendModelLoad(ref, 3), TVR_OK);
  EXPECT_EQ(priority(ref), 3 - 65);
  // An object without a queue record is refused.
  EXPECT_NE(itvrBGQAppend(BgModelCreateFunc, top_scheme_, 0), TVR_OK);
}

TEST_F(BgqTest, ThreadMarkRunnableFollowsOutlinesUnderSmartLoad) {
  ASSERT_EQ(itvrBGQSuspend(), TVR_OK);
  TvrMdlref* shown = queue("shown");          // its scheme's outline is valid
  itvrBoxMarkChanged(&top_scheme_->outline);  // from here on it is not
  TvrMdlref* fresh = queue("fresh");
  ASSERT_EQ(itvrBGQMarkRunnable(), TVR_OK);
  EXPECT_EQ(priority(shown), 1);
  EXPECT_EQ(priority(fresh), 1);
  int16_t smart = -1;
  EXPECT_EQ(TvrBackgroundGetSmartLoad(nullptr), TVR_NULL_OUTPUT);
  ASSERT_EQ(TvrBackgroundSetSmartLoad(7), TVR_OK);
  ASSERT_EQ(TvrBackgroundGetSmartLoad(&smart), TVR_OK);
  EXPECT_EQ(smart, 1);
  ASSERT_EQ(itvrBGQMarkRunnable(), TVR_OK);
  EXPECT_EQ(priority(shown), 1);
  EXPECT_EQ(priority(fresh), 0);
  ASSERT_EQ(itvrBGQSortTasks(), TVR_OK);
  ASSERT_EQ(itvrBGQResume(), TVR_OK);
  // Only the object without an outline loads; the other waits.
  ASSERT_TRUE(merge_until([&] { return !is_placeholder(fresh); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  int32_t merged = 0;
  ASSERT_EQ(TvrBackgroundSynchronize(&merged), TVR_OK);
  EXPECT_EQ(merged, 0);
  EXPECT_TRUE(is_placeholder(shown));
  TvrBgqState4 st{};
  ASSERT_EQ(itvrBGQGetState(&st), TVR_OK);
  EXPECT_EQ(st.queued, 1);
  EXPECT_EQ(st.running, 0);
  EXPECT_EQ(st.unmerged, 0);
}

TEST_F(BgqTest, ThreadSmartLoadHoldsBackUntilAPriorityZeroTaskComesFirst) {
  ASSERT_EQ(itvrBGQSuspend(), TVR_OK);
  TvrMdlref* ref = queue("held");
  ASSERT_EQ(itvrBGQFlush(), TVR_OK);
  ASSERT_EQ(itvrBGQAppend(BgModelCreateFunc, ref, 1), TVR_OK);
  ASSERT_EQ(TvrBackgroundSetSmartLoad(1), TVR_OK);
  ASSERT_EQ(itvrBGQResume(), TVR_OK);
  // Three idle passes of the worker: nothing of priority 1 runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int32_t count = 0;
  ASSERT_EQ(itvrBGQGetTaskCount(&count), TVR_OK);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(is_placeholder(ref));
  ASSERT_EQ(itvrBGQAppend(BgModelCreateFunc, ref, 0), TVR_OK);
  int32_t loads = 0;
  EXPECT_TRUE(merge_until([&] { return !is_placeholder(ref); }, &loads));
  EXPECT_EQ(loads, 1);
}

// TVR_SMART_LOAD is read once per process, so a fresh one checks it: with
// it set and the switch off, a first task of priority 1 stays queued.
TEST(BgqEnvironment, ThreadSmartLoadFromTheEnvironment) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("TVR_SMART_LOAD", "1", 1);
        TempCwd cwd;
        if (!zom_life_start(kTvrTestTable)) std::_Exit(2);
        TvrModel* top = nullptr;
        TvrModelCreate(u"asm", &top);
        TvrMdlref* ref = nullptr;
        if (itvrBGQSuspend() != TVR_OK ||
            itvrBGQQueueModel(u"held", default_scheme(top), 1, nullptr, nullptr, &ref, nullptr) !=
                TVR_OK ||
            itvrBGQFlush() != TVR_OK || itvrBGQAppend(BgModelCreateFunc, ref, 1) != TVR_OK)
          std::_Exit(3);
        int32_t priority = -1;
        int16_t smart = -1;
        if (itvrBGQGetTaskPriority(ref, &priority) != TVR_OK ||
            TvrBackgroundGetSmartLoad(&smart) != TVR_OK || itvrBGQResume() != TVR_OK)
          std::_Exit(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int32_t count = 0;
        if (itvrBGQGetTaskCount(&count) != TVR_OK) std::_Exit(5);
        std::_Exit((priority == 1 ? 0 : 8) + (smart == 0 ? 0 : 16) + (count == 1 ? 0 : 32) + (is_placeholder(ref) ? 0 : 64));
      },
      ::testing::ExitedWithCode(0), "");
}

// The host's completion callback: each part queues two sub-parts into its
// fresh default scheme, on the worker.
struct Loader {
  BgqTest* test;
  std::atomic<int> created{0};
  std::atomic<int> existed{0};
};

void build_part(TvrModel* model, int32_t existed, void* client) {
  auto* loader = static_cast<Loader*>(client);
  (existed ? loader->existed : loader->created)++;
  wchar16 name[80] = {};
  TvrModelGetName(model, name);
  std::u16string n(name);
  if (n.find(u'_') != std::u16string::npos) return;  // sub-parts are leaves
  TvrMdlscheme* scheme = default_scheme(model);
  for (int k = 0; k < 2; ++k) {
    std::u16string sub = n + u"_" + char16_t(u'0' + k);
    TvrMdlref* ref = nullptr;
    EXPECT_EQ(itvrBGQQueueModel(sub.c_str(), scheme, k + 1, nullptr, build_part, &ref, client),
              TVR_OK);
  }
}

TEST_F(BgqTest, ThreadSubModelsLoadOnTheWorkerWhileTheHostMerges) {
  Loader loader{this};
  std::vector<TvrMdlref*> refs;
  for (int i = 0; i < 5; ++i) refs.push_back(queue("part" + std::to_string(i), build_part, &loader));
  ASSERT_EQ(TvrSceneSyncWithModel(scene_, top_, nullptr), TVR_OK);
  TvrNode* root = nullptr;
  ASSERT_EQ(TvrSceneGetRootNode(scene_, &root), TVR_OK);
  int32_t loads = 0;
  int frames = 0;
  bool done = merge_until(
      [&] {
        ++frames;
        // A frame's reads: the tree, outlines, a model lookup, the status.
        int nodes = count_nodes(root);
        double outline[6];
        TvrNodeGetOutline(root, outline);
        TvrModel* found = nullptr;
        TvrModelFind(u"part0", &found);
        int32_t status = 0;
        TvrGetStatus(&status);
        TvrBgqState4 st{};
        EXPECT_EQ(itvrBGQGetState(&st), TVR_OK);
        return nodes == 1 + 5 + 10 && st.queued == 0 && st.running == 0 && st.unmerged == 0;
      },
      &loads);
  ASSERT_TRUE(done) << "frames " << frames;
  EXPECT_EQ(loads, 15);
  EXPECT_EQ(loader.created.load(), 15);
  for (TvrMdlref* r : refs) EXPECT_FALSE(is_placeholder(r));
  TvrModel* leaf = nullptr;
  EXPECT_EQ(TvrModelFind(u"part3_1", &leaf), TVR_OK);
  EXPECT_EQ(tvrGetStatus(), TVR_OK);
}

// Every node that shows a merged reference is expanded, in every scene.
TEST_F(BgqTest, ThreadEveryNodeShowingAMergedReferenceIsExpanded) {
  Loader loader{this};
  ASSERT_EQ(itvrBGQSuspend(), TVR_OK);
  TvrMdlref* ref = queue("shared", build_part, &loader);
  TvrScene* second = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"second", &second), TVR_OK);
  TvrNode* roots[2] = {};
  for (int i = 0; i < 2; ++i) {
    TvrScene* sc = i ? second : scene_;
    ASSERT_EQ(TvrSceneSyncWithModel(sc, top_, nullptr), TVR_OK);
    ASSERT_EQ(TvrSceneGetRootNode(sc, &roots[i]), TVR_OK);
  }
  ASSERT_EQ(itvrBGQResume(), TVR_OK);
  ASSERT_TRUE(merge_until([&] {
    TvrBgqState4 st{};
    EXPECT_EQ(itvrBGQGetState(&st), TVR_OK);
    return st.queued == 0 && st.running == 0 && st.unmerged == 0 && loader.created == 3;
  }));
  EXPECT_FALSE(is_placeholder(ref));
  for (TvrNode* root : roots) {
    // The root, the shared part and its two sub-parts.
    EXPECT_EQ(count_nodes(root), 1 + 1 + 2);
    int found = 0;
    TvrNodeVisit(root, &found, nullptr, nullptr,
                 [](TvrNode* n, void* c, int32_t) {
                   if (n->ref && n->ref->model && n->scheme &&
                       n->scheme->hh.p_host_object == n->ref->model)
                     ++*static_cast<int*>(c);
                   return 0;
                 },
                 nullptr);
    EXPECT_EQ(found, 3);  // the part and its sub-parts show their own models
  }
}

// A model the worker cannot create is merged as a reference without a model.
TEST_F(BgqTest, ThreadAFailedCreationIsMergedWithoutAModel) {
  ASSERT_EQ(itvrBGQSuspend(), TVR_OK);
  TvrMdlref* ref = queue("refused");
  // Changing calls refuse above 2000, so the worker's creation fails.
  tvrSetStatus(2500, "held for the test");
  ASSERT_EQ(itvrBGQResume(), TVR_OK);
  auto end = Clock::now() + std::chrono::seconds(10);
  TvrBgqState4 st{};
  while (Clock::now() < end) {
    ASSERT_EQ(itvrBGQGetState(&st), TVR_OK);
    if (st.queued == 0 && st.running == 0 && st.unmerged == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  tvrSetStatus(TVR_OK, nullptr);
  ASSERT_EQ(st.unmerged, 1);
  int32_t merged = 0;
  ASSERT_EQ(TvrBackgroundSynchronize(&merged), TVR_OK);
  EXPECT_EQ(merged, 1);
  EXPECT_EQ(ref->model, nullptr);
  TvrModel* none = nullptr;
  EXPECT_EQ(TvrModelFind(u"refused", &none), TVR_NOT_FOUND);
}

// A task function held on the worker until the host lets it go.
struct Gate {
  std::atomic<bool> entered{false};
  std::atomic<bool> go{false};
};
void hold(TvrModel*, int32_t, void* client) {
  auto* g = static_cast<Gate*>(client);
  g->entered = true;
  while (!g->go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void wait_entered(Gate& g) {
  auto end = Clock::now() + std::chrono::seconds(10);
  while (!g.entered && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(g.entered);
}

// The pause is a barrier. The worker is held on a latch the test holds just
// after it has taken a task and before the task's function begins (the
// queue's take hook): a pause asked for then must wait for that task, and
// no task may begin after Suspend has returned.
struct Barrier {
  std::atomic<bool> host_paused{false};
  std::atomic<int> started_in_pause{0};
  std::atomic<int> ran{0};
};
void noting_task(TvrModel*, int32_t, void* client) {
  auto* b = static_cast<Barrier*>(client);
  if (b->host_paused) b->started_in_pause++;
  b->ran++;
}
std::atomic<bool> g_latch_held{false};
std::atomic<bool> g_taken{false};
void hold_after_take(void*) {
  g_taken = true;
  while (g_latch_held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(BgqTest, ThreadSuspendReturnsOnlyWhenNoTaskRunsOrCanStart) {
  Barrier b;
  g_taken = false;
  g_latch_held = true;
  itvrBGQSetTakeHook(hold_after_take);
  queue("taken", noting_task, &b);
  auto end = Clock::now() + std::chrono::seconds(10);
  while (!g_taken && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(g_taken);
  std::atomic<bool> returned{false};
  std::thread pauser([&] {
    EXPECT_EQ(itvrBGQSuspend(), TVR_OK);
    b.host_paused = true;
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned) << "Suspend returned with a task taken and not yet run";
  g_latch_held = false;
  pauser.join();
  itvrBGQSetTakeHook(nullptr);
  EXPECT_EQ(b.ran.load(), 1);
  EXPECT_EQ(b.started_in_pause.load(), 0);
  TvrBgqState4 st{};
  ASSERT_EQ(itvrBGQGetState(&st), TVR_OK);
  EXPECT_EQ(st.running, 0);
  // Paused: a new task stays queued.
  TvrMdlref* later = queue("later", noting_task, &b);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_TRUE(is_placeholder(later));
  EXPECT_EQ(b.started_in_pause.load(), 0);
  b.host_paused = false;

  // Pauses nest: the worker runs again only after the last Resume, and a
  // Resume without a pause is refused.
  ASSERT_EQ(itvrBGQSuspend(), TVR_OK);
  ASSERT_EQ(itvrBGQResume(), TVR_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_TRUE(is_placeholder(later));
  ASSERT_EQ(itvrBGQResume(), TVR_OK);
  EXPECT_EQ(itvrBGQResume(), TVR_STATE);
  EXPECT_TRUE(merge_until([&] { return !is_placeholder(later); }));
}

// A task function may pause the queue it runs on: it does not wait for
// itself, and the tasks behind it wait for its Resume.
TEST_F(BgqTest, ThreadATaskMayPauseItsOwnQueue) {
  struct Inner {
    std::atomic<int> status{-1};
    std::atomic<bool> resumed{false};
  } inner;
  TvrBgqDoneFn pausing = [](TvrModel*, int32_t, void* client) {
    auto* in = static_cast<Inner*>(client);
    TvrStatus rc = itvrBGQSuspend();
    in->status = rc;
    if (rc == TVR_OK) in->resumed = itvrBGQResume() == TVR_OK;
  };
  TvrMdlref* ref = queue("pausing", pausing, &inner);
  ASSERT_TRUE(merge_until([&] { return !is_placeholder(ref); }));
  EXPECT_EQ(inner.status.load(), TVR_OK);
  EXPECT_TRUE(inner.resumed.load());
}

TEST_F(BgqTest, ThreadFlushWaitsForTheRunningTaskAndMergesIt) {
  Gate gate;
  TvrMdlref* ref = queue("slow", hold, &gate);
  wait_entered(gate);
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.go = true;
  });
  ASSERT_EQ(itvrBGQFlush(), TVR_OK);
  opener.join();
  EXPECT_FALSE(is_placeholder(ref));
  ASSERT_NE(ref->model, nullptr);
  int32_t count = -1;
  ASSERT_EQ(itvrBGQGetMergeCount(&count), TVR_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(BgqTest, ThreadDeletingAReferenceDropsItsLoadInEveryState) {
  // Queued: the task goes.
  ASSERT_EQ(itvrBGQSuspend(), TVR_OK);
  TvrMdlref* queued = queue("queued");
  ASSERT_EQ(TvrMdlrefDelete(queued), TVR_OK);
  int32_t count = -1;
  ASSERT_EQ(itvrBGQGetTaskCount(&count), TVR_OK);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(itvrBGQResume(), TVR_OK);

  // Running: the deletion waits for the task and drops its result.
  Gate gate;
  TvrMdlref* running = queue("running", hold, &gate);
  wait_entered(gate);
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.go = true;
  });
  ASSERT_EQ(TvrMdlrefDelete(running), TVR_OK);
  opener.join();
  ASSERT_EQ(itvrBGQGetMergeCount(&count), TVR_OK);
  EXPECT_EQ(count, 0);

  // Finished and waiting for the merge: dropped as well.
  TvrMdlref* finished = queue("finished");
  auto end = Clock::now() + std::chrono::seconds(10);
  do {
    ASSERT_EQ(itvrBGQGetMergeCount(&count), TVR_OK);
  } while (count == 0 && Clock::now() < end);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(TvrMdlrefDelete(finished), TVR_OK);
  ASSERT_EQ(itvrBGQGetMergeCount(&count), TVR_OK);
  EXPECT_EQ(count, 0);
  int32_t merged = -1;
  EXPECT_EQ(TvrBackgroundSynchronize(&merged), TVR_OK);
  EXPECT_EQ(merged, 0);
}

TEST_F(BgqTest, ThreadAnExistingModelIsHandedOutAndMerged) {
  TvrModel* made = nullptr;
  ASSERT_EQ(TvrModelCreate(u"known", &made), TVR_OK);
  Loader loader{this};
  TvrMdlref* ref = queue("KNOWN", build_part, &loader);
  ASSERT_TRUE(merge_until([&] { return !is_placeholder(ref); }));
  EXPECT_EQ(ref->model, made);
  EXPECT_EQ(loader.existed.load(), 1);
}

TEST_F(BgqTest, ThreadShutdownWithTasksQueuedJoinsTheWorker) {
  ASSERT_TRUE(itvrBGQIsRunning());
  ASSERT_EQ(itvrBGQSuspend(), TVR_OK);
  for (int i = 0; i < 3; ++i) queue("q" + std::to_string(i));
  // Library shutdown stops the worker before the managers go.
  ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
  EXPECT_FALSE(itvrBGQIsRunning());
  ASSERT_EQ(itvrBGQResume(), TVR_OK);
  ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  EXPECT_TRUE(itvrBGQIsRunning());
  int32_t count = -1;
  ASSERT_EQ(itvrBGQGetTaskCount(&count), TVR_OK);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(TvrModelCreate(u"asm", &top_), TVR_OK);
  top_scheme_ = default_scheme(top_);
  TvrMdlref* ref = queue("again");
  EXPECT_TRUE(merge_until([&] { return !is_placeholder(ref); }));
}

// The stop frees the queue and the context stack; the next start is a first
// one again, and the host's settings of the queue stay.
TEST_F(BgqTest, ThreadARestartStartsAsTheFirstAndKeepsTheHostsSettings) {
  const int contexts = itvrContextCount();
  ASSERT_EQ(TvrBackgroundSetSmartLoad(1), TVR_OK);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
    EXPECT_EQ(itvrContextCount(), 0);
    int16_t smart = 0;
    EXPECT_EQ(TvrBackgroundGetSmartLoad(&smart), TVR_OK);
    EXPECT_EQ(smart, 1);
    ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
    EXPECT_EQ(itvrContextCount(), contexts);
    EXPECT_TRUE(itvrBGQIsRunning());
  }
  ASSERT_EQ(TvrModelCreate(u"asm", &top_), TVR_OK);
  top_scheme_ = default_scheme(top_);
  TvrMdlref* ref = queue("again");
  EXPECT_TRUE(merge_until([&] { return !is_placeholder(ref); }));
}

}  // namespace

namespace {

int record_nothing(TvrPrimdataGroup*, int32_t, uint32_t, uint32_t, void*) { return 0; }

TEST_F(BgqTest, ThreadLevelOfDetailIsBuiltOnTheWorkerAndMerged) {
  TvrGPU* gpu = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(top_scheme_, 1, 0, 1, &gpu), TVR_OK);
  TvrSegment* seg = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(gpu, 3, &seg), TVR_OK);
  // Without a request there is no record: nothing is queued.
  EXPECT_NE(itvrBGQSetLodRequest(seg, 0.5), TVR_OK);
  ASSERT_EQ(itvrBGQRequestLod(seg, 0.5, record_nothing, nullptr), TVR_OK);
  // A near level queues the build of the listed one.
  ASSERT_EQ(itvrBGQSetLodRequest(seg, 0.52), TVR_OK);
  int32_t merged = -1;
  ASSERT_TRUE(merge_until([&] {
    TvrBgqState4 st{};
    EXPECT_EQ(itvrBGQGetState(&st), TVR_OK);
    void* rec = nullptr;
    return st.queued == 0 && st.running == 0 && st.unmerged == 0 &&
           TvrObjectGetAppdataPointer(seg, u"BgndQueueData", &rec) != TVR_OK;
  }));
  ASSERT_EQ(TvrBackgroundSynchronize(&merged), TVR_OK);
  EXPECT_EQ(merged, 0);  // level builds are no model loads

  // A pending request goes with its segment.
  ASSERT_EQ(itvrBGQSuspend(), TVR_OK);
  ASSERT_EQ(itvrBGQRequestLod(seg, 0.25, record_nothing, nullptr), TVR_OK);
  ASSERT_EQ(itvrBGQSetLodRequest(seg, 0.25), TVR_OK);
  int32_t count = 0;
  ASSERT_EQ(itvrBGQGetTaskCount(&count), TVR_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(TvrSegmentDelete(seg), TVR_OK);
  ASSERT_EQ(itvrBGQGetTaskCount(&count), TVR_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace
