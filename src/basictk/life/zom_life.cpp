// The settings record, the thread roles and the table's runner.
#include "basictk/life/zom_life.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/report/dbg_err.h"

namespace {

ZomProcessSettings g_settings;
std::atomic<bool> g_settingsFrozen{false};

thread_local ZomThreadRole t_role = ZOM_THREAD_HOST;

std::atomic<ZomThreadCheckFailed> g_checkHandler{nullptr};

// The rows running now, in start order. The lock keeps two hosts' first
// calls apart; rows never call the runner.
std::mutex g_runLock;
std::vector<const ZomRow*>* g_running = nullptr;  // made at a start, freed at the stop
bool g_exitHooked = false;  // the callback is added once a load

bool libraryThreadsExist() {
  return __atomic_load_n(&thrThread::c_iThreadsInUse, __ATOMIC_ACQUIRE) != 0;
}

void defaultCheckFailed(const char* entry, uint32_t roles, ZomThreadRole actual) {
  std::fprintf(stderr, "thread check failed: %s called on a %s thread (allowed roles 0x%x)\n",
               entry ? entry : "?", zom_thread_role_name(actual), static_cast<unsigned>(roles));
  std::fflush(stderr);
  std::abort();
}

void flatten(const ZomLayer& top, std::vector<const ZomRow*>& out) {
  if (top.below != nullptr) flatten(*top.below, out);
  for (int32_t i = 0; i < top.count; ++i) out.push_back(&top.rows[i]);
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
    g_running->pop_back();
    if (row->stop != nullptr) row->stop();
  }
}

// The serious-error exit runs the same stops as a host's end.
void stopAtSeriousError(int /*status*/) {
  std::unique_lock<std::mutex> hold(g_runLock, std::try_to_lock);
  // A failure inside a row's own start or stop ends without them.
  if (hold.owns_lock() && g_running != nullptr) stopFrom(0);
}

// ---- The base layer's rows ----

bool startSettings() {
  if (!g_settingsFrozen.load()) {
    const char* wait = std::getenv("ZOM_DEBUG_WAIT");
    if (wait != nullptr) g_settings.debug_wait_secs = 10;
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

// Threading is switched on once, here, before any part can start a thread:
// from then on every lock of the base library is real, whichever part runs.
bool startThreads() {
  if (!g_settings.threaded) return true;
  thrEnableThreading();
  if (!thrIsThreadingEnabled()) return false;
  thrAddActiveThreads(1);
  return true;
}

void stopThreads() {
  if (g_settings.threaded) thrRemoveActiveThreads(1);
}

constexpr ZomRow kBaseRows[] = {
    {"settings", startSettings, nullptr, ZOM_THREAD_HOST},
    {"threads", startThreads, stopThreads, ZOM_THREAD_HOST},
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

// ---- Thread roles ----

void zom_thread_set_role(ZomThreadRole role) { t_role = role; }
ZomThreadRole zom_thread_role() { return t_role; }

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
    default: return "unknown";
  }
}

bool zom_on_thread(uint32_t roles) { return (static_cast<uint32_t>(t_role) & roles) != 0; }

void zom_thread_check_set_handler(ZomThreadCheckFailed handler) { g_checkHandler.store(handler); }

void zom_thread_check_failed(const char* entry, uint32_t roles) {
  ZomThreadCheckFailed handler = g_checkHandler.load();
  (handler != nullptr ? handler : defaultCheckFailed)(entry, roles, t_role);
}

// ---- The runner ----

bool zom_life_start(const ZomLayer& top, const char* through) {
  std::vector<const ZomRow*> rows;
  flatten(top, rows);
  size_t end = rows.size();
  if (through != nullptr) {
    end = 0;
    while (end < rows.size() && std::strcmp(rows[end]->name, through) != 0) ++end;
    if (end == rows.size()) return false;
    ++end;
  }
  std::lock_guard<std::mutex> hold(g_runLock);
  if (g_running == nullptr) g_running = new std::vector<const ZomRow*>();
  if (!g_exitHooked) g_exitHooked = add_exit_callback(&stopAtSeriousError) != 0;
  const size_t before = g_running->size();
  for (size_t i = 0; i < end; ++i) {
    const ZomRow* row = rows[i];
    if (isRunning(row)) continue;
    if (row->start != nullptr && !row->start()) {
      stopFrom(before);
      return false;
    }
    g_running->push_back(row);
  }
  return true;
}

void zom_life_stop() {
  std::lock_guard<std::mutex> hold(g_runLock);
  if (g_running == nullptr) return;
  stopFrom(0);
  delete g_running;
  g_running = nullptr;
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

int32_t zom_life_rows(const ZomLayer& top, const ZomRow** rows, int32_t capacity) {
  std::vector<const ZomRow*> all;
  flatten(top, all);
  for (int32_t i = 0; i < capacity && i < static_cast<int32_t>(all.size()); ++i) rows[i] = all[i];
  return static_cast<int32_t>(all.size());
}
