/*
 * Drives a connector core through its operations and checks the conflicts, states and waits that
 * follow. The current operation guard collects conflicts, and when it closes, those that no action
 * took end in a finished report; cases therefore open the guard in an inner block and ask
 * lastExceptionReport after it. Owner, listeners, translator and cache are replaced by test
 * classes whose fields set their answers and count their calls. Further cases follow the core from
 * its entry checks to terminate, bound its waiting time on a manual clock, and check the
 * connector's view of a server conflict.
 */
#include "kqzcc/kqzccsrc/kqzcc_core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "basictk/baselib/ziz_clock.h"
#include "kqzcc/kqzccsrc/kqzcc_conflict.h"
#include "kqzcc/kqzccsrc/tests/kqzcc_test_core.h"

namespace {

using kqzcctest::CoreFixture;
using kqzcctest::describe;
using kqzcctest::text;
using Strings = std::vector<std::string>;
// In the texts made by describe these three severities appear as 2, 3 and 4.
constexpr xint kWarning = kqzcc::kqzccConflictSeverityWarning;
// The lowest severity that makes addConflict return true and the operation fail.
constexpr xint kError = kqzcc::kqzccConflictSeverityError;
// Raised through addConflict, this also turns the core bad; arriving in a server conflict, it does
// not.
constexpr xint kFatal = kqzcc::kqzccConflictSeverityFatal;

TEST(KqzccCore, ConflictsOfOneOperationShareRecords) {
  CoreFixture f;
  {
    // The inner block ends the operation, which is what produces the report checked below.
    kqzccOperationGuard guard(f.core);
    // addConflict answers whether the conflict is severe, not whether it was stored; a warning is
    // stored and gives false.
    EXPECT_FALSE(f.core->addConflict("KQZL_DOC_IS_NEW", xstring("a.prt"), kWarning));
    f.core->addConflict("KQZL_DOC_IS_NEW", xstring("b.prt"), kWarning);
    f.core->addConflict("KQZL_DOC_IS_NEW", xstring("a.prt"), kWarning);  // held once
    f.core->addConflict("KQZL_DOC_IS_NEW", xstring(), kWarning);         // no object
    // The same code with another severity gets a record of its own.
    EXPECT_TRUE(f.core->addConflict("KQZL_DOC_IS_NEW", xstring("c.prt"), kError));
    // Here the severity comes before the objects, and both objects go into one record.
    f.core->reportConflict("KQZL_EXIT", kError, xstring("x"), xstring("y"));
    EXPECT_TRUE(guard.failed());
  }
  // Conflicts of no action end in a finished "ExceptionHandler" report.
  xptr<kqzcc::ActionReport> report = f.lastExceptionReport();
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->IsDone());
  EXPECT_FALSE(report->IsOK());
  EXPECT_FALSE(report->RetryIsPossible());
  // This report was not launched as an action; its start and finish carry the same time.
  EXPECT_EQ(text(report->StartingTime()), text(report->FinishingTime()));
  EXPECT_TRUE(text(report->StartingTime()).ends_with("000"));
  // Five calls with one code give two records, one per severity. The repeated a.prt and the null
  // object add nothing to the names.
  EXPECT_EQ(describe(report->Conflicts().get()),
            (Strings{"KQZL_DOC_IS_NEW:2:Document is new:a.prt,b.prt",
                     "KQZL_DOC_IS_NEW:3:Document is new:c.prt",
                     "KQZL_EXIT:3:Exiting after serious errors:x,y"}));
  EXPECT_EQ(f.core->currentGuard(), nullptr);
}

TEST(KqzccCore, MessagesComeFromTranslatorThenTables) {
  CoreFixture f;
  kqzcctest::FatalCatcher fatal;
  EXPECT_EQ(text(f.core->lookupConflictMessage("KQZCC_NOWS")), "Internal error: workspace is not assigned");
  EXPECT_EQ(text(f.core->lookupConflictMessage("KQZL_EXIT")), "Exiting after serious errors");
  // A loader code and a lower-case spelling both give null, unlike the unknown KQZCC_ code below,
  // which comes back as its own text.
  EXPECT_EQ(text(f.core->lookupConflictMessage("JZVCLD_DOWN_FAILED")), "<null>");
  EXPECT_EQ(text(f.core->lookupConflictMessage("kqzcc_bad")), "<null>");
  // A code missing from the tables is its own message, and no fatal report.
  EXPECT_EQ(text(f.core->lookupConflictMessage("KQZCC_FROM_A_PEER")), "KQZCC_FROM_A_PEER");
  EXPECT_EQ(fatal.reports().size(), 0u);

  xptr<kqzcctest::Translator> translator(new kqzcctest::Translator);
  // Set after the lookups above, because a translator is asked before the tables and would hide
  // their messages.
  f.core->setTranslator(translator.get());
  EXPECT_EQ(text(f.core->lookupConflictMessage("KQZCC_NOWS")), "translated");
  // A null translation lets the table's message through.
  EXPECT_EQ(text(f.core->lookupConflictMessage("KQZCC_BAD")),
            "Internal error: client connector is in an unstable state");
}

TEST(KqzccCore, NoTranslatorSwitchKeepsNone) {
  // In this style the child process starts the test program anew and does not continue from a fork
  // of a process that may hold threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so the variable it sets does not reach the other tests.
  // The exit status carries the result: 0 means that the core still has no translator after
  // setTranslator.
  EXPECT_EXIT(
      {
        setenv("YKV_NO_TRANSLATOR", "", 1);
        CoreFixture f;
        xptr<kqzcctest::Translator> translator(new kqzcctest::Translator);
        f.core->setTranslator(translator.get());
        std::exit(f.core->translator() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(KqzccCore, FatalConflictTurnsTheConnectorBadOnce) {
  CoreFixture f;
  xptr<kqzcctest::Critical> critical(new kqzcctest::Critical);
  f.core->setCriticalEventListener(critical.get());
  {
    kqzccOperationGuard guard(f.core);
    // The first fatal conflict turns the core bad, calls the listener and adds KQZCC_BAD, which is
    // why that record stands between the two fatal ones below.
    f.core->addConflict("KQZL_INIT", xstring(), kFatal);
    // The core is bad by now, so this one is recorded without a second call to the listener or a
    // second KQZCC_BAD.
    f.core->addConflict("KQZL_DUPL_NAMES", xstring(), kFatal);
  }
  EXPECT_FALSE(f.core->isGood());
  EXPECT_EQ(critical->turnedBad, 1);
  EXPECT_TRUE(critical->sawConnector);
  xptr<kqzcc::ActionReport> report = f.lastExceptionReport();
  ASSERT_TRUE(report);
  EXPECT_EQ(describe(report->Conflicts().get()),
            (Strings{"KQZL_INIT:4:Fatal error: failed to initialize disk cache:",
                     "KQZCC_BAD:3:Internal error: client connector is in an unstable state:",
                     "KQZL_DUPL_NAMES:4:Fatal error: unresolved name/ID collision:"}));
  // Bad: the entry checks fail at once.
  {
    kqzccOperationGuard guard(f.core);
    EXPECT_FALSE(f.core->checkState(false));
  }
  // A bad core can be made good again by an explicit call.
  f.core->setGood(true);
  EXPECT_TRUE(f.core->isGood());
}

TEST(KqzccCore, EntryChecks) {
  // Each failing row breaks one condition, so the single conflict expected names its cause. A
  // missing connection is an error just where the caller needs one.
  const struct {
    const char* name;
    bool withServer;
    const char* workspace;
    bool connected;
    bool identity;
    bool needConnection;
    bool ok;
    const char* conflict;  // null: none
    // How often the owner is asked to check the workspace, which happens when the core is
    // connected but has no identity yet.
    int workspaceChecks;
  } cases[] = {
      {"good", true, "WS1", true, true, true, true, nullptr, 0},
      {"no server", false, "WS1", true, true, false, false, "KQZCC_NO_SERVER", 0},
      {"no workspace", true, nullptr, true, true, false, false, "KQZCC_NOWS", 0},
      {"not connected, connection needed", true, "WS1", false, true, true, false, "KQZCC_NO_CONNECTION", 0},
      {"not connected, not needed", true, "WS1", false, true, false, true, nullptr, 0},
      {"connected without identity", true, "WS1", true, false, false, true, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f(false, c.withServer, c.workspace);
    f.owner.connected = c.connected;
    f.owner.hasIdentity = c.identity;
    {
      kqzccOperationGuard guard(f.core);
      EXPECT_EQ(f.core->checkState(c.needConnection), c.ok);
    }
    EXPECT_EQ(f.owner.workspaceChecks, c.workspaceChecks);
    xptr<kqzcc::ActionReport> report = f.lastExceptionReport();
    // A passed check leaves no report at all, not an empty one.
    if (c.conflict == nullptr) {
      EXPECT_FALSE(report);
    } else {
      ASSERT_TRUE(report);
      xptr<kqzcc::SeqConflict> list = report->Conflicts();
      ASSERT_EQ(list->getarraysize(), 1);
      EXPECT_EQ(text(list->get(0)->Code()), c.conflict);
      EXPECT_EQ(list->get(0)->Severity(), kError);
    }
  }
  CoreFixture f;
  // The default fixture has a server, so this check passes without further setup.
  EXPECT_TRUE(f.core->checkGoodAndServer());
  EXPECT_FALSE(f.core->assignWorkspace(xstring("WS2")));  // already assigned
  CoreFixture none(false, true, nullptr);
  // A null name is refused and does not use up the one assignment, so the next call still
  // succeeds.
  EXPECT_FALSE(none.core->assignWorkspace(xstring()));
  EXPECT_TRUE(none.core->assignWorkspace(xstring("WS2")));
  // The first name stays: WS3 is refused and WS2 is what the core reports afterwards.
  EXPECT_FALSE(none.core->assignWorkspace(xstring("WS3")));
  EXPECT_EQ(text(none.core->workspaceName()), "WS2");
}

TEST(KqzccCore, SeverityRule) {
  const struct {
    xint severity;
    bool severe;
  } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}};
  // Three answers have to agree for a severity: isSevere, the result of addConflict and the state
  // of the guard. The border lies between 2 and 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.severity);
    EXPECT_EQ(kqzcc::isSevere(c.severity), c.severe);
    // A new core per row, since severity 4 turns its core bad.
    CoreFixture f;
    kqzccOperationGuard guard(f.core);
    EXPECT_EQ(f.core->addConflict("KQZL_FILE_MOVE", xstring(), c.severity), c.severe);
    EXPECT_EQ(guard.failed(), c.severe);
  }
}

// A listener calling back in opens a guard inside the current one: once it
// closes, the outer operation is current again and keeps its conflicts.
TEST(KqzccCore, NestedGuardsGiveBackTheOuterOne) {
  CoreFixture f;
  {
    kqzccOperationGuard outer(f.core);
    {
      kqzccOperationGuard inner(f.core);
      EXPECT_EQ(f.core->currentGuard(), &inner);
      // Goes to the innermost open guard and ends in that guard's own report when it closes.
      f.core->addConflict("KQZL_FILE_ERASE", xstring("inner"), kWarning);
    }
    EXPECT_EQ(f.core->currentGuard(), &outer);
    f.core->addConflict("KQZL_FILE_MOVE", xstring("outer"), kWarning);
    EXPECT_EQ(describe(outer.collected()),
              (Strings{"KQZL_FILE_MOVE:2:Warning: file move operation failed in disk cache:outer"}));
  }
  EXPECT_EQ(f.core->currentGuard(), nullptr);
  // One report per guard, because each closed with a conflict of its own.
  EXPECT_EQ(f.core->currentActionsInfo()->getarraysize(), 2);
}

// The cache is initialised by the first entry check and asked to keep its
// index whenever an operation closes.
TEST(KqzccCore, CacheInitialisationAndKeeping) {
  // Records how the core uses its cache. The initOk field chooses whether initialisation succeeds,
  // and the counters show how often the core called.
  class Cache : public kqzccCoreCache {
   public:
    bool isInitialised() override { return initialised; }
    // On failure it raises its conflict through the core and stays uninitialised, so a later entry
    // check tries again.
    bool init(kqzccConnectorCore* core, const xstring& ws, const xstring& server, bool reset) override {
      ++inits;
      // Joins the arguments into one text, so that a single comparison covers the workspace, the
      // server and the reset flag.
      seen = text(ws) + "|" + text(server) + "|" + (reset ? "reset" : "keep");
      if (!initOk) core->addConflict("KQZL_INIT", xstring(), kqzcc::kqzccConflictSeverityError);
      initialised = initOk;
      return initOk;
    }
    xstring rootPathText() override { return xstring("/tmp/cache/WS1"); }
    void keepIfChanged() override { ++keeps; }
    void markChanged() override {}
    bool initialised = false;
    bool initOk = true;
    int inits = 0;
    int keeps = 0;
    std::string seen;
  };
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Cache cache;
    cache.initOk = ok;
    kqzcctest::Owner owner;
    xptr<kqzcctest::NullProxy> proxy(new kqzcctest::NullProxy);
    // Built directly, so that the core uses the cache of this case. It is declared last and so
    // destroyed first, while the cache, the proxy and the owner it was given still exist.
    kqzccConnectorCore core(&cache, proxy.get(), &owner, "http://server", "WS1", true, false, false);
    {
      kqzccOperationGuard guard(&core);
      EXPECT_EQ(core.checkState(false), ok);
      // The second check of the same operation shows whether the first one is remembered.
      EXPECT_EQ(core.checkState(false), ok);
    }
    // After a success the second check finds the cache initialised and makes no new call; after a
    // failure it tries once more, which gives two.
    EXPECT_EQ(cache.inits, ok ? 1 : 2);
    EXPECT_EQ(cache.seen, "WS1|http://server|reset");
    // The loader's directory is the cache root with "/LD" appended, and it is handed to the owner
    // just after a successful initialisation.
    EXPECT_EQ(owner.loaderDir, ok ? "/tmp/cache/WS1/LD" : "");
    // The closing guard makes at least one call; the exact number is left open.
    EXPECT_GE(cache.keeps, 1);
  }
}

TEST(KqzccCore, TerminateEndsTheCore) {
  CoreFixture f;
  f.core->publishIdentity();
  EXPECT_EQ(f.owner.published, 1);
  EXPECT_FALSE(f.owner.publishedFlags);
  EXPECT_TRUE(f.core->terminate());
  // The first call does the work and gives true, a repeated one gives false.
  EXPECT_FALSE(f.core->terminate());
  EXPECT_EQ(f.core->connector(), nullptr);
  // A terminated core no longer reaches its owner, so the count stays at 1.
  f.core->publishIdentity();
  EXPECT_EQ(f.owner.published, 1);
  kqzccOperationGuard guard(f.core);
  EXPECT_FALSE(f.core->checkState(false));  // terminated: no conflict
  // Without a conflict the guard gives null, not an empty sequence.
  EXPECT_EQ(guard.collected(), nullptr);
}

// Each critical answer of the host, as far as the core acts on it.
TEST(KqzccCore, CriticalEventAnswers) {
  CoreFixture f;
  xptr<kqzcctest::Critical> critical(new kqzcctest::Critical);
  f.core->setCriticalEventListener(critical.get());
  {
    kqzccOperationGuard guard(f.core);
    xptr<jzvc::XJZVC_i> serverError(new jzvc::XJZVC_i());
    serverError->Code("JZV_LOCKED");
    serverError->LocalizedMsg("Document is locked");
    // One "RETRY" answer, used up by the server error below; after it the listener gives the text
    // in its answer field.
    critical->retryTimes = 1;
    // True tells the caller to try again.
    EXPECT_TRUE(f.core->raiseCriticalConflict(static_cast<jzvc::XJZVC*>(serverError.get())));
    EXPECT_EQ(critical->lastMessage, "Document is locked");
    critical->answer = "IGNORE";  // anything but "RETRY" gives up
    xptr<ciplib::XNativeException> native = ciplib::XNativeException::create("socket closed");
    EXPECT_FALSE(f.core->raiseCriticalConflict(native.get()));
    // The listener hears the general message of the code; the native exception's own text goes
    // into the record as its object.
    EXPECT_EQ(critical->lastMessage, "Middleware exception");
    critical->answer = "EXIT";
    // The answer comes back as plain text, and the core does not act on "EXIT" here.
    EXPECT_EQ(text(f.core->askCriticalListener()), "EXIT");
    xptr<stringdict> renamed(stringdict::create());
    f.core->notifyCritical(renamed.get());
    // Of the two notifications just one is counted by the listener.
    f.core->notifyCritical(nullptr);
  }
  EXPECT_EQ(critical->renamed, 1);
  xptr<kqzcc::ActionReport> report = f.lastExceptionReport();
  ASSERT_TRUE(report);
  // Both errors stay on record, also the one that was answered with a retry.
  EXPECT_EQ(describe(report->Conflicts().get()),
            (Strings{"JZV_LOCKED:3:Document is locked:",
                     "KQZCC_MIDDLEWARE:3:Middleware exception:Middleware problems: "
                     "ciplib::XNativeException: socket closed"}));

  // Without a listener nothing is retried and the cache hears nothing.
  CoreFixture bare;
  kqzccOperationGuard guard(bare.core);
  xptr<ciplib::XNativeException> native = ciplib::XNativeException::create("x");
  EXPECT_FALSE(bare.core->raiseCriticalConflict(native.get()));
  EXPECT_TRUE(bare.core->askCriticalListener().isNull());
}

// Server conflicts keep their own message; a fatal one leaves the core good.
TEST(KqzccCore, ServerConflicts) {
  CoreFixture f;
  {
    kqzccOperationGuard guard(f.core);
    xptr<stringseq> objs(stringseq::create());
    objs->append(xstring("a.prt"));
    objs->append(xstring("b.prt"));
    xptr<jzvc::Conflict> c(new jzvc::Conflict_i(kFatal, xstring("JZV_GONE"), xstring("Gone"), objs,
                                                xptr<jzvc::SeqResolOption>()));
    EXPECT_TRUE(f.core->addServerConflict(c.get()));
    // The same conflict again adds neither a record nor names.
    EXPECT_TRUE(f.core->addServerConflict(c.get()));
  }
  EXPECT_TRUE(f.core->isGood());
  xptr<kqzcc::ActionReport> report = f.lastExceptionReport();
  ASSERT_TRUE(report);
  EXPECT_EQ(describe(report->Conflicts().get()), (Strings{"JZV_GONE:4:Gone:a.prt,b.prt"}));
}

// A loader conflict naming a flood of bogus objects is copied into the
// connector's record once, in order, duplicates dropped, in time linear
// in the names (a search per name made 80,000 of them take minutes).
TEST(KqzccCore, AServerConflictOfManyNamesIsCopiedOnce) {
  constexpr int kNames = 80000;
  CoreFixture f;
  xptr<stringseq> objs(stringseq::create());
  for (int i = 0; i < kNames; ++i) objs->append(xstring(("/UG/doc//z" + std::to_string(i) + "/FILE").c_str()));
  // Every seventh name is appended again, i = 0, 7, up to 79996, which is 11429 duplicates after
  // the 80000 distinct names.
  for (int i = 0; i < kNames; i += 7) objs->append(xstring(("/UG/doc//z" + std::to_string(i) + "/FILE").c_str()));
  xptr<jzvc::Conflict> c(new jzvc::Conflict_i(kFatal, xstring("JZVCLD_WRONG_DATA_DOWN"), xstring("Bogus"), objs,
                                              xptr<jzvc::SeqResolOption>()));
  const int64_t start = zizClockNowUs();
  {
    kqzccOperationGuard guard(f.core);
    EXPECT_TRUE(f.core->addServerConflict(c.get()));
    EXPECT_TRUE(f.core->addServerConflict(c.get()));  // the same names again add nothing
  }
  // The time is printed for the reader, not checked against a limit.
  std::printf("%d bogus names through the connector: %.3f s\n", kNames, (zizClockNowUs() - start) / 1e6);
  xptr<kqzcc::ActionReport> report = f.lastExceptionReport();
  ASSERT_TRUE(report);
  xptr<kqzcc::SeqConflict> conflicts = report->Conflicts();
  ASSERT_TRUE(conflicts);
  ASSERT_EQ(conflicts->getarraysize(), 1);
  xptr<stringseq> names = conflicts->get(0)->AppliedObjects();
  // Exactly the distinct names are left: 91429 were given, and the duplicates and the whole second
  // call added none.
  ASSERT_EQ(names->count(), kNames);
  EXPECT_STREQ(names->get(0).narrowText(), "/UG/doc//z0/FILE");
  // The last distinct name is still in the last place, so the repeats behind it moved nothing.
  EXPECT_STREQ(names->get(kNames - 1).narrowText(), ("/UG/doc//z" + std::to_string(kNames - 1) + "/FILE").c_str());
}

TEST(KqzccCore, WaitParallelFailsAtOnceWithoutParallelEvaluation) {
  // The default fixture has no parallel evaluation, so no other operation could end the wait.
  CoreFixture f;
  {
    kqzccOperationGuard guard(f.core);
    EXPECT_FALSE(f.core->waitParallel());
  }
  xptr<kqzcc::ActionReport> report = f.lastExceptionReport();
  ASSERT_TRUE(report);
  EXPECT_EQ(describe(report->Conflicts().get()),
            (Strings{"KQZCC_DEADLOCK:3:Operation timed out waiting for a parallel operation:"}));
}

// The waits of one operation end after 120 s on the clock; the next
// operation counts anew. A helper moves the test clock while they wait.
TEST(KqzccCore, WaitParallelIsBoundedOnTheClock) {
  // The clock counts in microseconds and starts at one second. It is declared before the fixture,
  // so it outlives the core that reads it.
  zizManualClock clock(1000000);
  CoreFixture f(true);
  // Read by the helper thread while this one sets it, hence atomic.
  std::atomic<bool> stop{false};
  std::thread mover([&] {
    while (!stop.load()) {
      // The limit of 120,000,000 µs is reached after 480 steps of 250,000. With 200 µs of real
      // sleep per step, a round takes about a tenth of a second instead of two minutes.
      clock.advance(250000);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // The second round shows that a new guard starts the count afresh: with the first round's time
  // carried over, it would end without waiting out the full limit.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int64_t start = clock.now();
    int waits = 0;
    {
      kqzccOperationGuard guard(f.core);
      while (f.core->waitParallel()) ++waits;
    }
    // At least, not exactly: the helper may move the clock further before it is read here.
    EXPECT_GE(clock.now() - start, kqzccConnectorCore::kWaitLimitUs);
    EXPECT_GT(waits, 0);
    xptr<kqzcc::ActionReport> report = f.lastExceptionReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(describe(report->Conflicts().get()),
              (Strings{"KQZCC_DEADLOCK:3:Operation timed out waiting for a parallel operation:"}));
    // Takes out this round's report, so that the next round has to produce its own.
    f.core->takeFinishedAction(-1);
  }
  stop.store(true);
  // The helper uses the clock and the flag of this function, so it has to end before they go.
  mover.join();
}

// A severity from 0 to 4 is answered as it stands; one outside that range, such as 7 or -1, is
// answered as 4, the highest.
TEST(KqzccConflict, SeverityAndOptions) {
  const struct {
    xint severity;
    xint answered;
  } severities[] = {{0, 0}, {2, 2}, {4, 4}, {7, 4}, {-1, 4}};
  for (const auto& s : severities) {
    SCOPED_TRACE(s.severity);
    xptr<jzvc::Conflict> record(new jzvc::Conflict_i(s.severity, xstring("C"), xstring("m"),
                                                     xptr<stringseq>(stringseq::create()),
                                                     xptr<jzvc::SeqResolOption>()));
    // A view over the server's record. With no option sequence the conflict is not resolvable and
    // its options are null.
    xptr<kqzccConflict_i> c(new kqzccConflict_i(record.get()));
    EXPECT_EQ(c->Severity(), s.answered);
    EXPECT_FALSE(c->IsResolvable());
    EXPECT_FALSE(c->ResolOptions());
  }
  xptr<jzvc::SeqResolOption> options(jzvc::SeqResolOption::_create());
  xptr<jzvc::Conflict> empty(new jzvc::Conflict_i(3, xstring("C"), xstring("m"),
                                                  xptr<stringseq>(stringseq::create()), options));
  // A sequence without entries counts the same as none.
  EXPECT_FALSE(xptr<kqzccConflict_i>(new kqzccConflict_i(empty.get()))->IsResolvable());
  auto* option = new jzvc::ResolOption_i();
  option->Code("OVERWRITE");
  option->LocalizedMsg("Overwrite it");
  // The option is appended after the record was built, and a view made from that record sees it,
  // so the record shares this sequence and holds no copy.
  options->append(static_cast<jzvc::ResolOption*>(option));
  xptr<kqzccConflict_i> c(new kqzccConflict_i(empty.get()));
  EXPECT_TRUE(c->IsResolvable());
  xptr<kqzcc::SeqResolOption> views = c->ResolOptions();
  ASSERT_EQ(views->getarraysize(), 1);
  EXPECT_EQ(text(views->get(0)->Code()), "OVERWRITE");
  EXPECT_EQ(text(views->get(0)->LocalizedMsg()), "Overwrite it");
  // The first sequence is still held by views, so a different address proves a second object.
  EXPECT_NE(c->ResolOptions().get(), views.get());  // a new sequence each call
}

}  // namespace
