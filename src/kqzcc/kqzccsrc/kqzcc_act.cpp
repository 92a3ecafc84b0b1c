/*
 * Runs connector actions from launch to finish and keeps the finished reports. An action calls
 * start, which counts it as running on the core, does its work and calls finish, which takes in
 * the server's answer, publishes the outcome and lowers the count again. The done flag is stored
 * with release order after the outcome and finishing time, so a thread that sees it set can read
 * them. The core changes this state under its state lock and signals waiting threads afterwards. A
 * retry clears the report and launches it again under its old identifier.
 */
#include "kqzcc/kqzccsrc/kqzcc_act.h"

#include <cinttypes>
#include <cstdio>

#include "basictk/baselib/ziz_base.h"
#include "basictk/baselib/ziz_time.h"
#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

// A host calling an operation that a report does not have is the host's
// error, not a broken invariant of ours: a log line and a refusal.
bool refuse(const char* what) {
  // The answer is always false, so a refused operation can return this call directly.
  std::fprintf(stderr, "kqzcc: %s\n", what);
  return false;
}

}  // namespace

xstring kqzl_time_text() {
  zizTime now;
  zizTime::now(now);
  // The records a merge changes share their second: its text is made once
  // (a copy shares it; a change to a copy makes its own).
  thread_local int64_t seconds = -1;
  // The -1 above makes a thread's first call build the text. The text is assigned before the
  // second is remembered, so the pair matches once both are set.
  thread_local ZizThreadKept<xstring> t_text;
  xstring& text = *t_text;
  if (now.seconds() != seconds) {
    text = kqzl_time_text_of(now.seconds());
    seconds = now.seconds();
  }
  return text;
}

// ---- kqzccActionReport_i ----

kqzccActionReport_i::kqzccActionReport_i(const char* name, kqzccConnectorCore* core,
                                         stringseq* requested, kqzcc::SeqConflict* conflicts,
                                         xint id)
    : m_core(core),
      m_name(name),
      m_id(id >= 0 ? id : core->nextActionID()),
      m_conflicts(conflicts ? xptr<kqzcc::SeqConflict>(conflicts) : kqzcc::SeqConflict::_create()),
      m_resolutions(kqzcc_new_resolution_table()),
      m_modifications(stringseq::create()),
      m_requested(requested) {}

kqzccActionReport_i::~kqzccActionReport_i() = default;

// Null until the action is done, so the host does not see a list that is still being filled.
xptr<kqzcc::SeqConflict> kqzccActionReport_i::Conflicts() {
  return IsDone() ? m_conflicts : xptr<kqzcc::SeqConflict>();
}

// A successful action answers the names it changed, a failed one the names it was applied to. That
// list may be null: unlike AppliedDocs, this does not fall back to the requested names.
xptr<stringseq> kqzccActionReport_i::Modifications() {
  if (!IsDone()) return xptr<stringseq>();
  return m_ok.load(std::memory_order_acquire) ? m_modifications : m_applied;
}

void kqzccActionReport_i::waitUntilDone() { m_core->waitUntilDone(this); }

bool kqzccActionReport_i::retry(bool parallel, kqzcc::ResolutionTable* table) {
  if (!RetryIsPossible() && !IsDone()) return false;
  // One guard spans the reset and the new launch, so both belong to the same operation.
  kqzccOperationGuard guard(m_core);
  m_core->resetForRetry(this);
  m_core->launchAction(this, parallel, table);
  return true;
}

// The action counts as running even when the state check answers false, so the caller must still
// finish it or the count stays too high.
bool kqzccActionReport_i::start(bool needConnection) {
  m_core->actionStarted(this);
  return m_core->checkState(needConnection);
}

bool kqzccActionReport_i::finish(jzvc::Result* answer, xobject* context) {
  // A second call stops here, which keeps the running count from being lowered twice for one run.
  if (IsDone()) return false;
  // The answer is taken in before the core sets the done flag, so whoever sees the action done
  // also sees the answer's effects.
  if (answer != nullptr) applyServerResult(answer, context);
  m_core->actionFinished(this);
  afterFinish();
  return true;
}

bool kqzccActionReport_i::applyServerResult(jzvc::Result* /*answer*/, xobject* /*context*/) {
  return false;
}

// ---- kqzccActionWrapper_i ----

kqzccActionWrapper_i::kqzccActionWrapper_i(kqzccConnectorCore* core, kqzcc::ActionReport* source)
    : kqzccActionReport_i(source->ActionName().narrowText(), core, nullptr, nullptr,
                          source->ActionID()),
      m_source(source) {
  // During construction this virtual call reaches this class's own refresh, so the snapshot is
  // filled before it is handed out.
  refresh();
}

void kqzccActionWrapper_i::refresh() {
  kqzcc::ActionReport* s = m_source.get();
  // The source's done state is read first and stored last. If the source finishes in between, the
  // snapshot stays not done until the next refresh, rather than showing done with values read too
  // early.
  const bool done = s->IsDone();
  m_ok.store(s->IsOK(), std::memory_order_relaxed);
  m_progress.store(static_cast<float>(s->Progress()), std::memory_order_relaxed);
  m_startingTime = s->StartingTime();
  m_finishingTime = s->FinishingTime();
  if (done) {
    // The names are copied into a list of the snapshot's own, so later changes to the source's
    // list do not show in it.
    m_applied = stringseq::create();
    if (xptr<stringseq> docs = s->AppliedDocs())
      for (xint i = 0; i < docs->count(); ++i) m_applied->append(docs->get(i));
  }
  m_done.store(done, std::memory_order_release);
}

xptr<kqzcc::ResolutionTable> kqzccActionWrapper_i::Resolutions() {
  return IsDone() ? m_source->Resolutions() : xptr<kqzcc::ResolutionTable>();
}

xptr<kqzcc::SeqConflict> kqzccActionWrapper_i::Conflicts() {
  return IsDone() ? m_source->Conflicts() : xptr<kqzcc::SeqConflict>();
}

xptr<stringseq> kqzccActionWrapper_i::Modifications() {
  // The snapshot has no requested names, so until a refresh has found the source done this answers
  // null.
  return IsDone() ? m_source->Modifications() : AppliedDocs();
}

bool kqzccActionWrapper_i::RetryIsPossible() { return m_source->RetryIsPossible(); }

// Waits for the source only; the snapshot's own done flag changes at the next refresh.
void kqzccActionWrapper_i::waitUntilDone() { m_source->waitUntilDone(); }

bool kqzccActionWrapper_i::retry(bool, kqzcc::ResolutionTable*) {
  return refuse("kqzccActionWrapper_i::retry can't be called");
}

bool kqzccActionWrapper_i::doTheAction() {
  return refuse("kqzccActionWrapper_i::doTheAction can't be called");
}

// ---- kqzccActionSupport_i ----

kqzccActionSupport_i::kqzccActionSupport_i(kqzccConnectorCore* core, kqzcc::SeqConflict* conflicts)
    : kqzccActionReport_i("ExceptionHandler", core, nullptr, conflicts, -1) {}

// Sets the outcome directly, without actionStarted or actionFinished, so the running count and the
// listener are not involved. Both times get the same stamp.
void kqzccActionSupport_i::finishNow(bool failed) {
  if (failed) setErrorFlag();
  const xstring now = kqzl_time_text();
  m_startingTime = now;
  m_finishingTime = now;
  // Severe conflicts make a failed report, as they do for any action.
  m_ok.store(!failed, std::memory_order_relaxed);
  m_done.store(true, std::memory_order_release);
}

bool kqzccActionSupport_i::retry(bool, kqzcc::ResolutionTable*) {
  return refuse("kqzccActionSupport_i::retry can't be called");
}

bool kqzccActionSupport_i::doTheAction() {
  return refuse("kqzccActionSupport_i::doTheAction can't be called");
}

// ---- The core's bookkeeping of actions ----

bool kqzccConnectorCore::launchAction(kqzccActionReport_i* action, bool parallel,
                                      kqzcc::ResolutionTable* table) {
  if (!isActive()) {
    addConflict(kqzcc::KQZCC_NOT_ACTIVE, xstring(), kqzcc::kqzccConflictSeverityError);
    return false;
  }
  if (table != nullptr) action->m_resolutions->addAll(table);
  if (action->IsDone()) return true;
  // When no worker can be started, the action falls through and runs on the calling thread.
  if (parallel && m_threaded && startWorker(action)) return true;
  // A false from doTheAction asks for another round, so an action must answer true in the end. The
  // snapshot and the "ExceptionHandler" report answer false there, and both refuse retry.
  while (!action->doTheAction()) {
  }
  return true;
}

void kqzccConnectorCore::actionStarted(kqzccActionReport_i* action) {
  kqzccStateLock s(this);
  action->m_startingTime = kqzl_time_text();
  if (m_currentGuard != nullptr) m_currentGuard->attachAction(action);
  if (m_actionListener) m_actionListener->actionStarted(connector(), action);
  ++m_runningActions;
}

void kqzccConnectorCore::actionFinished(kqzccActionReport_i* action) {
  {
    kqzccStateLock s(this);
    action->m_ok.store(!action->errorFlag(), std::memory_order_relaxed);
    action->m_finishingTime = kqzl_time_text();
    action->m_done.store(true, std::memory_order_release);
    // The listener is called under the state lock with the action already done. Its answer decides
    // whether the report is kept; without a listener nothing is recorded.
    if (m_actionListener && m_actionListener->actionFinished(connector(), action))
      recordAction(action);
    --m_runningActions;
  }
  signalChange();
}

void kqzccConnectorCore::actionAbandoned(kqzccActionReport_i* action) {
  {
    kqzccStateLock s(this);
    // Tested under the lock: an action that finished in the meantime keeps its outcome, and the
    // running count goes down only once. An abandoned action is neither shown to the listener nor
    // recorded.
    if (action->m_done.load(std::memory_order_acquire)) return;
    action->m_ok.store(false, std::memory_order_relaxed);
    action->m_finishingTime = kqzl_time_text();
    action->m_done.store(true, std::memory_order_release);
    --m_runningActions;
  }
  signalChange();
}

void kqzccConnectorCore::recordAction(kqzcc::ActionReport* report) {
  const xint id = report->ActionID();
  for (xint i = 0; i < m_actions->getarraysize(); ++i) {
    // A report with the same identifier is replaced in its place, so an identifier does not gain a
    // second row.
    if (m_actions->get(i)->ActionID() == id) {
      m_actions->set(i, xptr<kqzcc::ActionReport>(report));
      return;
    }
  }
  m_actions->append(report);
}

// Removes and answers the first finished report in the order of recording. A negative id accepts
// any identifier; null means that none matched.
xptr<kqzcc::ActionReport> kqzccConnectorCore::takeFinishedAction(xint id) {
  for (xint i = 0; i < m_actions->getarraysize(); ++i) {
    xptr<kqzcc::ActionReport> r = m_actions->get(i);
    if (r->IsDone() && (id < 0 || r->ActionID() == id)) {
      m_actions->removerange(i, i + 1);
      return r;
    }
  }
  return xptr<kqzcc::ActionReport>();
}

xptr<kqzcc::SeqActionReport> kqzccConnectorCore::currentActionsInfo() {
  kqzccStateLock s(this);
  xptr<kqzcc::SeqActionReport> info = kqzcc::SeqActionReport::_create();
  for (xint i = 0; i < m_actions->getarraysize(); ++i) {
    xptr<kqzcc::ActionReport> r = m_actions->get(i);
    // Finished reports are handed out themselves; one that is not done is wrapped, so the host
    // gets fixed values for it.
    if (r->IsDone())
      info->append(r);
    else
      info->append(new kqzccActionWrapper_i(this, r.get()));
  }
  return info;
}

void kqzccConnectorCore::resetForRetry(kqzccActionReport_i* action) {
  kqzccStateLock s(this);
  // The report leaves the kept list while it still counts as done, since takeFinishedAction passes
  // over reports that are not.
  takeFinishedAction(action->m_id);
  action->m_done.store(false, std::memory_order_release);
  // New lists replace the old ones instead of emptying them, so lists the host already holds keep
  // their contents. The resolutions stay and apply to the next run too.
  action->m_modifications = stringseq::create();
  action->m_conflicts = kqzcc::SeqConflict::_create();
  action->m_errorFlag.store(false, std::memory_order_relaxed);
  action->m_startingTime.reset();
  action->m_finishingTime.reset();
  action->m_progress.store(0, std::memory_order_relaxed);
}

void kqzccConnectorCore::waitUntilDone(kqzccActionReport_i* action) {
  kqzccOperationGuard guard(this);
  // The wait can end with the action not done: at once when the connector is not active, or when
  // waitParallel answers false.
  if (!isActive()) return;
  while (!action->IsDone() && waitParallel()) {
  }
}
