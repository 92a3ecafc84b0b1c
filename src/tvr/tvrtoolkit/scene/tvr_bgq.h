// The background queue: one worker thread creates sub-models (and builds
// levels of detail of segments) while the host thread draws; the host
// merges each finished result into the scenes at the start of a frame.
//
// Only the merge (TvrBackgroundSynchronize) changes scenes, and only on the
// host thread. A queued object holds its queue record as pointer app data
// "BgndQueueData"; the app data owns the record (its destroy function frees
// it), so deleting the object frees a record in any state.
//
// Locks, in order: current entry, callback, task list; the merge lock is
// taken last and alone. Every record state is read and written under the
// task-list lock, except by the merge, which takes records only after the
// worker handed them over through the merge lock. The worker idles on a
// condition variable that append, resume and exit wake.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

// Completion of a model creation, on the worker: (model, 0 created or 1
// existed, client data).
typedef void (*TvrBgqDoneFn)(TvrModel* model, int32_t existed, void* client);
typedef TvrStatus (*TvrBgqTaskFn)(void* key);
// Frees a model load's client data that no completion callback took.
typedef void (*TvrBgqReleaseFn)(void* client);

enum TvrBgqKind { TVR_BGQ_MODEL_LOAD = 0, TVR_BGQ_LOD = 1 };
enum TvrBgqState { TVR_BGQ_IDLE = 0, TVR_BGQ_QUEUED = 1, TVR_BGQ_TAKEN = 2 };

// ---- Queueing ----
// With a release function the queued record owns the client data: the
// completion callback takes it over, and a record that goes without having
// called it (its reference deleted, its creation failed) releases it. A
// failing call leaves the client data with the caller.
[[nodiscard]] TvrStatus itvrBGQQueueModelLoad(const wchar16* name, TvrMdlscheme* scheme, int32_t id,
                                const double* placement, TvrBgqDoneFn done, TvrMdlref** out,
                                void* client, void* nameres, int16_t queue,
                                TvrBgqReleaseFn release = nullptr);
[[nodiscard]] TvrStatus itvrBGQQueueModel(const wchar16* name, TvrMdlscheme* scheme, int32_t id,
                            const double* placement, TvrBgqDoneFn done, TvrMdlref** out,
                            void* client);
[[nodiscard]] TvrStatus itvrBGQAppend(TvrBgqTaskFn fn, void* key, int32_t priority);
[[nodiscard]] TvrStatus itvrBGQAppendModelLoad(TvrMdlref* ref, int32_t depth);
[[nodiscard]] TvrStatus itvrBGQMarkRunnable();
[[nodiscard]] TvrStatus itvrBGQSortTasks();
[[nodiscard]] TvrStatus itvrBGQRequestLod(TvrSegment* segment, double level, TvrSegmentRecordFn fn,
                            void* data);
[[nodiscard]] TvrStatus itvrBGQSetLodRequest(TvrSegment* segment, double level);

// ---- Control ----
// The pause is a barrier: Suspend returns once no task function runs and
// none can start until the matching Resume. Pauses nest; the worker runs
// again when every Suspend has had its Resume. Called from a task function
// (on the worker) it only holds back the tasks after the running one.
// Resume without a pause answers TVR_STATE and changes nothing.
[[nodiscard]] TvrStatus itvrBGQSuspend();
[[nodiscard]] TvrStatus itvrBGQResume();
// A pause for a scope: Suspend when made, Resume when it goes (only a pause
// that held is resumed). Callers look at status() before they rely on it.
class TvrBgqPause {
 public:
  TvrBgqPause();
  ~TvrBgqPause();
  TvrBgqPause(const TvrBgqPause&) = delete;
  TvrBgqPause& operator=(const TvrBgqPause&) = delete;
  // TVR_OK while the pause holds: no task runs or can start.
  [[nodiscard]] TvrStatus status() const { return status_; }

 private:
  TvrStatus status_;
};
// For tests: a function the worker calls with the key object after it has
// taken a task and before the task's function runs (null: none).
typedef void (*TvrBgqTakeHook)(void* key);
void itvrBGQSetTakeHook(TvrBgqTakeHook hook);
[[nodiscard]] TvrStatus TvrBackgroundSetSmartLoad(int16_t on);
[[nodiscard]] TvrStatus TvrBackgroundGetSmartLoad(int16_t* out);
[[nodiscard]] TvrStatus itvrBGQRemoveObjectTasks(void* object);
[[nodiscard]] TvrStatus itvrBGQFlush();
[[nodiscard]] TvrStatus itvrBGQWaitCallback();
[[nodiscard]] TvrStatus itvrBGQGetTaskCount(int32_t* out);
[[nodiscard]] TvrStatus itvrBGQGetMergeCount(int32_t* out);
// A consistent picture for hosts, taken under the locks.
struct TvrBgqState4 {
  int32_t queued;     // tasks in the list
  int32_t taken;      // 1 while a task is taken (running)
  int32_t running;    // 1 while a task function runs
  int32_t unmerged;   // finished records waiting for the merge
};
[[nodiscard]] TvrStatus itvrBGQGetState(TvrBgqState4* out);
// The queued task's priority for an object; 1011 when it has none.
[[nodiscard]] TvrStatus itvrBGQGetTaskPriority(const void* key, int32_t* out);

// ---- Life (start-up entries) ----
[[nodiscard]] TvrStatus itvrBGQSetup(TvrLibraryContext* context);
[[nodiscard]] TvrStatus itvrBGQStart(TvrLibraryContext* context);
[[nodiscard]] TvrStatus itvrBGQShutdown(TvrLibraryContext* context);
// The set-up's stop: the queue goes once no worker runs and no task or
// unmerged result is left in it (a later call makes a new one).
[[nodiscard]] TvrStatus itvrBGQEnd(TvrLibraryContext* context);
int itvrBGQIsRunning();

// ---- Merge (host thread) ----
[[nodiscard]] TvrStatus TvrBackgroundSynchronize(int32_t* merged);

// ---- Task functions (worker thread) ----
[[nodiscard]] TvrStatus BgModelCreateFunc(void* ref);
[[nodiscard]] TvrStatus BgLodCreateFunc(void* segment);

void itvrRegisterBackgroundQueue();
// Before a model reference goes: its tasks and finished results are dropped
// (installed with the nodes' hook).
void itvrBGQReferenceGoing(TvrMdlref* ref);
// The same for any object (a segment with level-of-detail requests).
void itvrBGQObjectGoing(void* object);
