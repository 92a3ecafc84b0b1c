// Start-up and shutdown through the start-up table, the context stack and
// the small shared services.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"

namespace {

// Every entry replaced by one that records its calls; the real entries
// come back afterwards.
class RecordingStartup : public ::testing::Test {
 protected:
  // Start-up entries are plain functions without an object, so they reach the running test's
  // calls_ through this pointer, which SetUp sets anew for each test.
  static std::vector<std::string>* log;
  static int fail_at;  // step whose start fails, -1 none

  // An entry receives only the context and not its step, so each step gets a function of its own
  // with the number built in. The call is recorded before the result is chosen, so a failing start
  // is in the log as well.
  template <int Step>
  static TvrStatus start(TvrLibraryContext* c) {
    log->push_back("start " + std::to_string(Step));
    // These two steps also do their real initialisation, which stop undoes for the same two.
    if (Step == TVR_STEP_CALLBACK_MGR) itvrCallbackMgrInit(c);
    if (Step == TVR_STEP_APPDATA) itvrAppdataInit(c);
    return Step == fail_at ? TVR_FAILED : TVR_OK;
  }
  template <int Step>
  static TvrStatus stop(TvrLibraryContext* c) {
    log->push_back("stop " + std::to_string(Step));
    if (Step == TVR_STEP_CALLBACK_MGR) itvrCallbackMgrTerminate(c);
    if (Step == TVR_STEP_APPDATA) itvrAppdataTerminate(c);
    return TVR_OK;
  }
  // Expands to one call for each step: start<0> with stop<0>, start<1> with stop<1>, and so on.
  // The sequence is made from TVR_STEP_COUNT, so an added step is recorded without a change here.
  template <int... Steps>
  static void install(std::integer_sequence<int, Steps...>) {
    (itvrStartupSetEntry(static_cast<TvrStartStep>(Steps), start<Steps>, stop<Steps>), ...);
  }

  void SetUp() override {
    // Must come before the entries are saved, so that saved_ holds the registered ones and
    // TearDown can restore them.
    itvrStartupRunRegistrations();
    for (int i = 0; i < TVR_STEP_COUNT; ++i) saved_[i] = itvrStartupGetEntry(TvrStartStep(i));
    log = &calls_;
    fail_at = -1;
    install(std::make_integer_sequence<int, TVR_STEP_COUNT>());
  }
  void TearDown() override {
    for (int i = 0; i < TVR_STEP_COUNT; ++i)
      itvrStartupSetEntry(TvrStartStep(i), saved_[i].start, saved_[i].stop);
    // Flags can only be changed outside a session, so a test must have terminated the library by
    // now.
    tvrSetSessionFlag(TVR_FLAG_NO_WORKER, 0);
  }
  std::vector<std::string> calls_;
  TvrStartEntry saved_[TVR_STEP_COUNT];
  TempCwd cwd_;
};
std::vector<std::string>* RecordingStartup::log;
int RecordingStartup::fail_at;

// Builds the expected log lines: ids 3 and 1 with "stop" give "stop 3", "stop 1".
std::vector<std::string> steps(std::initializer_list<int> ids, const char* verb) {
  std::vector<std::string> out;
  for (int id : ids) out.push_back(std::string(verb) + " " + std::to_string(id));
  return out;
}

// Starts run in the order of the step numbers. The stop order is written out and not derived from
// them, so a change to the shutdown order has to be made here too.
TEST_F(RecordingStartup, OrderBothWays) {
  ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  std::vector<std::string> want;
  for (int i = 0; i < TVR_STEP_COUNT; ++i) want.push_back("start " + std::to_string(i));
  EXPECT_EQ(calls_, want);
  // A second start changes nothing.
  calls_.clear();
  EXPECT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  EXPECT_TRUE(calls_.empty());
  ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
  EXPECT_EQ(calls_, steps({TVR_STEP_QUEUE_WORKER, TVR_STEP_QUEUE_SETUP, TVR_STEP_APPDATA,
                           TVR_STEP_SURFPROP_MGR, TVR_STEP_APPEARANCE_MGR, TVR_STEP_COLORREF_MGR,
                           TVR_STEP_PRINTER_MGR, TVR_STEP_SYMBOL_LIB, TVR_STEP_LIGHT_MGR,
                           TVR_STEP_LINESTYLE_MGR, TVR_STEP_DOCUMENT_MGR, TVR_STEP_SCENE_MGR,
                           TVR_STEP_PLACEHOLDER, TVR_STEP_MODEL_MGR, TVR_STEP_FONT_MGR,
                           TVR_STEP_CALLBACK_MGR, TVR_STEP_IMAGE_MGR, TVR_STEP_GRAPHICS_TYPE,
                           TVR_STEP_SCALER, TVR_STEP_TEXT_DIR},
                          "stop"));
  EXPECT_EQ(tvrGetStatus(), TVR_NOT_INITIALIZED);
  // The status is back at not initialised, which closes the gate for a second shutdown.
  EXPECT_EQ(TvrLibraryTerminate(), TVR_FAILED);
}

// A failed start must leave nothing behind, which is checked by starting again straight away after
// each failure.
TEST_F(RecordingStartup, FailureAtEachStepGivesACleanRetry) {
  for (int at = 0; at < TVR_STEP_COUNT; ++at) {
    SCOPED_TRACE(itvrStartupStepName(TvrStartStep(at)));
    calls_.clear();
    fail_at = at;
    TvrStatus rc = itvrLibraryStart("zomtest", 0);
    if (at == TVR_STEP_GRAPHICS_TYPE) {
      // The graphics-type choice does not stop start-up; its code comes back.
      EXPECT_EQ(rc, TVR_FAILED);
      EXPECT_NE(itvrGetContext(), nullptr);
      // Here the library is running despite the failure code, so it has to be stopped before the
      // next round.
      ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
      continue;
    }
    EXPECT_EQ(rc, TVR_FAILED);
    EXPECT_EQ(itvrGetContext(), nullptr);
    EXPECT_EQ(tvrGetStatus(), TVR_NOT_INITIALIZED);
    // Everything started before the failure was stopped, in stop order.
    int starts = 0, stops = 0;
    // The conditional yields one of the two counters itself, and the increment applies to that
    // one.
    for (const std::string& s : calls_) (s.rfind("start", 0) == 0 ? starts : stops)++;
    // A failure at step 5 logs six starts, 0 to 5, but five stops, because the failing step is not
    // stopped itself.
    EXPECT_EQ(starts, at + 1);
    EXPECT_EQ(stops, at);
    fail_at = -1;
    calls_.clear();
    EXPECT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
    // A step still held from the failed attempt would be missing from this log.
    EXPECT_EQ(calls_.size(), size_t(TVR_STEP_COUNT));
    ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
  }
}

TEST_F(RecordingStartup, FailureMessageOnlyWithInitOption) {
  for (int init : {0, 1}) {
    SCOPED_TRACE(init);
    // Both rounds share one folder, so the file is written anew each time; the blank line stands
    // for the option left out.
    cwd_.write("debug.tvr", init ? "TVR_DBG_INIT 1\n" : "\n");
    fail_at = TVR_STEP_CALLBACK_MGR;
    testing::internal::CaptureStdout();
    EXPECT_EQ(itvrLibraryStart("zomtest", 0), TVR_FAILED);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("callback mgr init failed\n") != std::string::npos, init == 1);
    // The option would otherwise still be on for later tests.
    tvrSetDebugOption(TVR_DBG_INIT, 0);
  }
}

TEST_F(RecordingStartup, NoWorkerWithFlagFour) {
  // Has to be set before the start, since flags are fixed once the session is initialised.
  tvrSetSessionFlag(TVR_FLAG_NO_WORKER, 1);
  ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "start " + std::to_string(TVR_STEP_QUEUE_WORKER)), 0);
  // The flag leaves out only the worker; the queue itself is still set up.
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "start " + std::to_string(TVR_STEP_QUEUE_SETUP)), 1);
  ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
}

// Works on the real table, so what it checks depends on the modules linked into this binary; with
// no empty entry the loop passes without a check.
TEST(Startup, EmptyEntriesAreNamedAndSkipped) {
  TempCwd cwd;
  cwd.write("debug.tvr", "TVR_DBG_INIT 1\n");
  itvrStartupRunRegistrations();
  const char* names[TVR_STEP_COUNT];
  // Collected before the start, with room for every step, so that the printed lines can be
  // compared with it.
  int n = itvrStartupEmptyEntries(names);
  testing::internal::CaptureStdout();
  ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  std::string out = testing::internal::GetCapturedStdout();
  for (int i = 0; i < n; ++i)
    EXPECT_NE(out.find(std::string("start-up: ") + names[i] + " not available"), std::string::npos)
        << names[i];
  EXPECT_EQ(TvrSetPlatformData(nullptr, 0), TVR_NOT_SUPPORTED);
  EXPECT_EQ(TvrIsInitialized(), TVR_OK);
  tvrSetDebugOption(TVR_DBG_INIT, 0);
  ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
  EXPECT_EQ(TvrIsInitialized(), TVR_NOT_STARTED);
}

// A context is held per thread: a new thread has none until it attaches, and then gets the one the
// library started with.
TEST_F(LibraryTest, ContextStackAndThreadSlots) {
  TvrLibraryContext* c = itvrGetContext();
  EXPECT_EQ(itvrGetThreadContext(), c);
  EXPECT_EQ(itvrIsMainThreadContext(), 1);
  EXPECT_EQ(c->print_setting, 2);
  int before = itvrContextCount();
  TvrLibraryContext* worker_view = nullptr;
  int worker_main = -1;
  std::thread t([&] {
    EXPECT_EQ(itvrGetThreadContext(), nullptr);
    itvrAttachThreadContext(&worker_view);
    worker_main = itvrIsMainThreadContext();
  });
  // The lambda writes to locals of this test by reference, so they may be read only after the
  // join.
  t.join();
  EXPECT_EQ(worker_view, c);
  // The check also gives 1 on the attached thread, since that thread holds the same context as the
  // main one.
  EXPECT_EQ(worker_main, 1);
  // The attachment still counts after its thread has ended.
  EXPECT_EQ(itvrContextCount(), before + 1);
  int32_t word = 0;
  EXPECT_EQ(TvrSetEventWord(42), TVR_OK);
  EXPECT_EQ(itvrContextGetEventWord(nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(itvrContextGetEventWord(&word), TVR_OK);
  EXPECT_EQ(word, 42);
}

// After shutdown the lookups give null and the count is 0, while calls that need a context return
// a status and do not crash.
TEST(Startup, NoContextAfterShutdown) {
  TempCwd cwd;
  ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
  EXPECT_EQ(itvrGetContext(), nullptr);
  EXPECT_EQ(itvrGetThreadContext(), nullptr);
  EXPECT_EQ(itvrContextCount(), 0);
  EXPECT_EQ(TvrSetClientWord(1), TVR_NOT_STARTED);
  int32_t word;
  EXPECT_EQ(itvrContextGetEventWord(&word), TVR_NOT_STARTED);
}

// A copied name is folded to lower case and must have 1 to 79 characters; empty, null and longer
// names fail and are not cut.
TEST(StartupServices, NameCopyAndHash) {
  wchar16 out[81];
  EXPECT_EQ(itvrNameCopy(u"MiXed Name_1", out), TVR_OK);
  EXPECT_EQ(std::u16string(out), u"mixed name_1");
  EXPECT_EQ(itvrNameCopy(u"", out), TVR_FAILED);
  EXPECT_EQ(itvrNameCopy(nullptr, out), TVR_FAILED);
  // The two lengths on either side of the limit: 80 is refused although out has room for 80 and
  // the terminator.
  std::u16string n79(79, u'Q'), n80(80, u'Q');
  EXPECT_EQ(itvrNameCopy(n79.c_str(), out), TVR_OK);
  EXPECT_EQ(itvrNameCopy(n80.c_str(), out), TVR_FAILED);
  EXPECT_EQ(itvrNameHash(u"AB"), 3);
  // The hash accepts what the copy refuses: empty and null both give 0.
  EXPECT_EQ(itvrNameHash(u""), 0);
  EXPECT_EQ(itvrNameHash(nullptr), 0);
}

}  // namespace
