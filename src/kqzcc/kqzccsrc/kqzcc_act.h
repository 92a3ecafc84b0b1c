// The action framework: the base of every connector action, the snapshot
// handed out for running actions and the report that keeps the conflicts
// raised outside any action.
//
// An action moves through: created, started (attached to the operation,
// counted as running; queued first when it runs on the worker), finished
// (done, outcome, finishing time; kept by the core when the action listener
// asks for it), and, once finished, optionally reset by retry and run again
// under the same identifier.
//
// IsDone, the outcome, the error flag and the progress may be read from any
// thread; the other fields change only inside the connector (under its
// locks) and are read by the host once the action is done.
#pragma once

#include <atomic>

#include "kqzcc/kqzccsrc/kqzcc_core.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"

namespace jzvc {
class JZV;
class Result;
class WS;
}  // namespace jzvc

class kqzccActionReport_i : public virtual kqzcc::ActionReport {
 public:
  // requested: the document names asked for (null: all that qualify);
  // conflicts: the sequence to collect into (null: a new one); a negative
  // id takes the core's next identifier.
  kqzccActionReport_i(const char* name, kqzccConnectorCore* core, stringseq* requested,
                      kqzcc::SeqConflict* conflicts, xint id);

  // ---- kqzcc::ActionReport ----
  xstring ActionName() override { return m_name; }
  xptr<kqzcc::ResolutionTable> Resolutions() override { return m_resolutions; }
  bool IsDone() override { return m_done.load(std::memory_order_acquire); }
  bool IsOK() override { return IsDone() && m_ok.load(std::memory_order_acquire); }
  // Only a finished action may run again: a queued or running one must not
  // be reset under its worker.
  bool RetryIsPossible() override { return IsDone(); }
  xreal Progress() override { return m_progress.load(std::memory_order_relaxed); }
  xptr<kqzcc::SeqConflict> Conflicts() override;
  xptr<stringseq> Modifications() override;
  xstring StartingTime() override { return m_startingTime; }
  xstring FinishingTime() override { return m_finishingTime; }
  xint ActionID() override { return m_id; }
  xptr<stringseq> AppliedDocs() override { return m_applied ? m_applied : m_requested; }
  void waitUntilDone() override;
  bool retry(bool parallel, kqzcc::ResolutionTable* table) override;
  bool doTheAction() override;

  // ---- Own virtual operations ----
  // The server call of a server action (answer: a result or null). The base
  // reports the programming error: an action overrides this or doTheAction.
  virtual xptr<jzvc::Result> callTheServer(jzvc::JZV* server, jzvc::WS* workspace);
  virtual void afterFinish() {}
  virtual void refresh() {}
  // Takes the server's answer into the connector. The base takes nothing
  // and answers false; the workspace actions take the answer into the cache.
  virtual bool applyServerResult(jzvc::Result* answer, xobject* context);

  // actionStarted on the core, then its checkState.
  bool start(bool needConnection);
  // False when already done; otherwise takes the answer (may be null),
  // finishes on the core and runs afterFinish.
  bool finish(jzvc::Result* answer, xobject* context);
  // The resolutions to send with a request: the table's server form when it
  // holds any, else null.
  jzvc::SeqResolution* serverResolutions();

  kqzccConnectorCore* core() const { return m_core; }
  kqzcc::SeqConflict* conflictList() const { return m_conflicts.get(); }
  void setErrorFlag() { m_errorFlag.store(true, std::memory_order_release); }
  bool errorFlag() const { return m_errorFlag.load(std::memory_order_acquire); }
  stringseq* modificationList() const { return m_modifications.get(); }
  void setProgress(float progress) { m_progress.store(progress, std::memory_order_relaxed); }

 protected:
  ~kqzccActionReport_i() override;
  stringseq* requestedList() const { return m_requested.get(); }
  void setRequested(stringseq* names) { m_requested = names; }
  stringseq* appliedList() const { return m_applied.get(); }
  void setApplied(stringseq* names) { m_applied = names; }

 private:
  friend class kqzccConnectorCore;
  friend class kqzccActionWrapper_i;
  friend class kqzccActionSupport_i;

  kqzccConnectorCore* m_core;  // not owned
  xstring m_name;
  xint m_id;
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_ok{true};
  xstring m_startingTime;
  xstring m_finishingTime;
  std::atomic<float> m_progress{0};
  std::atomic<bool> m_errorFlag{false};
  xptr<kqzcc::SeqConflict> m_conflicts;
  xptr<kqzcc::ResolutionTable> m_resolutions;
  xptr<stringseq> m_modifications;
  xptr<stringseq> m_requested;
  xptr<stringseq> m_applied;
};

// A read-only snapshot of a running report (ActionsCurrentInfo).
class kqzccActionWrapper_i : public kqzccActionReport_i {
 public:
  kqzccActionWrapper_i(kqzccConnectorCore* core, kqzcc::ActionReport* source);

  xptr<kqzcc::ResolutionTable> Resolutions() override;
  xptr<kqzcc::SeqConflict> Conflicts() override;
  xptr<stringseq> Modifications() override;
  bool RetryIsPossible() override;
  void waitUntilDone() override;
  // A snapshot is never run: both are refused (logged, false).
  bool retry(bool parallel, kqzcc::ResolutionTable* table) override;
  bool doTheAction() override;
  void refresh() override;

 protected:
  ~kqzccActionWrapper_i() override = default;

 private:
  xptr<kqzcc::ActionReport> m_source;
};

// The "ExceptionHandler" report: conflicts raised outside any action.
class kqzccActionSupport_i : public kqzccActionReport_i {
 public:
  kqzccActionSupport_i(kqzccConnectorCore* core, kqzcc::SeqConflict* conflicts);

  bool RetryIsPossible() override { return false; }
  // Nothing to run: both are refused (logged, false).
  bool retry(bool parallel, kqzcc::ResolutionTable* table) override;
  bool doTheAction() override;

  // Marks it finished now, failed when failed is set.
  void finishNow(bool failed);

 protected:
  ~kqzccActionSupport_i() override = default;
};

// The current time as a cache time stamp: whole seconds since 1970
// followed by "000".
xstring kqzl_time_text();
