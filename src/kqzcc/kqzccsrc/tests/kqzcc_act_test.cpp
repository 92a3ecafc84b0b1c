/*
 * Runs action reports through a connector core and checks what they hold before, during and after
 * a launch. Cases create a test Action on the core of a CoreFixture and launch it under an
 * operation guard, mostly through the launch helper. The action's fields script the conflict or
 * exception its server step raises, and its call counter shows how often that step ran. Conflicts
 * that no action took are looked up through lastExceptionReport, so the guard has to be closed
 * first.
 */
#include "kqzcc/kqzccsrc/kqzcc_act.h"

#include <gtest/gtest.h>

#include "kqzcc/kqzccsrc/kqzcc_conflict.h"
#include "kqzcc/kqzccsrc/tests/kqzcc_test_core.h"

namespace {

using kqzcctest::Action;
using kqzcctest::CoreFixture;
using kqzcctest::describe;
using kqzcctest::text;
using Strings = std::vector<std::string>;

// The requested sequence is the one AppliedDocs later gives back; null means that the case names
// no documents.
xptr<Action> newAction(kqzccConnectorCore* core, stringseq* requested = nullptr) {
  return xptr<Action>(new Action(core, requested));
}

// The result is that of launchAction and says nothing about success: an action stopped by a failed
// entry check still gives true here, with IsOK false.
bool launch(kqzccConnectorCore* core, kqzccActionReport_i* action, bool parallel = false,
            kqzcc::ResolutionTable* table = nullptr) {
  // The guard closes on return, so conflicts left without an action are already in their own
  // report when the caller goes on.
  kqzccOperationGuard guard(core);
  return core->launchAction(action, parallel, table);
}

TEST(KqzccAction, FreshReport) {
  CoreFixture f;
  xptr<stringseq> requested(stringseq::create());
  requested->append(xstring("a.prt"));
  xptr<Action> a = newAction(f.core, requested.get());
  EXPECT_FALSE(a->IsDone());
  EXPECT_FALSE(a->IsOK());
  EXPECT_FALSE(a->RetryIsPossible());
  EXPECT_FALSE(a->Conflicts());
  EXPECT_FALSE(a->Modifications());
  // Compared by address: the report hands out the caller's sequence, not a copy.
  EXPECT_EQ(a->AppliedDocs().get(), requested.get());
  EXPECT_TRUE(a->StartingTime().isNull());
  EXPECT_EQ(a->Resolutions()->Size(), 0);
  // Identifiers rise by one per report made, so nothing else may create a report between these
  // two.
  EXPECT_EQ(newAction(f.core)->ActionID(), a->ActionID() + 1);
  EXPECT_EQ(text(a->ActionName()), "TestAction");
  EXPECT_EQ(static_cast<kqzcc::ActionReport*>(a.get())->_type(), kqzcc::ActionReport::_rtti());
}

TEST(KqzccAction, RunsToAFinishedReport) {
  CoreFixture f;
  xptr<kqzcctest::Listener> listener(new kqzcctest::Listener);
  f.core->setActionListener(listener.get());
  xptr<Action> a = newAction(f.core);
  // The server step raises this code as a warning for doc.prt, which gives the second row expected
  // below.
  a->conflictCode = "KQZL_DOC_IS_NEW";
  {
    // Opened by hand instead of through launch, because the early conflict must be raised in the
    // same operation as the launch.
    kqzccOperationGuard guard(f.core);
    // Raised before the action attaches: they move to it.
    f.core->addConflict("KQZL_DOC_MODLOC", xstring("b.prt"), kqzcc::kqzccConflictSeverityError);
    EXPECT_TRUE(f.core->launchAction(a.get(), false, nullptr));
  }
  EXPECT_EQ(a->calls.load(), 1);
  EXPECT_TRUE(a->sawProxy);
  EXPECT_TRUE(a->IsDone());
  // The error that moved in from the guard fails the report; the warning of the server step alone
  // would not.
  EXPECT_FALSE(a->IsOK());
  EXPECT_FALSE(a->StartingTime().isNull());
  EXPECT_FALSE(a->FinishingTime().isNull());
  EXPECT_EQ(describe(a->Conflicts().get()),
            (Strings{"KQZL_DOC_MODLOC:3:Document is modified locally (upload required):b.prt",
                     "KQZL_DOC_IS_NEW:2:Document is new:doc.prt"}));
  // The early conflict now belongs to the action, so closing the guard left no "ExceptionHandler"
  // report.
  EXPECT_FALSE(f.lastExceptionReport());
  EXPECT_EQ(listener->started.load(), 1);
  EXPECT_EQ(listener->finished.load(), 1);
  EXPECT_EQ(listener->lastCounts(), (kqzcctest::Listener::Counts{0, 1, 0, 1}));
  // Launching a finished report does not evaluate it again.
  EXPECT_TRUE(launch(f.core, a.get()));
  EXPECT_EQ(a->calls.load(), 1);
}

TEST(KqzccAction, FailedCheckMakesNoServerCall) {
  // The second argument leaves the core without a server.
  CoreFixture f(false, false);
  xptr<Action> a = newAction(f.core);
  EXPECT_TRUE(launch(f.core, a.get()));
  // The entry check stops the action before its server step, yet the report is finished and
  // carries the reason.
  EXPECT_EQ(a->calls.load(), 0);
  EXPECT_TRUE(a->IsDone());
  EXPECT_FALSE(a->IsOK());
  EXPECT_EQ(describe(a->Conflicts().get()),
            (Strings{"KQZCC_NO_SERVER:3:Internal error: server is not assigned:"}));
}

TEST(KqzccAction, ListenerDecidesWhatIsKept) {
  const struct {
    const char* name;
    bool listener;
    bool keep;
    int kept;
  } cases[] = {{"no listener", false, false, 0}, {"listener says no", true, false, 0},
               {"listener keeps", true, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    xptr<kqzcctest::Listener> listener(new kqzcctest::Listener);
    listener->keep = c.keep;
    if (c.listener) f.core->setActionListener(listener.get());
    xptr<Action> a = newAction(f.core);
    launch(f.core, a.get());
    EXPECT_EQ(f.core->currentActionsInfo()->getarraysize(), c.kept);
  }
}

TEST(KqzccAction, KeptReports) {
  CoreFixture f;
  // The third report is not launched at all, so it stands for an unfinished one.
  xptr<Action> a = newAction(f.core), b = newAction(f.core), running = newAction(f.core);
  launch(f.core, a.get());
  launch(f.core, b.get());
  // The case holds the state lock itself from here to its end, across recording, listing and
  // taking.
  kqzccStateLock lock(f.core);
  f.core->recordAction(a.get());
  f.core->recordAction(running.get());
  f.core->recordAction(b.get());
  f.core->recordAction(a.get());  // same identifier: replaced in place
  xptr<kqzcc::SeqActionReport> info = f.core->currentActionsInfo();
  ASSERT_EQ(info->getarraysize(), 3);
  // A finished report is handed out itself. The repeated recording of it kept its first place, so
  // four calls give three entries.
  EXPECT_EQ(info->get(0).get(), static_cast<kqzcc::ActionReport*>(a.get()));
  // A running report is handed out as a snapshot, which never runs.
  xptr<kqzcc::ActionReport> snapshot = info->get(1);
  EXPECT_NE(snapshot.get(), static_cast<kqzcc::ActionReport*>(running.get()));
  EXPECT_EQ(snapshot->ActionID(), running->ActionID());
  EXPECT_FALSE(snapshot->IsDone());
  EXPECT_FALSE(snapshot->Conflicts());
  {
    // Shows that a snapshot refuses both calls quietly, without a fatal report.
    kqzcctest::FatalCatcher fatal;
    EXPECT_FALSE(snapshot->retry(false, nullptr));
    EXPECT_FALSE(snapshot->doTheAction());
    EXPECT_EQ(fatal.reports().size(), 0u);
  }
  // An unfinished report is not given out, even by its own identifier.
  EXPECT_FALSE(f.core->takeFinishedAction(running->ActionID()));
  // With -1 the identifier is left open, and the earlier of the two finished reports comes out.
  EXPECT_EQ(f.core->takeFinishedAction(-1).get(), static_cast<kqzcc::ActionReport*>(a.get()));
  EXPECT_EQ(f.core->takeFinishedAction(b->ActionID()).get(), static_cast<kqzcc::ActionReport*>(b.get()));
  // The unfinished report is still in the list, but -1 passes over it.
  EXPECT_FALSE(f.core->takeFinishedAction(-1));
}

TEST(KqzccAction, RetryOnlyAfterFinishing) {
  CoreFixture f;
  xptr<kqzcctest::Listener> listener(new kqzcctest::Listener);
  f.core->setActionListener(listener.get());
  xptr<Action> a = newAction(f.core);
  a->conflictCode = "KQZL_FILE_MOVE";
  EXPECT_FALSE(a->retry(false, nullptr));  // not run yet
  launch(f.core, a.get());
  const xint id = a->ActionID();
  ASSERT_EQ(a->Conflicts()->getarraysize(), 1);
  // The second run raises nothing, so the conflict of the first must be gone from the report
  // afterwards.
  a->conflictCode = nullptr;

  // The table handed to retry is taken over.
  xptr<kqzcc::ResolutionTable> table = kqzcc_new_resolution_table();
  // The argument order differs between the two calls: choose takes the code before the object,
  // optionFor the object before the code.
  table->choose(xstring("KQZL_FILE_MOVE"), xstring("doc.prt"), xstring("SKIP"));
  EXPECT_TRUE(a->retry(false, table.get()));
  EXPECT_EQ(a->calls.load(), 2);
  EXPECT_EQ(a->ActionID(), id);
  EXPECT_TRUE(a->IsOK());
  EXPECT_EQ(a->Conflicts()->getarraysize(), 0);
  EXPECT_EQ(text(a->Resolutions()->optionFor(xstring("doc.prt"), xstring("KQZL_FILE_MOVE"))), "SKIP");
  xptr<kqzcc::SeqActionReport> info = f.core->currentActionsInfo();
  // The retried report keeps its identifier, so it replaces its earlier entry instead of adding a
  // second.
  ASSERT_EQ(info->getarraysize(), 1);
  EXPECT_EQ(info->get(0)->ActionID(), id);

  // The "ExceptionHandler" report is never retried.
  {
    kqzccOperationGuard guard(f.core);
    f.core->addConflict("KQZL_FILE_ERASE", xstring(), kqzcc::kqzccConflictSeverityWarning);
  }
  xptr<kqzcc::ActionReport> handler = f.lastExceptionReport();
  ASSERT_TRUE(handler);
  EXPECT_TRUE(handler->IsOK());  // a warning does not fail it
  kqzcctest::FatalCatcher fatal;
  EXPECT_FALSE(handler->retry(false, nullptr));
  EXPECT_FALSE(handler->doTheAction());
  EXPECT_EQ(fatal.reports().size(), 0u);
  EXPECT_EQ(listener->lastCounts(), (kqzcctest::Listener::Counts{0, 2, 1, 0}));
}

// In the first row one throw and one retry make two calls; the second call succeeds, but the
// recorded error keeps IsOK false. In the second row the host grants no retry, so one call is made
// and the second scripted throw is not reached.
TEST(KqzccAction, MiddlewareExceptionsAreAskedAbout) {
  const struct {
    const char* name;
    int throws;
    // True throws a server exception, which keeps its own code and message; false throws a native
    // one, reported as KQZCC_MIDDLEWARE with its text as the object.
    bool serverError;
    int retryTimes;
    int calls;
    bool ok;
    Strings conflicts;
  } cases[] = {
      {"retried once", 1, true, 1, 2, false, {"JZV_DENIED:3:Access denied:"}},
      {"given up", 2, false, 0, 1, false,
       {"KQZCC_MIDDLEWARE:3:Middleware exception:Middleware problems: ciplib::XNativeException: "
        "socket closed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    xptr<kqzcctest::Critical> critical(new kqzcctest::Critical);
    critical->retryTimes = c.retryTimes;
    f.core->setCriticalEventListener(critical.get());
    xptr<Action> a = newAction(f.core);
    a->throwTimes = c.throws;
    a->throwServerError = c.serverError;
    launch(f.core, a.get());
    EXPECT_EQ(a->calls.load(), c.calls);
    EXPECT_TRUE(a->IsDone());
    EXPECT_EQ(a->IsOK(), c.ok);
    EXPECT_EQ(describe(a->Conflicts().get()), c.conflicts);
  }
}

TEST(KqzccAction, TerminatedCoreLaunchesNothing) {
  CoreFixture f;
  f.core->terminate();
  xptr<Action> a = newAction(f.core);
  kqzccOperationGuard guard(f.core);
  // False here, unlike after a failed entry check: the action is not started or finished.
  EXPECT_FALSE(f.core->launchAction(a.get(), false, nullptr));
  EXPECT_FALSE(a->IsDone());
  EXPECT_TRUE(a->StartingTime().isNull());
  // Read while the guard is open, since the conflict stayed with the operation and did not move to
  // the action.
  EXPECT_EQ(describe(guard.collected()),
            (Strings{"KQZCC_NOT_ACTIVE:3:Operation failed because client connector is terminating:"}));
}

TEST(KqzccAction, WaitUntilDoneWithoutWorker) {
  CoreFixture f;
  xptr<Action> a = newAction(f.core);
  a->waitUntilDone();  // nothing can run it: fails at once
  EXPECT_FALSE(a->IsDone());
  xptr<kqzcc::ActionReport> report = f.lastExceptionReport();
  ASSERT_TRUE(report);
  EXPECT_EQ(text(report->Conflicts()->get(0)->Code()), "KQZCC_DEADLOCK");
  launch(f.core, a.get());
  // Takes the deadlock report out of the core, or the last check would find it again.
  f.core->takeFinishedAction(-1);
  a->waitUntilDone();  // done: returns without a conflict
  EXPECT_FALSE(f.lastExceptionReport());
}

// The base action without a server call of its own is a programming error.
TEST(KqzccAction, BaseServerCallIsReported) {
  // Leaves the server step to the base class.
  class Bare : public kqzccActionReport_i {
   public:
    explicit Bare(kqzccConnectorCore* core) : kqzccActionReport_i("Bare", core, nullptr, nullptr, -1) {}
  };
  CoreFixture f;
  kqzcctest::FatalCatcher fatal;
  xptr<Bare> a(new Bare(f.core));
  launch(f.core, a.get());
  // The mistake gives one fatal report, and the action still finishes, so a waiter would not hang
  // on it.
  EXPECT_EQ(fatal.reports().size(), 1u);
  EXPECT_TRUE(a->IsDone());
}

}  // namespace
