// The connector's worker beside client threads. Every wait here is bounded
// on the test clock, which a helper moves at ten times real speed, so a
// fault ends in a failed expectation, not a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "kqzcc/kqzccsrc/kqzcc_act.h"
#include "kqzcc/kqzccsrc/tests/kqzcc_test_core.h"

namespace {

using kqzcctest::Action;
using kqzcctest::CoreFixture;

// Declare it before the fixture in a test: locals are destroyed in reverse order, so the clock
// keeps moving while the fixture is torn down and its bounded waits can still run out.
class ClockMover {
 public:
  // One step adds 1000 to the clock and then sleeps at least 100 microseconds, so the rate is at
  // most about ten to one.
  ClockMover() : m_clock(1000000), m_thread([this] {
    while (!m_stop.load()) {
      m_clock.advance(1000);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }) {}
  // The stop flag has to be set before the join, or the loop never ends and the join never
  // returns. The join in turn has to come before the members go, as the thread uses the clock and
  // the flag.
  ~ClockMover() {
    m_stop.store(true);
    m_thread.join();
  }

 private:
  // Members are initialised in the order of declaration. The thread starts running in its own
  // initialiser, so the clock and the flag must stay declared above it.
  zizManualClock m_clock;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Calls back into the connector from its notices: a nested operation from
// actionStarted, the busy test from actionFinished, a listing from progress.
class CallingListener : public kqzcctest::Listener {
 public:
  explicit CallingListener(kqzccConnectorCore* core) : m_core(core) {}
  void actionStarted(kqzcc::ClientConnector* cc, kqzcc::ActionReport* r) override {
    Listener::actionStarted(cc, r);
    // Only reports whose ID is a multiple of seven open the nested operation, so the run mixes
    // notices with and without one.
    if (r->ActionID() % 7 == 0) {
      kqzccOperationGuard nested(m_core);
      m_core->addConflict("KQZL_CACHE_INCOMPL", r->ActionName(), kqzcc::kqzccConflictSeverityJustInfo);
    }
  }
  bool actionFinished(kqzcc::ClientConnector* cc, kqzcc::ActionReport* r) override {
    // The answer is dropped; what counts is that the call returns from inside the notice.
    m_core->isBusy();
    return Listener::actionFinished(cc, r);
  }
  void progress(kqzcc::ClientConnector* cc, xint running, xint done, xint warning, xint failed) override {
    Listener::progress(cc, running, done, warning, failed);
    // The guard or the listing below may bring a further progress notice on this thread, and the
    // flag ends that recursion after one level. It is thread_local, so a notice on another thread
    // still makes its own listing. The base class has counted the call already.
    static thread_local bool inside = false;
    if (inside) return;
    inside = true;
    {
      kqzccOperationGuard guard(m_core);
      m_core->currentActionsInfo();
    }
    // Cleared after the inner block, so the guard's destructor still runs with the flag set.
    inside = false;
  }

 private:
  kqzccConnectorCore* m_core;
};

TEST(KqzccThread, ClientsBesideTheWorker) {
  ClockMover mover;
  CoreFixture f(true);
  xptr<CallingListener> listener(new CallingListener(f.core));
  f.core->setActionListener(listener.get());
  constexpr int kClients = 8, kRounds = 12;
  // Sized before any thread starts, and each client appends to its own element alone, so the lists
  // need no lock. The main thread reads them after the joins.
  std::vector<std::vector<xptr<Action>>> launched(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // The index c is captured by value because the loop changes it while the thread runs; the rest
    // is shared by reference.
    clients.emplace_back([&, c] {
      for (int i = 0; i < kRounds; ++i) {
        xptr<Action> a(new Action(f.core));
        {
          kqzccOperationGuard guard(f.core);
          f.core->addConflict("KQZL_FILE_ERASE", xstring("doc.prt"), kqzcc::kqzccConflictSeverityWarning);
          f.core->launchAction(a.get(), true, nullptr);
        }
        launched[c].push_back(a);
        // At i = 3, 7 and 11 the client takes finished reports until none is left. They are
        // dropped here, but launched still holds the client's own actions for the wait and the
        // checks below.
        if (i % 4 == 3) {
          kqzccStateLock lock(f.core);
          while (f.core->takeFinishedAction(-1)) {
          }
        }
      }
      for (xptr<Action>& a : launched[c]) a->waitUntilDone();
    });
  }
  for (std::thread& t : clients) t.join();
  int done = 0;
  for (auto& list : launched)
    for (xptr<Action>& a : list) {
      // The conditional covers the whole &&, so an action adds 1 only if it is done and OK. The
      // next check wants exactly one server call for a done action, so none may run twice.
      done += a->IsDone() && a->IsOK() ? 1 : 0;
      EXPECT_EQ(a->calls.load(), a->IsDone() ? 1 : 0);
    }
  // 8 clients with 12 rounds make 96 actions, and the listener must have heard of each start and
  // each finish once.
  EXPECT_EQ(done, kClients * kRounds);
  EXPECT_EQ(listener->started.load(), kClients * kRounds);
  EXPECT_EQ(listener->finished.load(), kClients * kRounds);
  EXPECT_FALSE(f.core->isBusy());
  EXPECT_GT(listener->progressCalls.load(), 0);
  EXPECT_TRUE(f.core->terminate());
}

// The worker's current action holds on in a stepped-out server call until
// the host is asked whether to stop waiting; the queued ones never start.
class HoldingAction : public Action {
 public:
  // The flag belongs to the test and has to outlive the action, which polls it from the worker.
  HoldingAction(kqzccConnectorCore* core, std::atomic<bool>* release) : Action(core), m_release(release) {}
  xptr<jzvc::Result> callTheServer(jzvc::JZV* server, jzvc::WS* ws) override {
    entered.store(true);
    {
      // The step-out lasts for the inner block alone, so the base class's call below runs stepped
      // in again.
      kqzccStepOut out(core());
      while (!m_release->load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Action::callTheServer(server, ws);
  }
  std::atomic<bool> entered{false};

 private:
  std::atomic<bool>* m_release;
};

class ReleasingCritical : public kqzcctest::Critical {
 public:
  explicit ReleasingCritical(std::atomic<bool>* release) : m_release(release) {}
  xstring askStopWaiting() override {
    // Set before the answer goes back, so the held call can end whichever answer is given; after
    // "WAIT" the core depends on that.
    m_release->store(true);
    return Critical::askStopWaiting();
  }

 private:
  std::atomic<bool>* m_release;
};

TEST(KqzccThread, TerminateWithActionsQueued) {
  const char* answers[] = {"EXIT", "WAIT"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    ClockMover mover;
    // Declared before the fixture and the objects that hold its address, and so destroyed after
    // them.
    std::atomic<bool> release{false};
    CoreFixture f(true);
    xptr<ReleasingCritical> critical(new ReleasingCritical(&release));
    critical->stopAnswer = answer;
    f.core->setCriticalEventListener(critical.get());
    xptr<HoldingAction> first(new HoldingAction(f.core, &release));
    std::vector<xptr<Action>> queued;
    {
      // One guard spans the five launches and the two checks after them, so the checks see the
      // queue before the worker has started on it.
      kqzccOperationGuard guard(f.core);
      f.core->launchAction(first.get(), true, nullptr);
      for (int i = 0; i < 4; ++i) {
        queued.emplace_back(new Action(f.core));
        f.core->launchAction(queued.back().get(), true, nullptr);
      }
      // Queued, not started: no starting time, not counted as running.
      EXPECT_TRUE(queued.back()->StartingTime().isNull());
      EXPECT_FALSE(f.core->isBusy());
    }
    while (!first->entered.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Called only once the first action is inside its server call, so the host has to be asked,
    // exactly once.
    EXPECT_TRUE(f.core->terminate());
    EXPECT_EQ(critical->stopAsked.load(), 1);
    EXPECT_TRUE(first->IsDone());
    for (xptr<Action>& a : queued) {
      // These actions never finish, so waiting for one of them here would not end.
      EXPECT_FALSE(a->IsDone());
      EXPECT_EQ(a->calls.load(), 0);
    }
    // The first call has done the work; a repeated one answers false.
    EXPECT_FALSE(f.core->terminate());
  }
}

}  // namespace
