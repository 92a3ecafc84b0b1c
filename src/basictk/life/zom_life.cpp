// The settings record, the thread roles and the table's runner.
#include "basictk/life/zom_life.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/report/dbg_err.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

ZomProcessSettings g_settings;
std::atomic<bool> g_settingsFrozen{false};

// A library thread's role until it is given one; threads the library did
// not start are host threads (t_library false).
thread_local ZomThreadRole t_role = ZOM_THREAD_UNKNOWN;
thread_local bool t_library = false;

std::atomic<ZomThreadCheckFailed> g_checkHandler{nullptr};

// The rows running now, in start order. The lock keeps two hosts' first
// calls apart; rows never call the runner.
std::mutex g_runLock;
std::vector<const ZomRow*>* g_running = nullptr;  // made at a start, freed at the stop
bool g_exitHooked = false;  // the callback is added once a load

// ---- The threads the library started ----
//
// Every thread of zom_thread_start is listed here until it is joined, with
// the row that owns it. The list's lock also guards the running rows' list
// and the row being started, which the start reads to find a thread's row.

std::mutex g_threadsLock;
std::vector<std::shared_ptr<ZomThreadEntry>>* g_threads = nullptr;  // made at a start, freed empty at the stop
const ZomRow* g_starting = nullptr;  // the row whose start runs now
bool g_threadsOn = false;            // the threads row runs threaded

}  // namespace

struct ZomThreadEntry {
  std::thread thread;
  std::thread::id id;
  ZomThreadRole role = ZOM_THREAD_UNKNOWN;
  const ZomRow* row = nullptr;  // the owner, whose stop joins it once left to it
  bool left = false;            // handed to the row (under g_threadsLock)
  std::atomic<bool> ended{false};
  std::mutex joinLock;  // one join at a time; the thread is joined once
};

namespace {

void unlist(const ZomThreadEntry* e) {
  std::lock_guard<std::mutex> hold(g_threadsLock);
  if (g_threads == nullptr) return;
  for (size_t i = 0; i < g_threads->size(); ++i)
    if ((*g_threads)[i].get() == e) {
      g_threads->erase(g_threads->begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void joinEntry(ZomThreadEntry& e) {
  {
    std::lock_guard<std::mutex> hold(e.joinLock);
    if (e.thread.joinable()) e.thread.join();
  }
  unlist(&e);
}

// Joins the threads left to row (nullptr: the threads row's, the owner of
// those no other row names), or only those of every row that have ended.
// Not under the list's lock: a thread may start another as it ends.
void joinLeft(const ZomRow* row, bool endedOnly) {
  std::vector<std::shared_ptr<ZomThreadEntry>> left;
  {
    std::lock_guard<std::mutex> hold(g_threadsLock);
    if (g_threads == nullptr) return;
    for (const auto& e : *g_threads)
      if (e->left && (endedOnly ? e->ended.load() : e->row == row)) left.push_back(e);
  }
  for (const auto& e : left) joinEntry(*e);
}

bool libraryThreadsExist() {
  return __atomic_load_n(&thrThread::c_iThreadsInUse, __ATOMIC_ACQUIRE) != 0;
}

void defaultCheckFailed(const char* entry, uint32_t roles, ZomThreadRole actual) {
  std::fprintf(stderr, "thread check failed: %s called on a %s thread (allowed roles 0x%x)\n",
               entry ? entry : "?", zom_thread_role_name(actual), static_cast<unsigned>(roles));
  std::fflush(stderr);
  std::abort();
}

// Why this thread's last start or listing refused its table.
thread_local ZizThreadKept<std::string> t_failure;

// The layers below first, each once, then the layer's own rows.
void flatten(const ZomLayer& top, std::vector<const ZomLayer*>& seen, std::vector<const ZomRow*>& out) {
  for (const ZomLayer* l : seen)
    if (l == &top) return;
  seen.push_back(&top);
  if (top.below != nullptr) flatten(*top.below, seen, out);
  if (top.more_below != nullptr)
    for (const ZomLayer* const* l = top.more_below; *l != nullptr; ++l) flatten(**l, seen, out);
  for (int32_t i = 0; i < top.count; ++i) out.push_back(&top.rows[i]);
}

int32_t indexOf(const std::vector<const ZomRow*>& rows, const char* name) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (std::strcmp(rows[i]->name, name) == 0) return static_cast<int32_t>(i);
  return -1;
}

// The rows of top in start order: each after the rows it names, else in the
// order the layers list them (the first listed of the rows free to start
// goes next). False, with t_failure set, for a name given twice, a row after
// one the table lacks, or a cycle. Tables are a few dozen rows: the
// quadratic walk costs nothing beside the rows' own starts.
bool orderTable(const ZomLayer& top, std::vector<const ZomRow*>& out) {
  std::vector<const ZomRow*> rows;
  std::vector<const ZomLayer*> seen;
  flatten(top, seen, rows);
  t_failure->clear();
  const size_t n = rows.size();
  std::vector<std::vector<int32_t>> before(n);  // the rows each row comes after
  for (size_t i = 0; i < n; ++i) {
    if (indexOf(rows, rows[i]->name) != static_cast<int32_t>(i)) {
      *t_failure = std::string("the row \"") + rows[i]->name + "\" stands twice in the table";
      return false;
    }
    for (const char* name : rows[i]->after) {
      if (name == nullptr) continue;
      const int32_t j = indexOf(rows, name);
      if (j < 0) {
        *t_failure = std::string("the row \"") + rows[i]->name + "\" comes after \"" + name +
                    "\", which the table lacks";
        return false;
      }
      before[i].push_back(j);
    }
  }
  std::vector<bool> placed(n, false);
  out.clear();
  while (out.size() < n) {
    size_t next = n;
    for (size_t i = 0; i < n && next == n; ++i) {
      if (placed[i]) continue;
      bool free = true;
      for (int32_t j : before[i]) free = free && placed[static_cast<size_t>(j)];
      if (free) next = i;
    }
    if (next == n) {
      *t_failure = "the rows";
      for (size_t i = 0; i < n; ++i)
        if (!placed[i]) *t_failure += std::string(" \"") + rows[i]->name + "\"";
      *t_failure += " come after each other";
      return false;
    }
    placed[next] = true;
    out.push_back(rows[next]);
  }
  return true;
}

bool isRunning(const ZomRow* row) {
  for (const ZomRow* r : *g_running)
    if (r == row) return true;
  return false;
}

// Stops the running rows from the last back to index from, in reverse.
void stopFrom(size_t from) {
  while (g_running->size() > from) {
    const ZomRow* row = g_running->back();
    {
      std::lock_guard<std::mutex> hold(g_threadsLock);
      g_running->pop_back();
    }
    if (row->stop != nullptr) row->stop();
    joinLeft(row, false);
  }
}

// The serious-error exit runs the same stops as a host's end.
void stopAtSeriousError(int /*status*/) {
  std::unique_lock<std::mutex> hold(g_runLock, std::try_to_lock);
  // A failure inside a row's own start or stop ends without them.
  if (hold.owns_lock() && g_running != nullptr) stopFrom(0);
}

// ---- The base layer's rows ----

// "ZOM_DEBUG_WAIT": seconds to wait (at most an hour); a value that is no
// number waits 10.
int32_t debugWaitSeconds(const char* value) {
  char* end = nullptr;
  errno = 0;
  const long secs = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || errno != 0) return 10;
  return static_cast<int32_t>(std::clamp(secs, 0L, 3600L));
}

// The variable's value, else the second's; "" when neither names one.
std::string environment(const char* name, const char* otherwise = nullptr) {
  const char* v = std::getenv(name);
  if ((v == nullptr || *v == '\0') && otherwise != nullptr) v = std::getenv(otherwise);
  return v != nullptr ? v : "";
}

void readNetwork(ZomProcessSettings& s) {
  s.ca_file = environment("ZOM_CA_FILE");
  s.http_proxy = environment("http_proxy");
  s.https_proxy = environment("https_proxy", "HTTPS_PROXY");
  s.no_proxy = environment("no_proxy", "NO_PROXY");
}

bool startSettings() {
  if (!g_settingsFrozen.load()) {
    g_settings = zom_settings_from_environment();
    g_settingsFrozen.store(true);
  }
  if (g_settings.debug_wait_secs > 0) {
    // The trace channel: a host's own standard output stays its own while
    // the trace is redirected.
    out_printf("Sleeping %d secs ... \n", static_cast<int>(g_settings.debug_wait_secs));
    std::this_thread::sleep_for(std::chrono::seconds(g_settings.debug_wait_secs));
    out_printf(" ... Done\n");
  }
  return true;
}

// The thrThreads of the base library start through the same door.
void* thrStart(void (*entry)(thrThread*), thrThread* thread, uint32_t role) {
  ZomThread t = zom_thread_start(static_cast<ZomThreadRole>(role), [entry, thread] { entry(thread); });
  if (!t.joinable()) return nullptr;
  return new ZomThread(std::move(t));
}
void thrJoin(void* handle) { delete static_cast<ZomThread*>(handle); }
void thrLeave(void* handle) {
  auto* t = static_cast<ZomThread*>(handle);
  t->leave_to_row();
  delete t;
}
constexpr thrThreadStarter kThrStarter = {thrStart, thrJoin, thrLeave};

// Threading is switched on once, here, before any part can start a thread:
// from then on every lock of the base library is real, whichever part runs.
bool startThreads() {
  if (!g_settings.threaded) return true;
  thrSetThreadStarter(&kThrStarter);
  thrEnableThreading();
  if (!thrIsThreadingEnabled()) return false;
  thrAddActiveThreads(1);
  std::lock_guard<std::mutex> hold(g_threadsLock);
  g_threadsOn = true;
  return true;
}

// The threads left to this row end before the locks may become no-ops.
void stopThreads() {
  if (!g_settings.threaded) return;
  {
    std::lock_guard<std::mutex> hold(g_threadsLock);
    g_threadsOn = false;
  }
  joinLeft(nullptr, false);
  thrRemoveActiveThreads(1);
}

constexpr ZomRow kBaseRows[] = {
    {"settings", startSettings, nullptr, ZOM_THREAD_HOST},
    {"threads", startThreads, stopThreads, ZOM_THREAD_HOST, {"settings"}},
};

}  // namespace

constinit const ZomLayer kZomBaseLayer = {"base", nullptr, kBaseRows,
                                          static_cast<int32_t>(sizeof kBaseRows / sizeof kBaseRows[0])};

// ---- Settings ----

bool zom_settings_set(const ZomProcessSettings& settings) {
  if (g_settingsFrozen.load() || libraryThreadsExist()) return false;
  g_settings = settings;
  g_settingsFrozen.store(true);
  return true;
}

const ZomProcessSettings& zom_settings() { return g_settings; }

ZomProcessSettings zom_settings_from_environment() {
  ZomProcessSettings s;
  const char* wait = std::getenv("ZOM_DEBUG_WAIT");
  if (wait != nullptr) s.debug_wait_secs = debugWaitSeconds(wait);
  readNetwork(s);
  return s;
}

void zom_settings_reread_network() { readNetwork(g_settings); }

// ---- Thread roles ----

void zom_thread_set_role(ZomThreadRole role) {
  t_role = role;
  t_library = true;
}
ZomThreadRole zom_thread_role() { return t_library ? t_role : ZOM_THREAD_HOST; }

const char* zom_thread_role_name(ZomThreadRole role) {
  switch (role) {
    case ZOM_THREAD_HOST: return "host";
    case ZOM_THREAD_GRAPHICS_WORKER: return "graphics worker";
    case ZOM_THREAD_CONNECTOR_WORKER: return "connector worker";
    case ZOM_THREAD_DOWNLOAD_POOL: return "download pool";
    case ZOM_THREAD_HTTP_BINDING: return "HTTP binding";
    case ZOM_THREAD_URLMON_BINDING: return "urlmon binding";
    case ZOM_THREAD_READ_AHEAD: return "read-ahead";
    case ZOM_THREAD_DRAW_HELPER: return "draw helper";
    case ZOM_THREAD_PART_HELPER: return "part helper";
    case ZOM_THREAD_ALARM: return "alarm";
    case ZOM_THREAD_CHILD_THREAD: return "child thread";
    case ZOM_THREAD_SERVER_CONNECTION: return "server connection";
    case ZOM_THREAD_BENCH_PEER: return "benchmark peer";
    case ZOM_THREAD_BENCH_LOAD: return "benchmark load";
    default: return "unknown";
  }
}

bool zom_on_thread(uint32_t roles) { return (static_cast<uint32_t>(zom_thread_role()) & roles) != 0; }

void zom_thread_check_set_handler(ZomThreadCheckFailed handler) { g_checkHandler.store(handler); }

void zom_thread_check_failed(const char* entry, uint32_t roles) {
  ZomThreadCheckFailed handler = g_checkHandler.load();
  (handler != nullptr ? handler : defaultCheckFailed)(entry, roles, zom_thread_role());
}

// ---- Starting threads ----

ZomThread& ZomThread::operator=(ZomThread&& other) noexcept {
  if (this != &other) {
    join();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

void ZomThread::join() {
  if (entry_ == nullptr) return;
  std::shared_ptr<ZomThreadEntry> e = std::move(entry_);
  joinEntry(*e);
}

void ZomThread::leave_to_row() {
  if (entry_ == nullptr) return;
  std::lock_guard<std::mutex> hold(g_threadsLock);
  entry_->left = true;
  entry_.reset();
}

std::thread::id ZomThread::get_id() const noexcept { return entry_ ? entry_->id : std::thread::id(); }

ZomThread zom_thread_start(ZomThreadRole role, std::function<void()> fn) {
  // Threads left to their rows that have ended are joined now, so that
  // starting many (alarms, say) does not keep many.
  joinLeft(nullptr, true);
  auto e = std::make_shared<ZomThreadEntry>();
  e->role = role;
  {
    std::lock_guard<std::mutex> hold(g_threadsLock);
    if (!g_threadsOn) return ZomThread();
    // The owner: the row starting now, else the last running row, that
    // names the role; else the threads row (nullptr).
    if (role != ZOM_THREAD_UNKNOWN) {
      if (g_starting != nullptr && (g_starting->roles & role) != 0) e->row = g_starting;
      for (size_t i = g_running->size(); e->row == nullptr && i-- > 0;)
        if (((*g_running)[i]->roles & role) != 0) e->row = (*g_running)[i];
    }
    if (g_threads == nullptr) g_threads = new std::vector<std::shared_ptr<ZomThreadEntry>>();
    g_threads->push_back(e);
  }
  ZomThreadEntry* raw = e.get();
  try {
    // The entry outlives the thread: the list holds it until the join.
    std::lock_guard<std::mutex> hold(e->joinLock);
    e->thread = std::thread([raw, role, fn = std::move(fn)] {
      t_role = role;
      t_library = true;
      // Also when the thread ends itself (pthread_exit unwinds it).
      struct Ended {
        ZomThreadEntry* e;
        ~Ended() { e->ended.store(true); }
      } ended{raw};
      fn();
    });
    e->id = e->thread.get_id();
  } catch (const std::system_error&) {
    unlist(raw);
    return ZomThread();
  }
  ZomThread t;
  t.entry_ = std::move(e);
  return t;
}

int32_t zom_thread_count(uint32_t roles) {
  std::lock_guard<std::mutex> hold(g_threadsLock);
  int32_t n = 0;
  if (g_threads != nullptr)
    for (const auto& e : *g_threads)
      if (roles == ZOM_THREAD_ANY || (static_cast<uint32_t>(e->role) & roles) != 0) ++n;
  return n;
}

// ---- The runner ----

bool zom_life_start(const ZomLayer& top, const char* through) {
  std::vector<const ZomRow*> rows;
  if (!orderTable(top, rows)) return false;
  size_t end = rows.size();
  if (through != nullptr) {
    end = 0;
    while (end < rows.size() && std::strcmp(rows[end]->name, through) != 0) ++end;
    if (end == rows.size()) {
      *t_failure = std::string("no row \"") + through + "\" in the table";
      return false;
    }
    ++end;
  }
  std::lock_guard<std::mutex> hold(g_runLock);
  if (g_running == nullptr) g_running = new std::vector<const ZomRow*>();
  if (!g_exitHooked) g_exitHooked = add_exit_callback(&stopAtSeriousError) != 0;
  const size_t before = g_running->size();
  for (size_t i = 0; i < end; ++i) {
    const ZomRow* row = rows[i];
    if (isRunning(row)) continue;
    {
      std::lock_guard<std::mutex> threads(g_threadsLock);
      g_starting = row;
    }
    const bool started = row->start == nullptr || row->start();
    {
      std::lock_guard<std::mutex> threads(g_threadsLock);
      g_starting = nullptr;
      if (started) g_running->push_back(row);
    }
    if (!started) {
      *t_failure = std::string("the row \"") + row->name + "\" did not start";
      stopFrom(before);
      return false;
    }
  }
  return true;
}

void zom_life_stop() {
  std::lock_guard<std::mutex> hold(g_runLock);
  if (g_running == nullptr) return;
  stopFrom(0);
  // A thread's start reads the lists under the threads' lock. Every row's
  // threads were joined at its stop: an empty thread list goes too.
  std::lock_guard<std::mutex> threads(g_threadsLock);
  delete g_running;
  g_running = nullptr;
  if (g_threads != nullptr && g_threads->empty()) {
    delete g_threads;
    g_threads = nullptr;
  }
}

bool zom_life_running(const char* row) {
  std::lock_guard<std::mutex> hold(g_runLock);
  if (g_running == nullptr || row == nullptr) return false;
  for (const ZomRow* r : *g_running)
    if (std::strcmp(r->name, row) == 0) return true;
  return false;
}

int32_t zom_life_running_count() {
  std::lock_guard<std::mutex> hold(g_runLock);
  return g_running == nullptr ? 0 : static_cast<int32_t>(g_running->size());
}

const char* zom_life_failure() { return t_failure.peek() != nullptr ? t_failure.peek()->c_str() : ""; }

int32_t zom_life_rows(const ZomLayer& top, const ZomRow** rows, int32_t capacity) {
  std::vector<const ZomRow*> all;
  if (!orderTable(top, all)) return -1;
  for (int32_t i = 0; i < capacity && i < static_cast<int32_t>(all.size()); ++i) rows[i] = all[i];
  return static_cast<int32_t>(all.size());
}
