// The connector core: the shared state of one client connector.
//
// Every connector operation runs inside an operation guard (a scope object
// on the caller's stack): it holds the connector lock, collects the
// operation's conflicts (on itself, or on the action attached to it) and
// steps out of the connector around every listener call, server call and
// wait, so that other threads and the worker can use the connector meanwhile.
// Nothing is thrown across the connector: operations answer false or null
// and leave conflicts for the host to read.
//
// Locks. `lock` is held by every open operation; `stateLock` guards the
// counters, flags, lists and listeners and is taken for short stretches;
// the gate is the condition the worker waits on. Every thread takes them in
// one order: stateLock (briefly, released), lock, the gate's mutex; the small
// change event used by bounded waits is a leaf that is taken last. All of
// them are no-ops until the base library's multi-thread mode is on.
//
// Waits (waitParallel, terminate) wait on that change event and are bounded
// by the base library's monotonic clock, so a test clock bounds them too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "basictk/baselib/thr.h"
#include "basictk/life/zom_life.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xstring.h"

namespace jzvc {
class Conflict;
}  // namespace jzvc

class kqzccConnectorCore;
class kqzccOperationGuard;
class kqzccActionReport_i;

// What the core asks of the connector's local cache. The cache is owned by
// the connector and outlives the core's use of it.
class kqzccCoreCache {
 public:
  virtual bool isInitialised() = 0;
  // Reads or creates the cache folder; false when it failed (the cache has
  // reported its conflicts through the core).
  [[nodiscard]] virtual bool init(kqzccConnectorCore* core, const xstring& workspace, const xstring& server,
                                  bool reset) = 0;
  virtual xstring rootPathText() = 0;
  // Writes the cache index when anything changed.
  virtual void keepIfChanged() = 0;
  // Something the index holds has changed: the next keep writes it.
  virtual void markChanged() = 0;

 protected:
  ~kqzccCoreCache() = default;
};

// What the core asks of the connector that owns it.
class kqzccCoreOwner {
 public:
  // The interface handed to listeners; never null while the owner is set.
  virtual kqzcc::ClientConnector* connectorInterface() = 0;
  // The connection state kept with the document list.
  virtual bool isConnected() = 0;
  // Whether the owner's connection-identity text is not empty.
  virtual bool hasConnectionIdentity() = 0;
  // The workspace check against the server; false when it failed.
  virtual bool checkWorkspace() = 0;
  // Gives the content loader its temporary directory.
  virtual void setLoaderTempDirectory(const xstring& directory) = 0;
  // The workspace object kept with the document list (may be null).
  virtual xptr<xobject> workspaceObject() = 0;
  virtual void publishIdentity(bool releasing, bool force) = 0;

 protected:
  ~kqzccCoreOwner() = default;
};

// The gate the worker waits on; its predicate is the core's workerMayRun.
class kqzccGate : public thrCondition {
 public:
  explicit kqzccGate(kqzccConnectorCore* core) : m_core(core) {}
  bool predicate(int afterWakeUp) override;

 private:
  kqzccConnectorCore* m_core;
};

class kqzccConnectorCore {
 public:
  // The texts may be null (the null string). The server proxy may be null
  // (no server assigned); it is narrowed to the protocol's proxy type where
  // it is called. threaded switches the base library's multi-thread mode on.
  kqzccConnectorCore(kqzccCoreCache* cache, xobject* server, kqzccCoreOwner* owner,
                     const char* serverName, const char* workspaceName, bool resetFlag,
                     bool flexibleSaving, bool threaded);
  kqzccConnectorCore(const kqzccConnectorCore&) = delete;
  kqzccConnectorCore& operator=(const kqzccConnectorCore&) = delete;

  // The operations the local cache reaches the core through.
  // The critical listener's answer to askDamagedCache; null without one.
  virtual xstring askCriticalListener();
  // addConflict with the first text, then, when not null, with the second.
  virtual void reportConflict(const char* code, xint severity, const xstring& first,
                              const xstring& second);
  // Hands the renamed documents to the critical listener.
  virtual void notifyCritical(xobject* renamed);
  // Terminates (waiting for the worker), then releases everything.
  virtual ~kqzccConnectorCore();

  // ---- State ----
  bool isGood();
  // Turning bad (while active) raises "KQZCC_BAD" and tells the critical
  // listener once.
  void setGood(bool good);
  bool isActive();
  bool isThreaded() const { return m_threaded; }
  bool flexibleSaving() const { return m_flexibleSaving; }
  const xstring& serverName() const { return m_serverName; }
  // Once: false when a workspace is set already or the name is null.
  bool assignWorkspace(const xstring& name);
  xstring workspaceName();
  // The entry checks of operations (inside an open guard).
  [[nodiscard]] bool checkState(bool needConnection);
  // Opens its own guard: good and a server assigned.
  [[nodiscard]] bool checkGoodAndServer();
  xint nextActionID();
  // Tells the cache (when there is one) that its index must be written.
  void markCacheChanged();
  // Actions started and not yet finished.
  bool isBusy();
  xobject* server() const { return m_server.get(); }
  // The owner's workspace object; null once terminated.
  xptr<xobject> workspaceObject();
  // Publishes the connection identity through the owner (not releasing,
  // not forced); nothing once terminated.
  void publishIdentity();
  // The owner's connector interface; null once terminated.
  kqzcc::ClientConnector* connector();

  xptr<kqzcc::ActionListener> actionListener();
  xptr<kqzcc::CriticalEventListener> criticalEventListener();
  xptr<kqzcc::MessageTranslator> translator();
  void setActionListener(kqzcc::ActionListener* listener);
  void setCriticalEventListener(kqzcc::CriticalEventListener* listener);
  // With "YKV_NO_TRANSLATOR" set in the environment no translator is kept.
  void setTranslator(kqzcc::MessageTranslator* translator);

  // ---- Conflicts (only while a guard is current) ----
  // Adds the applied object (null: none) to the operation's conflict of that
  // code and severity, making it when needed; Fatal turns the connector bad.
  // True when the severity is above Warning.
  bool addConflict(const char* code, const xstring& applied, xint severity);
  // A conflict the server sent (or one mapped from an exception).
  bool addServerConflict(jzvc::Conflict* conflict);
  // The message of a connector or cache code: the translator's first, else
  // the tables'; a code missing there is logged and is its own message.
  // Codes of other families give the null string.
  xstring lookupConflictMessage(const char* code);
  // Maps an exception that a server call threw to a conflict, then asks the
  // host whether to retry. True on "RETRY".
  bool raiseCriticalConflict(xobject* exception);
  // A new conflict object (message: the given text, else the code's).
  xptr<kqzcc::Conflict> makeServerConflict(const char* code, xint severity, const xstring& message);

  // ---- Actions (see kqzcc_act.h) ----
  bool launchAction(kqzccActionReport_i* action, bool parallel, kqzcc::ResolutionTable* table);
  void actionStarted(kqzccActionReport_i* action);
  void actionFinished(kqzccActionReport_i* action);
  // An action whose last reference went before it finished: counted as a
  // failed finish, told to no listener (nobody may hold it any more).
  void actionAbandoned(kqzccActionReport_i* action);
  // Kept reports (ActionsCurrentInfo); the callers hold stateLock.
  void recordAction(kqzcc::ActionReport* report);
  xptr<kqzcc::ActionReport> takeFinishedAction(xint id);
  xptr<kqzcc::SeqActionReport> currentActionsInfo();
  void resetForRetry(kqzccActionReport_i* action);
  void waitUntilDone(kqzccActionReport_i* action);

  // ---- Worker and end of life ----
  // Queues an action for the worker, starting it on first use. False when
  // the core is not active or the thread cannot be started.
  bool startWorker(kqzccActionReport_i* action);
  // Evaluates the oldest queued action once. False when there is none.
  bool runOneQueued();
  // One bounded wait for a parallel operation: steps out until something
  // finishes or a second passes on the clock. False, with "KQZCC_DEADLOCK",
  // once the operation has waited 120 s in all, or at once when nothing else
  // can run (a core without parallel evaluation).
  bool waitParallel();
  // Ends the core: no new work, the worker stops and is joined. Answers
  // whether the core was active.
  bool terminate();
  // Wakes bounded waits: something they may be waiting for has happened.
  void signalChange();

  kqzccOperationGuard* currentGuard() const { return m_currentGuard; }
  kqzccCoreCache* cache() const { return m_cache; }
  thrMutex& stateLock() { return m_stateLock; }

  // The bounds of waitParallel on the clock: one wait, all waits of one operation.
  static constexpr int64_t kWaitSliceUs = 1000000;
  static constexpr int64_t kWaitLimitUs = 120 * kWaitSliceUs;

 private:
  friend class kqzccOperationGuard;
  friend class kqzccStepOut;
  friend class kqzccGate;

  void enter(bool fromWorker);
  void leave(bool fromWorker);
  bool workerMayRun();
  // Good and a server assigned; the conflict of the first failing test.
  bool goodWithServer();
  void drainQueue();
  uint64_t changeCount();
  // Waits until the change count differs from seen or the clock reaches
  // untilUs; true on a change.
  bool waitForChange(uint64_t seen, int64_t untilUs);
  xptr<kqzcc::Conflict> findOrMakeConflict(xint severity, const char* code, const xstring& message);

  kqzccCoreCache* m_cache;
  xptr<xobject> m_server;
  kqzccCoreOwner* m_owner;
  bool m_threaded;
  bool m_resetFlag;
  bool m_flexibleSaving;
  xstring m_serverName;
  xstring m_workspaceName;
  thrMutex m_lock{true};
  kqzccGate m_gate{this};
  thrMutex m_stateLock{true};
  bool m_active = true;
  bool m_good = true;
  kqzccOperationGuard* m_currentGuard = nullptr;
  xptr<kqzcc::SeqActionReport> m_queue;
  xint m_nextActionID = 0;
  xptr<kqzcc::ActionListener> m_actionListener;
  xptr<kqzcc::CriticalEventListener> m_criticalListener;
  xptr<kqzcc::MessageTranslator> m_translator;
  int32_t m_runningOperations = 0;
  ZomThread m_worker;          // joined by terminate
  bool m_workerRuns = false;  // under the state lock; the worker clears it as it ends
  xptr<kqzcc::SeqActionReport> m_actions;
  int32_t m_runningActions = 0;
  int32_t m_doneCount = 0;
  int32_t m_warningCount = 0;
  int32_t m_failedCount = 0;

  // The change event of the bounded waits (a leaf lock).
  std::mutex m_changeMutex;
  std::condition_variable m_changeCv;
  uint64_t m_changes = 0;
};

// One open operation. Guards of one thread nest: a guard opened while
// another is current (a listener calling back in) makes the other current
// again when it closes.
class kqzccOperationGuard {
 public:
  explicit kqzccOperationGuard(kqzccConnectorCore* core, bool fromWorker = false);
  ~kqzccOperationGuard();
  kqzccOperationGuard(const kqzccOperationGuard&) = delete;
  kqzccOperationGuard& operator=(const kqzccOperationGuard&) = delete;

  // Makes the action the owner of this operation's conflicts, moving those
  // collected so far to it.
  void attachAction(kqzccActionReport_i* action);
  kqzccActionReport_i* action() const { return m_actionImpl; }
  bool fromWorker() const { return m_fromWorker; }
  bool failed() const { return m_failed; }
  kqzcc::SeqConflict* collected() const { return m_collected.get(); }
  // Server calls of this operation keep the connector entered.
  bool noStepOut() const { return m_noStepOut; }
  void setNoStepOut(bool on) { m_noStepOut = on; }

 private:
  friend class kqzccConnectorCore;
  friend class kqzccStepOut;
  kqzccConnectorCore* m_core;
  bool m_fromWorker;
  bool m_noStepOut = false;
  xptr<kqzcc::ActionReport> m_action;
  kqzccActionReport_i* m_actionImpl = nullptr;
  xptr<kqzcc::SeqConflict> m_collected;
  bool m_failed = false;
  kqzccOperationGuard* m_previous;
  int64_t m_waitStartUs = -1;  // clock reading at the operation's first wait
};

// Leaves the connector for a call-out and re-enters it afterwards. Does
// nothing in a core without parallel evaluation, outside an operation, or
// while the current guard forbids it.
class kqzccStepOut {
 public:
  explicit kqzccStepOut(kqzccConnectorCore* core);
  ~kqzccStepOut();
  kqzccStepOut(const kqzccStepOut&) = delete;
  kqzccStepOut& operator=(const kqzccStepOut&) = delete;

 private:
  kqzccConnectorCore* m_core;
  kqzccOperationGuard* m_guard = nullptr;
};

// Scope lock on the core's stateLock.
class kqzccStateLock {
 public:
  explicit kqzccStateLock(kqzccConnectorCore* core) : m_guard(core->stateLock()) {}

 private:
  thrLockGuard m_guard;
};

// A new, empty resolution table (for the server-backed locations).
xptr<kqzcc::ResolutionTable> kqzcc_new_resolution_table();
