// The background queue and its worker thread.
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"

#include <sys/select.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/life/zom_life.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_hooks.h"
#include "tvr/tvrtoolkit/core/tvr_kept.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

namespace {

const wchar16 kQueueKey[] = u"BgndQueueData";
const wchar16 kNameresKey[] = u"__tvr_nameres_appdata__";
const wchar16 kFileTimeKey[] = u"__tvr_ptime_appdata__";


struct Record {
  int32_t kind = TVR_BGQ_MODEL_LOAD;
  wchar16 model_name[80] = {};
  TvrModel* model = nullptr;
  int16_t model_existed = 0;
  TvrMdlref* mdlref = nullptr;
  TvrBgqDoneFn callback = nullptr;
  void* client = nullptr;
  TvrBgqReleaseFn release = nullptr;  // set: the record owns the client
  void* nameres = nullptr;
  TvrSegment* segment = nullptr;
  std::vector<double> levels;
  double requested = 0.0;
  TvrSegmentRecordFn level_fn = nullptr;
  void* level_data = nullptr;
  TvrLibraryContext* context = nullptr;
  void* key = nullptr;
  int32_t state = TVR_BGQ_IDLE;  // under the task-list lock
};

struct Task {
  TvrBgqTaskFn fn = nullptr;
  void* key = nullptr;
  int32_t priority = 0;
  int16_t outline = 0;
  Record* record = nullptr;
};

struct Queue {
  std::mutex current_lock, callback_lock, task_lock, merge_lock;
  std::condition_variable wake;  // with task_lock
  std::vector<Task> tasks;
  Task current;                  // key null when none runs
  std::atomic<bool> running_fn{false};  // while a task function runs
  int32_t paused = 0;                   // pause depth: Suspends not yet resumed
  int16_t exiting = 1;
  std::atomic<std::thread::id> worker_id{};
  std::vector<Record*> merge;
  ZomThread worker;
  bool set_up = false;
};

// The host's settings of the queue outlive it: a restart keeps them.
std::atomic<TvrBgqTakeHook> g_take_hook{nullptr};
std::atomic<int16_t> g_smart{0};

// Made on first use; freed by the set-up's stop once no worker runs and
// it holds nothing (tvr_kept.h).
constinit TvrKept<Queue> g_queue;

Queue& queue() { return g_queue.get(); }

void destroy_record(void* value) {
  auto* rec = static_cast<Record*>(value);
  // A client no completion callback took (task flushed or dropped, creation
  // failed) goes with its record.
  if (rec && rec->release && rec->client) rec->release(rec->client);
  delete rec;
}

// The completion callback takes over a client the record owns.
void* hand_over_client(Record* rec) {
  void* client = rec->client;
  if (rec->release) rec->client = nullptr;
  return client;
}
void destroy_file_time(void* value) { delete static_cast<TvrFileTime*>(value); }

Record* find_record(void* key, TvrStatus* rc) {
  void* value = nullptr;
  TvrStatus r = TvrObjectGetAppdataPointer(key, kQueueKey, &value);
  if (rc) *rc = r;
  return r == TVR_OK ? static_cast<Record*>(value) : nullptr;
}

TvrStatus attach_record(void* key, Record* rec) {
  TvrStatus rc = TvrObjectSetAppdataPointer(key, kQueueKey, rec);
  if (rc != TVR_OK) {
    delete rec;
    return rc;
  }
  TvrObjectSetAppdataDestroyFunc(key, kQueueKey, destroy_record);
  return TVR_OK;
}

bool env_smart_load() {
  static const bool set = std::getenv("TVR_SMART_LOAD") != nullptr;
  return set;
}
bool smart_on() { return g_smart.load(std::memory_order_relaxed) || env_smart_load(); }

int16_t object_has_outline(void* object) {
  if (itvrObjectIsA(object, TVR_T_MDLREF)) {
    auto* s = static_cast<TvrMdlscheme*>(static_cast<TvrMdlref*>(object)->hh.p_host_object);
    return s && itvrBoxIsChanged(&s->outline) == 0 ? 1 : 0;
  }
  if (itvrObjectIsA(object, TVR_T_SEGMENT)) {
    void* host = static_cast<TvrSegment*>(object)->hh.p_host_object;
    if (!itvrObjectIsA(host, TVR_T_GPU)) return 0;
    return itvrBoxIsChanged(&static_cast<TvrGPU*>(host)->outline) == 0 ? 1 : 0;
  }
  dbg_err_crash("_itvrBGQObjectHasOutline", "Object type not handled");
  return 0;
}

bool debug_log() { return tvrGetDebugOption(TVR_DBG_BACKGROUND) != 0; }

// Caller holds the task-list lock.
void free_entry(Queue& q, size_t index) {
  if (index >= q.tasks.size()) return;
  Record* rec = q.tasks[index].record;
  if (rec->state != TVR_BGQ_QUEUED) dbg_err_crash("itvrBGQFreeEntry", "Unexpected task state");
  rec->state = TVR_BGQ_IDLE;
  q.tasks.erase(q.tasks.begin() + static_cast<std::ptrdiff_t>(index));
}

void merge_append(Record* rec) {
  Queue& q = queue();
  std::lock_guard<std::mutex> g(q.merge_lock);
  rec->context = itvrGetContext();
  q.merge.push_back(rec);
}

void purge_merged(void* key) {
  Queue& q = queue();
  std::lock_guard<std::mutex> g(q.merge_lock);
  // The object's app data owns the record; it goes with the object.
  q.merge.erase(std::remove_if(q.merge.begin(), q.merge.end(),
                               [key](Record* r) { return r->key == key; }),
                q.merge.end());
}

void idle_wait(Queue& q, std::unique_lock<std::mutex>& tasks) {
  q.wake.wait_for(tasks, std::chrono::milliseconds(100));
}

void process(TvrLibraryContext* context) {
  Queue& q = queue();
  q.worker_id.store(std::this_thread::get_id());  // before any task can ask
  itvrSetThreadContext(context);
  if (tvrGetDebugOption(TVR_DBG_MEMORY_USE)) itvrReportObjectMemory();
  for (;;) {
    std::unique_lock<std::mutex> cur(q.current_lock);
    std::unique_lock<std::mutex> tasks(q.task_lock);
    if (q.exiting) return;
    bool run = false;
    if (q.paused || q.tasks.empty()) {
      if (debug_log()) itvrLogf("No Tasks on queue..\n");
    } else if (q.tasks.front().priority <= 0 || !smart_on()) {
      run = true;
    } else if (debug_log()) {
      itvrLogf("Tasks exist, but none of useful priority...\n");
    }
    if (!run) {
      cur.unlock();
      idle_wait(q, tasks);
      continue;
    }
    Task t = q.tasks.front();
    if (debug_log()) itvrLogf("Processing item of priority %d\n", t.priority);
    if (t.record->state != TVR_BGQ_QUEUED)
      dbg_err_crash("itvrBGQProcess", "Unexpected task state");
    q.current = t;
    free_entry(q, 0);
    t.record->state = TVR_BGQ_TAKEN;
    tasks.unlock();
    if (TvrBgqTakeHook hook = g_take_hook.load()) hook(t.key);
    {
      std::unique_lock<std::mutex> cb(q.callback_lock);
      q.running_fn = true;
      cur.unlock();
      t.fn(t.key);
      q.running_fn = false;
    }
    std::lock_guard<std::mutex> g(q.current_lock);
    q.current.key = nullptr;
  }
}

// Shows the loaded model at every node that showed a merged reference.
struct MergeWalk {
  const std::vector<TvrMdlref*>* refs;
  std::vector<TvrNode*> hits;
};
int collect_node(TvrNode* node, void* data) {
  auto* w = static_cast<MergeWalk*>(data);
  if (node->ref && std::find(w->refs->begin(), w->refs->end(), node->ref) != w->refs->end())
    w->hits.push_back(node);
  return 0;
}

void reshow_node(TvrNode* node) {
  TvrModel* model = node->ref->model;
  TvrMdlscheme* scheme = nullptr;
  if (!model || TvrModelFindMdlscheme(model, nullptr, &scheme) != TVR_OK || !scheme) return;
  if (itvrNodeChangeMdlscheme(node, scheme) != TVR_OK) return;
  for (int i = 0; i < scheme->mdlrefs.count; ++i) {
    auto* r = static_cast<TvrMdlref*>(scheme->mdlrefs.array[i]);
    TvrMdlscheme* s = nullptr;
    if (!r->model || TvrModelFindMdlscheme(r->model, nullptr, &s) != TVR_OK || !s) continue;
    TvrNode* child = nullptr;
    TvrNodeCreateChild(node, r, nullptr, s, &child);
  }
}

void merge_scenes(const std::vector<TvrMdlref*>& refs) {
  int32_t count = 0;
  void** scenes = nullptr;
  if (itvrSceneMgrGetList(&count, &scenes) != TVR_OK) return;
  MergeWalk w{&refs, {}};
  for (int i = 0; i < count; ++i) {
    auto* scene = static_cast<TvrScene*>(scenes[i]);
    if (scene->root) itvrNodeTraverse(scene->root, 1, collect_node, &w);
  }
  for (TvrNode* n : w.hits) reshow_node(n);
}

TvrStatus merge_all(int32_t* merged) {
  Queue& q = queue();
  std::vector<TvrMdlref*> refs;
  int32_t count = 0;
  for (;;) {
    Record* rec = nullptr;
    {
      std::lock_guard<std::mutex> g(q.merge_lock);
      if (q.merge.empty()) break;
      rec = q.merge.front();
      q.merge.erase(q.merge.begin());
    }
    if (rec->kind == TVR_BGQ_MODEL_LOAD) {
      TvrMdlref* ref = rec->mdlref;
      // The reference's use moves from the placeholder to the loaded model.
      if (ref->model) itvrObjectDropUse(ref->model);
      ref->model = rec->model;
      if (rec->model) itvrObjectAddUse(rec->model);
      ref->model_rev = 0;
      refs.push_back(ref);
      count++;
    } else if (rec->kind == TVR_BGQ_LOD) {
      itvrSegmentSetPrimdataFlag(rec->segment, rec->requested, 0);
    } else {
      dbg_err_crash("itvrMergeBackgroundToMain", "Unknown background type");
    }
    TvrStatus rc = TVR_OK;
    Record* held = find_record(rec->key, &rc);
    if (held != rec || rec->state != TVR_BGQ_TAKEN) {
      dbg_err_crash("TvrBackgroundSynchronize", "TvrBackgroundSynchronize: Bad task state");
      continue;
    }
    if (rec->kind == TVR_BGQ_LOD) {
      auto it = std::find(rec->levels.begin(), rec->levels.end(), rec->requested);
      if (it == rec->levels.end())
        dbg_err_crash("TvrBackgroundSynchronize",
                      "TvrBackgroundSynchronize: Can't find loaded lod in list!\n");
      else
        rec->levels.erase(it);
    }
    // The app data's destroy function frees the record.
    if (TvrObjectDeleteAppdata(rec->key, kQueueKey) != TVR_OK)
      dbg_err_crash("TvrBackgroundSynchronize",
                    "TvrBackgroundSynchronize: Failed to delete TVR_BGQ_APPDATA");
  }
  if (count > 0) merge_scenes(refs);
  if (merged) *merged = count;
  return TVR_OK;
}

}  // namespace

// ---- Queueing ----

TvrStatus itvrBGQQueueModelLoad(const wchar16* name, TvrMdlscheme* scheme, int32_t id,
                                const double* placement, TvrBgqDoneFn done, TvrMdlref** out,
                                void* client, void* nameres, int16_t queue_it,
                                TvrBgqReleaseFn release) {
  TvrLibraryContext* c = itvrGetContext();
  if (!c) return TVR_NOT_STARTED;
  TvrMdlref* ref = nullptr;
  TvrStatus rc = TvrMdlschemeCreateMdlref(scheme, id, placement,
                                          static_cast<TvrModel*>(c->placeholder_model), &ref);
  if (rc == TVR_OK && queue_it == 1) {
    auto* rec = new Record;
    rc = itvrNameCopy(name, rec->model_name);
    if (rc != TVR_OK) {
      delete rec;
    } else {
      rec->mdlref = ref;
      rec->callback = done;
      rec->client = client;
      rec->release = release;
      rec->nameres = nameres;
      rec->key = ref;
      rc = attach_record(ref, rec);
      if (rc == TVR_OK) {
        rc = itvrBGQAppend(BgModelCreateFunc, ref, 0);
        if (rc != TVR_OK) rec->client = nullptr;  // the caller keeps it
      }
    }
  }
  if (out) *out = ref;
  return rc;
}

TvrStatus itvrBGQQueueModel(const wchar16* name, TvrMdlscheme* scheme, int32_t id,
                            const double* placement, TvrBgqDoneFn done, TvrMdlref** out,
                            void* client) {
  return itvrBGQQueueModelLoad(name, scheme, id, placement, done, out, client, nullptr, 1);
}

TvrStatus itvrBGQAppend(TvrBgqTaskFn fn, void* key, int32_t priority) {
  TvrStatus rc = TVR_OK;
  Record* rec = find_record(key, &rc);
  if (!rec) return rc;
  int16_t outline = object_has_outline(key);
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> g(q.task_lock);
    if (rec->state == TVR_BGQ_IDLE) {
      rec->state = TVR_BGQ_QUEUED;
      q.tasks.push_back(Task{fn, key, priority, outline, rec});
    } else if (rec->state == TVR_BGQ_QUEUED) {
      auto it = std::find_if(q.tasks.begin(), q.tasks.end(),
                             [key](const Task& t) { return t.key == key; });
      if (it == q.tasks.end())
        tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrBGQAppend: Can't find anticipated job entry");
      else if (priority < it->priority)
        it->priority = priority;
    }
  }
  q.wake.notify_one();
  return TVR_OK;
}

TvrStatus itvrBGQAppendModelLoad(TvrMdlref* ref, int32_t depth) {
  // The drawing code offers every placeholder it meets; one that holds no
  // queue record (a foreground load) is simply not queued.
  (void)itvrBGQAppend(BgModelCreateFunc, ref, depth - 65);
  return TVR_OK;
}

TvrStatus itvrBGQMarkRunnable() {
  Queue& q = queue();
  std::lock_guard<std::mutex> g(q.task_lock);
  bool smart = smart_on();
  for (Task& t : q.tasks) t.priority = !smart ? 1 : (t.outline ? 1 : 0);
  return TVR_OK;
}

TvrStatus itvrBGQSortTasks() {
  Queue& q = queue();
  std::lock_guard<std::mutex> g(q.task_lock);
  std::stable_sort(q.tasks.begin(), q.tasks.end(),
                   [](const Task& a, const Task& b) { return a.priority < b.priority; });
  return TVR_OK;
}

TvrStatus itvrBGQRequestLod(TvrSegment* segment, double level, TvrSegmentRecordFn fn,
                            void* data) {
  TvrStatus rc = itvrObjectBeginChange(segment, TVR_T_SEGMENT);
  if (rc != TVR_OK) return rc;
  Record* rec = find_record(segment, nullptr);
  if (!rec) {
    rec = new Record;
    rec->kind = TVR_BGQ_LOD;
    rec->segment = segment;
    rec->key = segment;
    rec->levels.push_back(level);
    rec->level_fn = fn;
    rec->level_data = data;
    rc = attach_record(segment, rec);
    if (rc != TVR_OK) return rc;
  } else {
    std::lock_guard<std::mutex> g(queue().task_lock);  // the worker reads the list
    if (std::find(rec->levels.begin(), rec->levels.end(), level) == rec->levels.end())
      rec->levels.push_back(level);
  }
  return itvrSegmentRecordPrimdata(segment, level, fn, nullptr, data, 1);
}

TvrStatus itvrBGQSetLodRequest(TvrSegment* segment, double level) {
  TvrStatus rc = TVR_OK;
  Record* rec = find_record(segment, &rc);
  if (!rec) return rc;
  bool found = false;
  {
    std::lock_guard<std::mutex> g(queue().task_lock);
    if (rec->state == TVR_BGQ_TAKEN) return TVR_OK;  // the running task keeps its level
    for (double l : rec->levels)
      if (l > level - kTvrLodTolerance && l < level + kTvrLodTolerance) {
        // The listed level itself, so the merge's exact removal finds it.
        rec->requested = l;
        found = true;
        break;
      }
    if (!found) rec->requested = level;
  }
  if (found) return itvrBGQAppend(BgLodCreateFunc, segment, 0);
  dbg_err_crash("itvrBGQSetLodRequest", "ERROR: Cannot find requested lod in list of appdata lods!\n");
  return rc;
}

// ---- Control ----

TvrStatus itvrBGQSuspend() {
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> g(q.task_lock);
    q.paused++;
  }
  // A task function pausing the queue cannot wait for itself; only one task
  // runs at a time, so none can start behind it.
  if (std::this_thread::get_id() == q.worker_id.load()) return TVR_OK;
  // The worker takes a task under the current-entry lock and lets it go only
  // once it holds the callback lock, which it keeps while the task function
  // runs. Taking both in that order therefore waits for a task taken just
  // before the switch was set, as well as for one running; afterwards the
  // worker sees the switch on its next pass and starts nothing.
  std::lock_guard<std::mutex> cur(q.current_lock);
  std::lock_guard<std::mutex> cb(q.callback_lock);
  return TVR_OK;
}

TvrStatus itvrBGQResume() {
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> g(q.task_lock);
    if (q.paused == 0) return TVR_STATE;
    if (--q.paused > 0) return TVR_OK;
  }
  q.wake.notify_one();
  return TVR_OK;
}

void itvrBGQSetTakeHook(TvrBgqTakeHook hook) { g_take_hook.store(hook); }

TvrBgqPause::TvrBgqPause() : status_(itvrBGQSuspend()) {}

TvrBgqPause::~TvrBgqPause() {
  // A pause that held is always there to resume: anything else is a
  // Resume without its Suspend somewhere else.
  if (status_ == TVR_OK && itvrBGQResume() != TVR_OK)
    dbg_err_crash("TvrBgqPause", "the background queue was resumed behind a pause");
}

TvrStatus TvrBackgroundSetSmartLoad(int16_t on) {
  g_smart.store(on ? 1 : 0);
  if (Queue* q = g_queue.peek()) q->wake.notify_one();
  return TVR_OK;
}

TvrStatus TvrBackgroundGetSmartLoad(int16_t* out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = g_smart.load();
  return TVR_OK;
}

TvrStatus itvrBGQRemoveObjectTasks(void* object) {
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> g(q.task_lock);
    for (size_t i = q.tasks.size(); i-- > 0;)
      if (q.tasks[i].key == object) {
        if (debug_log()) itvrLogf("removing pending entry\n");
        free_entry(q, i);
      }
  }
  std::lock_guard<std::mutex> cur(q.current_lock);
  if (q.current.key == object) {
    if (debug_log()) itvrLogf("waiting for callback to finish\n");
    // The worker clears its entry under the current-entry lock we hold, so
    // the task function may have returned already; wait for it either way.
    std::lock_guard<std::mutex> cb(q.callback_lock);
    q.current.key = nullptr;
    if (debug_log()) itvrLogf("finished waiting for in process entry\n");
  }
  purge_merged(object);
  return TVR_OK;
}

void itvrBGQObjectGoing(void* object) {
  // Only an object that holds a queue record can have tasks or results; with
  // no queue there is none.
  const Queue* q = g_queue.peek();
  if (q != nullptr && q->set_up && find_record(object, nullptr) && itvrBGQRemoveObjectTasks(object) != TVR_OK)
    dbg_err_crash("itvrBGQObjectGoing", "the object's tasks could not be removed");
}

void itvrBGQReferenceGoing(TvrMdlref* ref) { itvrBGQObjectGoing(ref); }

TvrStatus itvrBGQFlush() {
  Queue& q = queue();
  std::lock_guard<std::mutex> cur(q.current_lock);
  std::lock_guard<std::mutex> cb(q.callback_lock);
  {
    std::lock_guard<std::mutex> g(q.task_lock);
    for (size_t i = q.tasks.size(); i-- > 0;) free_entry(q, i);
  }
  // The merge changes scenes and app data only: it takes no queue lock but
  // the merge lock, so it runs outside the task-list lock.
  return merge_all(nullptr);
}

TvrStatus itvrBGQWaitCallback() {
  std::lock_guard<std::mutex> g(queue().callback_lock);
  return TVR_OK;
}

TvrStatus itvrBGQGetTaskCount(int32_t* out) {
  if (!out) return TVR_NULL_OUTPUT;
  std::lock_guard<std::mutex> g(queue().task_lock);
  *out = static_cast<int32_t>(queue().tasks.size());
  return TVR_OK;
}

TvrStatus itvrBGQGetMergeCount(int32_t* out) {
  if (!out) return TVR_NULL_OUTPUT;
  std::lock_guard<std::mutex> g(queue().merge_lock);
  *out = static_cast<int32_t>(queue().merge.size());
  return TVR_OK;
}

TvrStatus itvrBGQGetState(TvrBgqState4* out) {
  if (!out) return TVR_NULL_OUTPUT;
  Queue& q = queue();
  std::lock_guard<std::mutex> cur(q.current_lock);
  {
    std::lock_guard<std::mutex> g(q.task_lock);
    out->queued = static_cast<int32_t>(q.tasks.size());
  }
  out->taken = q.current.key ? 1 : 0;
  out->running = q.running_fn ? 1 : 0;
  std::lock_guard<std::mutex> m(q.merge_lock);
  out->unmerged = static_cast<int32_t>(q.merge.size());
  return TVR_OK;
}

TvrStatus itvrBGQGetTaskPriority(const void* key, int32_t* out) {
  if (!out) return TVR_NULL_OUTPUT;
  Queue& q = queue();
  std::lock_guard<std::mutex> g(q.task_lock);
  for (const Task& t : q.tasks)
    if (t.key == key) {
      *out = t.priority;
      return TVR_OK;
    }
  return TVR_NOT_FOUND;
}

// ---- Life ----

TvrStatus itvrBGQSetup(TvrLibraryContext* context) {
  Queue& q = queue();
  if (!q.set_up) {
    TvrLibraryContext* c = nullptr;
    itvrPushContext(&c);
    q.set_up = true;
  }
  (void)context;
  return TVR_OK;
}

TvrStatus itvrBGQEnd(TvrLibraryContext*) {
  // What a host has not merged yet, and a pause not yet resumed, stay with
  // the queue.
  g_queue.release([](Queue& q) {
    if (q.worker.joinable()) return true;
    {
      std::lock_guard<std::mutex> tasks(q.task_lock);
      if (!q.tasks.empty() || q.paused != 0) return true;
    }
    std::lock_guard<std::mutex> merging(q.merge_lock);
    return !q.merge.empty();
  });
  return TVR_OK;
}

int itvrBGQIsRunning() { return queue().worker.joinable() ? 1 : 0; }

TvrStatus itvrBGQStart(TvrLibraryContext* context) {
  Queue& q = queue();
  if (tvrGetSessionFlag(TVR_FLAG_NO_WORKER) || q.worker.joinable()) return TVR_OK;
  {
    std::lock_guard<std::mutex> g(q.task_lock);
    q.exiting = 0;
  }
  // Without a thread (a process run without threads) the queue works as
  // with no worker asked for.
  q.worker = zom_thread_start(ZOM_THREAD_GRAPHICS_WORKER, [context] { process(context); });
  q.worker_id.store(q.worker.get_id());
  return TVR_OK;
}

TvrStatus itvrBGQShutdown(TvrLibraryContext*) {
  Queue& q = queue();
  if (!q.worker.joinable()) return TVR_OK;
  {
    std::lock_guard<std::mutex> g(q.task_lock);
    q.exiting = 1;
  }
  q.wake.notify_all();
  TvrStatus rc = itvrBGQFlush();
  q.worker.join();
  q.worker_id.store(std::thread::id{});
  return rc;
}

// ---- Merge ----

TvrStatus TvrBackgroundSynchronize(int32_t* merged) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  return merge_all(merged);
}

// ---- Task functions ----

TvrStatus BgModelCreateFunc(void* key) {
  auto no_interactive = tvrHostHooks().set_no_interactive_load;
  int previous = no_interactive ? no_interactive(1) : 0;
  Record* rec = find_record(key, nullptr);
  if (!rec) {
    dbg_err_crash("BgModelCreateFunc", "BgModelCreateFunc: Can't find bgq app data");
    return TVR_OK;
  }
  TvrFileTime time{};
  TvrStatus rc = TvrModelCreate(rec->model_name, &rec->model);
  if (rc == TVR_EXISTS) {
    rec->model_existed = 1;
    if (rec->callback) rec->callback(rec->model, 1, hand_over_client(rec));
  } else if (rc == TVR_OK) {
    if (rec->nameres) {
      TvrObjectSetAppdataPointer(rec->model, kNameresKey, rec->nameres);
      auto* copy = new TvrFileTime(time);
      if (TvrObjectSetAppdataPointer(rec->model, kFileTimeKey, copy) == TVR_OK)
        TvrObjectSetAppdataDestroyFunc(rec->model, kFileTimeKey, destroy_file_time);
      else
        delete copy;
    }
    if (rec->callback) rec->callback(rec->model, 0, hand_over_client(rec));
  } else {
    rec->model = nullptr;
  }
  merge_append(rec);
  if (no_interactive) no_interactive(previous);
  return TVR_OK;
}

TvrStatus BgLodCreateFunc(void* key) {
  Record* rec = find_record(key, nullptr);
  if (!rec) return TVR_OK;
  if (rec->key != key) dbg_err_crash("BgLodCreateFunc", "BgLodCreateFunc: key mismatch");
  itvrSegmentRecordPrimdata(rec->segment, rec->requested, rec->level_fn, nullptr,
                            rec->level_data, 2);
  merge_append(rec);
  return TVR_OK;
}

void itvrRegisterBackgroundQueue() {
  itvrStartupSetEntry(TVR_STEP_QUEUE_SETUP, itvrBGQSetup, itvrBGQEnd);
  itvrStartupSetEntry(TVR_STEP_QUEUE_WORKER, itvrBGQStart, itvrBGQShutdown);
}
