/*
 * Lets client threads and one background worker take turns on a connector, gathers the conflicts
 * raised meanwhile and runs queued actions. A kqzccOperationGuard enters the core, becomes
 * m_currentGuard and receives conflicts until its destructor files them and leaves. kqzccStepOut
 * gives up that hold around listener calls and waits, then takes it back. Entering means taking
 * m_lock first and m_gate second, while a separate state lock covers short reads and writes of the
 * fields. terminate() clears m_active, which wakes the worker so that it can end and be joined.
 */
#include "kqzcc/kqzccsrc/kqzcc_core.h"

#include <chrono>
#include <cstdio>

#include "basictk/baselib/ziz_clock.h"
#include "basictk/baselib/ziz_error.h"
#include "basictk/baselib/ziz_path.h"
#include "basictk/life/zom_life.h"
#include "kqzcc/kqzccsrc/kqzcc_act.h"
#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzcc_path.h"

namespace {

using kqzcc::kqzccConflictSeverityError;
using kqzcc::kqzccConflictSeverityFatal;

// Read once per process: with it set, no translator is ever kept.
bool noTranslatorSwitch() {
  static const bool set = [] {
    zizCSBuf value;
    return zizGetEnv("YKV_NO_TRANSLATOR", value);
  }();
  return set;
}

}  // namespace

// Asked while the worker waits on the gate. The argument is ignored because the answer depends on
// the core's state alone.
bool kqzccGate::predicate(int /*afterWakeUp*/) { return m_core->workerMayRun(); }

// ---- Construction and state ----

kqzccConnectorCore::kqzccConnectorCore(kqzccCoreCache* cache, xobject* server, kqzccCoreOwner* owner,
                                       const char* serverName, const char* workspaceName,
                                       bool resetFlag, bool flexibleSaving, bool threaded)
    : m_cache(cache),
      m_server(server),
      m_owner(owner),
      m_threaded(threaded),
      m_resetFlag(resetFlag),
      m_flexibleSaving(flexibleSaving),
      m_serverName(serverName),
      m_workspaceName(workspaceName),
      m_queue(kqzcc::SeqActionReport::_create()),
      m_actions(kqzcc::SeqActionReport::_create()) {}

// A running worker is joined by terminate() before the queue is emptied, so it cannot be using an
// entry that is cleared here. After an earlier terminate() the second call finds no thread and
// returns quickly.
kqzccConnectorCore::~kqzccConnectorCore() {
  terminate();
  m_queue->clear();
}

bool kqzccConnectorCore::isGood() {
  kqzccStateLock s(this);
  return m_good;
}

bool kqzccConnectorCore::isActive() {
  kqzccStateLock s(this);
  return m_active;
}

// The step from good to bad on an active connector is what gets reported; a repeated
// setGood(false) just stores the value again. Conflict and listener call come after the state lock
// is released.
void kqzccConnectorCore::setGood(bool good) {
  bool turnedBad;
  xptr<kqzcc::CriticalEventListener> listener;
  {
    kqzccStateLock s(this);
    turnedBad = m_good && !good && m_active;
    m_good = good;
    listener = m_criticalListener;
  }
  if (!turnedBad) return;
  // Raised as Error because addConflict answers a Fatal conflict by calling setGood(false), which
  // would lead back here.
  addConflict(kqzcc::KQZCC_BAD, xstring(), kqzccConflictSeverityError);
  if (listener) {
    // Fetched before stepping out, since terminate() may clear m_owner as soon as other threads
    // can enter.
    kqzcc::ClientConnector* cc = connector();
    kqzccStepOut out(this);
    listener->connectorTurnedBad(cc);
  }
}

// The name can be set once: a second call, or a null name, returns false and leaves the stored
// value as it was.
bool kqzccConnectorCore::assignWorkspace(const xstring& name) {
  kqzccStateLock s(this);
  if (!m_workspaceName.isNull() || name.isNull()) return false;
  m_workspaceName = name;
  return true;
}

xstring kqzccConnectorCore::workspaceName() {
  kqzccStateLock s(this);
  return m_workspaceName;
}

// Null once terminate() has cleared m_owner, so listeners called after that receive a null
// connector.
kqzcc::ClientConnector* kqzccConnectorCore::connector() {
  kqzccStateLock s(this);
  return m_owner ? m_owner->connectorInterface() : nullptr;
}

xptr<xobject> kqzccConnectorCore::workspaceObject() {
  kqzccStateLock s(this);
  return m_owner ? m_owner->workspaceObject() : xptr<xobject>();
}

void kqzccConnectorCore::publishIdentity() {
  kqzccCoreOwner* owner;
  {
    kqzccStateLock s(this);
    owner = m_owner;
  }
  if (owner != nullptr) owner->publishIdentity(false, false);
}

// Stops at the first failure, so a bad connector without a server yields one conflict. Call it
// inside a guard, or the conflict goes to stderr instead of a report.
bool kqzccConnectorCore::goodWithServer() {
  if (!isGood()) {
    addConflict(kqzcc::KQZCC_BAD, xstring(), kqzccConflictSeverityError);
    return false;
  }
  if (m_server.isNull()) {
    addConflict(kqzcc::KQZCC_NO_SERVER, xstring(), kqzccConflictSeverityError);
    return false;
  }
  return true;
}

// The checks run from cheap to costly, and each relies on the ones before it. With needConnection
// false and no connection, a ready cache is enough to return true; with a connection present, the
// identity is still checked even though the caller did not ask for one.
bool kqzccConnectorCore::checkState(bool needConnection) {
  if (!goodWithServer()) return false;
  kqzccCoreOwner* owner;
  {
    kqzccStateLock s(this);
    owner = m_owner;
  }
  if (owner == nullptr) return false;  // terminated
  xstring workspace = workspaceName();
  if (workspace.isNull()) {
    addConflict(kqzcc::KQZCC_NOWS, xstring(), kqzccConflictSeverityError);
    return false;
  }
  // The cache is set up by the first check that has a workspace name. A failed init returns false,
  // so the next check tries again if the cache still reports itself uninitialised.
  if (m_cache != nullptr && !m_cache->isInitialised()) {
    if (!m_cache->init(this, workspace, m_serverName, m_resetFlag)) return false;
    zizPath loader;
    loader.assignText(m_cache->rootPathText().narrowText());
    loader.appendText("LD");
    owner->setLoaderTempDirectory(xstring(loader.text()));
  }
  const bool connected = owner->isConnected();
  if (needConnection || connected) {
    if (!connected) {
      addConflict(kqzcc::KQZCC_NO_CONNECTION, xstring(), kqzccConflictSeverityError);
      return false;
    }
    if (!owner->hasConnectionIdentity()) {
      // The check's own questions to the host must not let others in.
      kqzccOperationGuard* guard = m_currentGuard;
      bool saved = guard ? guard->m_noStepOut : false;
      if (guard) guard->m_noStepOut = true;
      bool ok = owner->checkWorkspace();
      // Puts back the earlier value instead of false, so a guard that already barred stepping out
      // keeps doing so.
      if (guard) guard->m_noStepOut = saved;
      // A server out of reach leaves the cached lists to work on.
      if (!ok && (needConnection || owner->isConnected())) return false;
    }
  }
  return true;
}

bool kqzccConnectorCore::checkGoodAndServer() {
  kqzccOperationGuard guard(this);
  return goodWithServer();
}

// Reading and incrementing under one lock keeps two threads from drawing the same number.
xint kqzccConnectorCore::nextActionID() {
  kqzccStateLock s(this);
  return m_nextActionID++;
}

bool kqzccConnectorCore::isBusy() {
  kqzccStateLock s(this);
  return m_runningActions > 0;
}

xptr<kqzcc::ActionListener> kqzccConnectorCore::actionListener() {
  kqzccStateLock s(this);
  return m_actionListener;
}

xptr<kqzcc::CriticalEventListener> kqzccConnectorCore::criticalEventListener() {
  kqzccStateLock s(this);
  return m_criticalListener;
}

xptr<kqzcc::MessageTranslator> kqzccConnectorCore::translator() {
  kqzccStateLock s(this);
  return m_translator;
}

void kqzccConnectorCore::setActionListener(kqzcc::ActionListener* listener) {
  kqzccStateLock s(this);
  m_actionListener = listener;
}

void kqzccConnectorCore::setCriticalEventListener(kqzcc::CriticalEventListener* listener) {
  kqzccStateLock s(this);
  m_criticalListener = listener;
}

// With the switch set, even a call that passes a translator stores null, which also drops one held
// before.
void kqzccConnectorCore::setTranslator(kqzcc::MessageTranslator* translator) {
  kqzccStateLock s(this);
  m_translator = noTranslatorSwitch() ? nullptr : translator;
}

// ---- The cache's entries ----

xstring kqzccConnectorCore::askCriticalListener() {
  xptr<kqzcc::CriticalEventListener> listener = criticalEventListener();
  if (!listener) return xstring();
  kqzcc::ClientConnector* cc = connector();
  kqzccStepOut out(this);
  // The answer is built while stepped out; the connector is entered again when `out` is destroyed,
  // before the caller continues.
  return listener->askDamagedCache(cc);
}

// Both texts land in one conflict, because findOrMakeConflict finds the entry made by the first
// call: code C with "a" and "b" gives one C applied to both.
void kqzccConnectorCore::reportConflict(const char* code, xint severity, const xstring& first,
                                        const xstring& second) {
  addConflict(code, first, severity);
  if (!second.isNull()) addConflict(code, second, severity);
}

void kqzccConnectorCore::notifyCritical(xobject* renamed) {
  if (xisAbsent(renamed) || !isActive()) return;
  xptr<kqzcc::CriticalEventListener> listener = criticalEventListener();
  if (!listener) return;
  kqzcc::ClientConnector* cc = connector();
  kqzccStepOut out(this);
  listener->documentsRenamed(cc, renamed);
}

// ---- Conflicts ----

xptr<kqzcc::Conflict> kqzccConnectorCore::findOrMakeConflict(xint severity, const char* code,
                                                           const xstring& message) {
  // Needs an open guard, which addConflict has checked. Conflicts go to the attached action if
  // there is one, otherwise they wait in the guard until attachAction or its destructor picks them
  // up.
  kqzccOperationGuard* guard = m_currentGuard;
  kqzcc::SeqConflict* list;
  if (guard->m_actionImpl != nullptr) {
    list = guard->m_actionImpl->conflictList();
    if (kqzcc::isSevere(severity)) guard->m_actionImpl->setErrorFlag();
  } else {
    if (!guard->m_collected) guard->m_collected = kqzcc::SeqConflict::_create();
    list = guard->m_collected.get();
    if (kqzcc::isSevere(severity)) guard->m_failed = true;
  }
  // Entries merge when severity and code both match, so the same code raised as warning and as
  // error stays two entries. The message counts just for a newly made one.
  for (xint i = 0; i < list->getarraysize(); ++i) {
    xptr<kqzcc::Conflict> c = list->get(i);
    if (c->Severity() == severity && c->Code().equalsNarrow(code)) return c;
  }
  xptr<kqzcc::Conflict> made = makeServerConflict(code, severity, message);
  list->append(made);
  return made;
}

bool kqzccConnectorCore::addConflict(const char* code, const xstring& applied, xint severity) {
  if (m_currentGuard == nullptr) {
    // Every caller raises its conflicts inside a guard; one raised outside
    // has no operation to go to.
    std::fprintf(stderr, "kqzcc: conflict %s outside an operation\n", code ? code : "(null)");
    return kqzcc::isSevere(severity);
  }
  xptr<kqzcc::Conflict> c = findOrMakeConflict(severity, code, xstring());
  kqzcc_append_unique_text(applied, c->AppliedObjects().get());
  // Comes after the conflict is stored, so a newly made fatal entry stands in the list ahead of
  // the KQZCC_BAD that setGood may add.
  if (severity == kqzccConflictSeverityFatal) setGood(false);
  return kqzcc::isSevere(severity);
}

// The prefix picks the table, then the translator is asked, then the table. A code with neither
// prefix gives a null string without reaching the translator; a prefixed code found nowhere is
// returned as its own text.
xstring kqzccConnectorCore::lookupConflictMessage(const char* code) {
  xstring text(code);
  const kqzccCodeMessage* table;
  if (text.matchText("KQZCC_*"))
    table = kqzccConnectorCodes;
  else if (text.matchText("KQZL_*"))
    table = kqzccCacheCodes;
  else
    return xstring();
  if (xptr<kqzcc::MessageTranslator> t = translator()) {
    xstring answer = t->translate(text);
    if (!answer.isNull()) return answer;
  }
  if (const char* message = kqzccTableMessage(table, code)) return xstring(message);
  // Codes also come from the server and the translator's peers: a missing
  // one is worth a log line, not the end of the host.
  std::fprintf(stderr, "kqzcc: conflict code %s has no message\n", code);
  return text;
}

// ---- Entering and leaving ----

bool kqzccConnectorCore::workerMayRun() {
  kqzccStateLock s(this);
  // True even with an empty queue: a worker asleep in the gate must wake after terminate() to
  // notice that it should stop.
  if (!m_active) return true;
  return m_queue->getarraysize() > 0 && m_runningOperations == 0;
}

void kqzccConnectorCore::enter(bool fromWorker) {
  if (!fromWorker) {
    {
      kqzccStateLock s(this);
      // Counted before blocking on m_lock, so a client still waiting already makes workerMayRun()
      // false and the worker yields after its current action.
      ++m_runningOperations;
    }
    m_lock.lock();
    m_gate.lock();
    return;
  }
  // The worker takes the locks in the clients' order: a client holding
  // `lock` while it waits for the gate must never meet a worker that holds
  // the gate while it waits for `lock`. So the wait only tells when to try.
  for (;;) {
    m_gate.wait();
    m_gate.unlock();
    m_lock.lock();
    m_gate.lock();
    // A client may have come in between releasing the gate and taking both locks, so the condition
    // is tested again. If it fails, both are released and the wait starts over.
    if (workerMayRun()) return;
    m_gate.unlock();
    m_lock.unlock();
  }
}

// The worker's way out signals the gate and counts a change for threads in waitForChange. A
// client's way out also recounts the finished reports and tells the action listener, even when it
// is merely stepping out.
void kqzccConnectorCore::leave(bool fromWorker) {
  if (fromWorker) {
    m_gate.unlock();
    m_gate.signal();
    m_lock.unlock();
    signalChange();
    return;
  }
  xptr<kqzcc::ActionListener> listener;
  int32_t running, done, warning, failed;
  {
    kqzccStateLock s(this);
    --m_runningOperations;
    // Recounted from zero each time. Three finished reports, one failed, one OK with two warnings
    // and one OK without, give done 3, failed 1, warning 1: a failed report is not examined for
    // warnings, and the break counts a report once.
    m_doneCount = m_warningCount = m_failedCount = 0;
    for (xint i = 0; i < m_actions->getarraysize(); ++i) {
      xptr<kqzcc::ActionReport> r = m_actions->get(i);
      if (!r->IsDone()) continue;
      ++m_doneCount;
      if (!r->IsOK()) {
        ++m_failedCount;
        continue;
      }
      xptr<kqzcc::SeqConflict> conflicts = r->Conflicts();
      for (xint j = 0; conflicts && j < conflicts->getarraysize(); ++j) {
        if (conflicts->get(j)->Severity() == kqzcc::kqzccConflictSeverityWarning) {
          ++m_warningCount;
          break;
        }
      }
    }
    running = m_runningActions;
    done = m_doneCount;
    warning = m_warningCount;
    failed = m_failedCount;
    listener = m_actionListener;
  }
  kqzcc::ClientConnector* cc = connector();
  m_lock.unlock();
  m_gate.unlock();
  // The lowered m_runningOperations may have made the worker's condition true, so it has to look
  // again.
  m_gate.signal();
  // Outside every lock: a listener may call back into the connector.
  if (listener) listener->progress(cc, running, done, warning, failed);
}

// The mark takes effect when a guard closes, as its destructor calls keepIfChanged().
void kqzccConnectorCore::markCacheChanged() {
  if (m_cache != nullptr) m_cache->markChanged();
}

// ---- Guards ----

kqzccOperationGuard::kqzccOperationGuard(kqzccConnectorCore* core, bool fromWorker)
    : m_core(core), m_fromWorker(fromWorker), m_previous(nullptr) {
  // m_currentGuard is touched after enter() returns, when this thread holds the connector.
  core->enter(fromWorker);
  m_previous = core->m_currentGuard;
  core->m_currentGuard = this;
}

kqzccOperationGuard::~kqzccOperationGuard() {
  kqzccConnectorCore* core = m_core;
  // Done while this guard is still current and before m_collected is examined, so a conflict
  // raised during the call is still reported.
  if (core->m_cache != nullptr) core->m_cache->keepIfChanged();
  // Conflicts that no action took over get a report of their own, finished at once and marked
  // failed if one of them was severe.
  if (m_collected) {
    xptr<kqzccActionSupport_i> report(new kqzccActionSupport_i(core, m_collected.get()));
    report->finishNow(m_failed);
    {
      kqzccStateLock s(core);
      core->recordAction(report.get());
    }
    m_collected.release();
    m_failed = false;
  }
  // Restored before leave(), since afterwards another thread may install its own guard.
  core->m_currentGuard = m_previous;
  core->leave(m_fromWorker);
}

// Hands the action what was collected before it existed, including the failed flag. Emptying
// m_collected keeps the destructor from reporting the same conflicts twice; later ones go straight
// to the action.
void kqzccOperationGuard::attachAction(kqzccActionReport_i* action) {
  m_actionImpl = action;
  m_action = static_cast<kqzcc::ActionReport*>(action);
  if (!m_collected) return;
  kqzcc::SeqConflict* into = action->conflictList();
  for (xint i = 0; i < m_collected->getarraysize(); ++i) into->append(m_collected->get(i));
  if (m_failed) action->setErrorFlag();
  m_collected.release();
  m_failed = false;
}

// Does nothing without a current guard, when the guard forbids it or when the connector is not
// threaded; m_guard then stays null and the destructor has nothing to take back.
kqzccStepOut::kqzccStepOut(kqzccConnectorCore* core) : m_core(core) {
  kqzccOperationGuard* guard = core->m_currentGuard;
  if (guard == nullptr || guard->m_noStepOut || !core->m_threaded) return;
  m_guard = guard;
  // Cleared before leaving, because the next thread to enter saves m_currentGuard as its previous
  // guard.
  core->m_currentGuard = nullptr;
  core->leave(guard->m_fromWorker);
}

kqzccStepOut::~kqzccStepOut() {
  if (m_guard == nullptr) return;
  m_core->enter(m_guard->m_fromWorker);
  m_core->m_currentGuard = m_guard;
}

// ---- Bounded waits ----

void kqzccConnectorCore::signalChange() {
  {
    // Counting under the mutex means a waiter cannot miss a change between comparing the count and
    // going to sleep.
    std::lock_guard<std::mutex> g(m_changeMutex);
    ++m_changes;
  }
  m_changeCv.notify_all();
}

uint64_t kqzccConnectorCore::changeCount() {
  std::lock_guard<std::mutex> g(m_changeMutex);
  return m_changes;
}

// Returns true once the count differs from `seen`, at once if it already does, and false when the
// deadline passes first.
bool kqzccConnectorCore::waitForChange(uint64_t seen, int64_t untilUs) {
  // The bound is on the base library's clock, which a test may hold still
  // or advance; the short real slices only let the wait notice that.
  std::unique_lock<std::mutex> g(m_changeMutex);
  while (m_changes == seen) {
    int64_t left = untilUs - zizClockNowUs();
    if (left <= 0) return false;
    // With 25000 us left it sleeps at most 10000 and looks again; with 4000 left it sleeps at most
    // 4000.
    m_changeCv.wait_for(g, std::chrono::microseconds(left < 10000 ? left : 10000));
  }
  return true;
}

// One slice of a longer wait. True means that a change came or the slice ran out, so the caller
// must test its condition again; false means the wait was given up with a KQZCC_DEADLOCK conflict.
bool kqzccConnectorCore::waitParallel() {
  kqzccOperationGuard* guard = m_currentGuard;
  if (!m_threaded || guard == nullptr || guard->m_noStepOut) {
    // Nothing else can enter the connector while this operation holds it,
    // so nothing it waits for can happen.
    addConflict(kqzcc::KQZCC_DEADLOCK, xstring(), kqzccConflictSeverityError);
    return false;
  }
  const int64_t now = zizClockNowUs();
  // A negative value means no wait is under way. The start is kept in the guard across calls, so
  // kWaitLimitUs bounds the slices together and not each one.
  if (guard->m_waitStartUs < 0) guard->m_waitStartUs = now;
  if (now - guard->m_waitStartUs >= kWaitLimitUs) {
    // Reset so that a later wait under the same guard gets the full limit again.
    guard->m_waitStartUs = -1;
    addConflict(kqzcc::KQZCC_DEADLOCK, xstring(), kqzccConflictSeverityError);
    return false;
  }
  // Read before stepping out: while this operation holds the connector
  // nothing can finish, so no change between the caller's test and here
  // is lost.
  const uint64_t seen = changeCount();
  kqzccStepOut out(this);
  waitForChange(seen, now + kWaitSliceUs);
  return true;
}

// ---- Worker and end of life ----

bool kqzccConnectorCore::startWorker(kqzccActionReport_i* action) {
  // On false the action has not been queued: either the connector is terminated or the thread
  // could not be started.
  kqzccStateLock s(this);
  if (!m_active) return false;
  if (!m_workerRuns) {
    // The worker clears the mark under the state lock, which this holds,
    // so it cannot end before it counts as running.
    ZomThread worker = zom_thread_start(ZOM_THREAD_CONNECTOR_WORKER, [this] { drainQueue(); });
    if (!worker.joinable()) return false;
    m_worker = std::move(worker);
    m_workerRuns = true;
  }
  // The gate is not signalled here. When a client operation queues the action, its leave() does
  // so, and until then the worker could not run anyway.
  m_queue->append(action);
  return true;
}

bool kqzccConnectorCore::runOneQueued() {
  xptr<kqzcc::ActionReport> first;
  {
    kqzccStateLock s(this);
    if (!m_active || m_queue->getarraysize() == 0) return false;
    // The action stays in the queue while it runs. A worker that steps out midway needs a
    // non-empty queue for workerMayRun() to let it back in.
    first = m_queue->get(0);
  }
  // On false the action stays at the head and is tried again by the next call.
  if (first->doTheAction()) {
    kqzccStateLock s(this);
    // Only the worker removes, so the first is still the one it ran.
    if (m_queue->getarraysize() > 0 && m_queue->get(0).get() == first.get()) m_queue->removerange(0, 1);
  }
  return true;
}

// The worker's thread function. Each round holds one guard and runs actions until the queue is
// empty or a client is waiting; closing the guard lets that client in, and the next guard sleeps
// until there is work or the connector has ended.
void kqzccConnectorCore::drainQueue() {
  kqzccConnectorCore* core = this;
  for (bool stop = false; !stop;) {
    kqzccOperationGuard guard(core, true);
    while (core->isActive()) {
      core->runOneQueued();
      if (!core->workerMayRun()) break;
    }
    stop = !core->isActive();
  }
  {
    kqzccStateLock s(core);
    // Cleared after the last guard has closed and before signalChange(), so terminate() sees the
    // worker as finished when the signal wakes it.
    core->m_workerRuns = false;
  }
  core->signalChange();
}

// Returns true to the call that ended an active connector and false to later ones. Must not run on
// the worker's own thread, which would then wait for itself.
bool kqzccConnectorCore::terminate() {
  bool wasActive;
  ZomThread worker;
  xptr<kqzcc::CriticalEventListener> listener;
  {
    // Opening the guard waits for whoever holds the connector, so the fields are cleared between
    // operations.
    kqzccOperationGuard guard(this);
    kqzccStateLock s(this);
    wasActive = m_active;
    m_active = false;
    m_owner = nullptr;
    // Moving the thread out under the lock leaves the join to one caller; another finds nothing
    // joinable.
    worker = std::move(m_worker);
    listener = m_criticalListener;
  }  // closing the guard wakes the worker, whose predicate now holds
  if (!worker.joinable()) return wasActive;
  for (;;) {
    // Read before m_workerRuns is tested: if the worker ends in between, the count has moved on
    // and waitForChange returns at once.
    const uint64_t seen = changeCount();
    {
      kqzccStateLock s(this);
      if (!m_workerRuns) break;
    }
    if (waitForChange(seen, zizClockNowUs() + kWaitSliceUs)) continue;
    if (listener) {
      xstring answer = listener->askStopWaiting();
      // Released after the first question, so the listener is asked at most once however many
      // slices pass.
      listener.release();
      if (answer.equalsNarrow("EXIT")) break;
    }
  }
  worker.join();
  return wasActive;
}
