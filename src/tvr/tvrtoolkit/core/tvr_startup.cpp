// Library start-up and shutdown through the start-up table, the context
// stack and the small shared services of the library.
#include "tvr/tvrtoolkit/core/tvr_startup.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

#include "basictk/baselib/thr.h"
#include "basictk/life/zom_life.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/vyk_fmt.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/core/tvr_hooks.h"
#include "tvr/tvrtoolkit/core/tvr_kept.h"
#include "tvr/tvrtoolkit/core/tvr_memmgr.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

namespace {

const char* const kStepNames[TVR_STEP_COUNT] = {
    "graphics type",        "text directory",     "outline-font scaler",
    "callback mgr",         "font mgr",           "model mgr",
    "scene mgr",            "document mgr",       "linestyle mgr",
    "light mgr",            "symbol lib",         "printer mgr",
    "image mgr",            "appdata",            "colorref mgr",
    "appear mgr",           "surfprop mgr",       "placeholder model",
    "background queue",     "background worker",
};

// The order of shutdown (and of undoing a failed start): app data first,
// the image manager last of the managers, then the graphics type and the
// scaler. Steps that shutdown does not name are undone where they do no
// harm: the queue first, the placeholder model once no scene node shows it
// any more and before the other models, the text directory last.
constexpr TvrStartStep kStopOrder[] = {
    TVR_STEP_QUEUE_WORKER,  TVR_STEP_QUEUE_SETUP,   TVR_STEP_APPDATA,
    TVR_STEP_SURFPROP_MGR,  TVR_STEP_APPEARANCE_MGR, TVR_STEP_COLORREF_MGR,
    TVR_STEP_PRINTER_MGR,   TVR_STEP_SYMBOL_LIB,    TVR_STEP_LIGHT_MGR,
    TVR_STEP_LINESTYLE_MGR, TVR_STEP_DOCUMENT_MGR,  TVR_STEP_SCENE_MGR,
    TVR_STEP_PLACEHOLDER,   TVR_STEP_MODEL_MGR,     TVR_STEP_FONT_MGR,
    TVR_STEP_CALLBACK_MGR,  TVR_STEP_IMAGE_MGR,     TVR_STEP_GRAPHICS_TYPE,
    TVR_STEP_SCALER,        TVR_STEP_TEXT_DIR,
};
static_assert(sizeof kStopOrder / sizeof kStopOrder[0] == TVR_STEP_COUNT);

bool first_start_only(int step) {
  return step == TVR_STEP_GRAPHICS_TYPE || step == TVR_STEP_TEXT_DIR ||
         step == TVR_STEP_SCALER || step == TVR_STEP_QUEUE_SETUP;
}

TvrStartEntry g_entries[TVR_STEP_COUNT];
TvrSetInstanceFn g_instance_hook;
std::atomic<int64_t> g_handle_memory{0};

// One lock and one context stack per process, made on first use and freed
// when the library stops (or a start fails): the next start makes them
// again. Nothing holds the lock or reads the stack by then.
struct ProcessState {
  thrMutex* init_lock = thrCreateMutex();
  TvrLibraryContext** stack = nullptr;  // expandable array; entry 0 the context
  int count = 0;
  ProcessState() = default;
  ProcessState(const ProcessState&) = delete;
  ProcessState& operator=(const ProcessState&) = delete;
  ~ProcessState() {
    if (stack) XAR_FREE(&stack);
    thrDeleteObject(init_lock);
  }
};

constinit TvrKept<ProcessState> g_process;

ProcessState& process() { return g_process.get(); }

// The thread's slot of the context: a plain word, so that no thread of the
// library leaves a record behind.
thread_local TvrLibraryContext* t_context = nullptr;

// Stack reads come from every thread; the stack changes only under the init
// lock, and the live context is published through this word.
std::atomic<TvrLibraryContext*> g_live_context{nullptr};

void log_init(const char* format, const char* name) {
  if (tvrGetDebugOption(TVR_DBG_INIT)) itvrLogf(format, name);
}

// Under the init lock.
TvrLibraryContext* create_context_locked() {
  ProcessState& p = process();
  auto* context = static_cast<TvrLibraryContext*>(getmem(sizeof(TvrLibraryContext)));
  context->print_setting = 2;
  context->print_setting2 = 0;
  xar_alloc_or_append(&p.stack, 1, sizeof(TvrLibraryContext*), 4, &context);
  p.count++;
  t_context = context;
  g_live_context.store(context, std::memory_order_release);
  return context;
}

TvrLibraryContext* create_context() {
  itvrInitLock();
  TvrLibraryContext* c = create_context_locked();
  itvrInitUnlock();
  return c;
}

// Under the init lock: the stack emptied, the context freed.
void drop_context_locked() {
  ProcessState& p = process();
  TvrLibraryContext* context = g_live_context.exchange(nullptr);
  if (p.stack) XAR_FREE(&p.stack);
  p.count = 0;
  t_context = nullptr;
  rlsmem(context);
}

// Runs the stops of the marked steps in stop order; the first failure is
// returned and the later stops are not run (stop_all false) or run anyway.
TvrStatus run_stops(TvrLibraryContext* context, const bool* started, bool stop_all) {
  TvrStatus result = TVR_OK;
  for (TvrStartStep step : kStopOrder) {
    if (started && !started[step]) continue;
    const TvrStartEntry& e = g_entries[step];
    if (!e.start && !e.stop) {
      log_init("shutdown: %s not available, skipped\n", kStepNames[step]);
      continue;
    }
    if (!e.stop) continue;
    if (e.stop(context) != TVR_OK) {
      log_init("shutdown: %s failed\n", kStepNames[step]);
      if (!stop_all) return TVR_FAILED;
      result = TVR_FAILED;
    }
  }
  return result;
}

}  // namespace

// ---- The start-up table ----

void itvrStartupSetEntry(TvrStartStep step, TvrStepFn start, TvrStepFn stop) {
  if (step < 0 || step >= TVR_STEP_COUNT) return;
  g_entries[step] = {start, stop};
}

TvrStartEntry itvrStartupGetEntry(TvrStartStep step) {
  if (step < 0 || step >= TVR_STEP_COUNT) return {};
  return g_entries[step];
}

const char* itvrStartupStepName(TvrStartStep step) {
  return step >= 0 && step < TVR_STEP_COUNT ? kStepNames[step] : "";
}

int itvrStartupEmptyEntries(const char** names) {
  int n = 0;
  for (int i = 0; i < TVR_STEP_COUNT; ++i) {
    if (g_entries[i].start || g_entries[i].stop) continue;
    if (names) names[n] = kStepNames[i];
    ++n;
  }
  return n;
}

void itvrStartupSetInstanceHook(TvrSetInstanceFn fn) { g_instance_hook = fn; }

namespace {
TvrStatus start_text_dir(TvrLibraryContext*) { return tvri_text_dir_init(); }
}  // namespace

void itvrStartupRunRegistrations() {
  itvrStartupSetEntry(TVR_STEP_TEXT_DIR, start_text_dir, nullptr);
  itvrStartupSetEntry(TVR_STEP_CALLBACK_MGR, itvrCallbackMgrInit, itvrCallbackMgrTerminate);
  itvrStartupSetEntry(TVR_STEP_APPDATA, itvrAppdataInit, itvrAppdataTerminate);
  itvrTypeTableSetRegistration(TVR_REG_APPDATA, itvrAppdataRegisterTypes);
  itvrTypeTableSetRegistration(TVR_REG_CALLBACK, itvrCallbackRegisterType);
}

// ---- Start and stop ----

TvrStatus itvrLibraryStart(const char* name, int32_t arg) {
  // Before any step: the background worker reads the table from its start.
  itvrHostHooksInstall();
  int16_t first = 0;
  tvrSessionInitialize(&first);
  if (tvrGetStatus() > TVR_GATE_CHANGE) return TVR_FAILED;

  TvrLibraryContext* context = nullptr;
  if (first) {
    context = create_context();
  } else {
    if (itvrGetContext()) return TVR_OK;
    context = create_context();
  }
  context->start_name = name;
  context->start_arg = arg;

  itvrInitLock();
  bool started[TVR_STEP_COUNT] = {};
  TvrStatus remembered = TVR_OK;
  TvrStatus rc = TVR_OK;
  for (int step = 0; step < TVR_STEP_COUNT; ++step) {
    if (first_start_only(step) && !first) continue;
    if (step == TVR_STEP_QUEUE_WORKER && tvrGetSessionFlag(TVR_FLAG_NO_WORKER)) continue;
    const TvrStartEntry& e = g_entries[step];
    if (!e.start) {
      if (!e.stop) log_init("start-up: %s not available, skipped\n", kStepNames[step]);
      continue;
    }
    TvrStatus r = e.start(context);
    started[step] = true;
    if (step == TVR_STEP_GRAPHICS_TYPE) {
      if (r != TVR_OK) {
        remembered = r;
        if (tvrGetDebugOption(TVR_DBG_INIT)) itvrLogf("system/graphics library initialization failed");
      }
      continue;
    }
    if (r != TVR_OK) {
      started[step] = false;  // a failed start leaves nothing to stop
      if (step >= TVR_STEP_CALLBACK_MGR && step <= TVR_STEP_SURFPROP_MGR)
        log_init("%s init failed\n", kStepNames[step]);
      else
        log_init("start-up: %s failed\n", kStepNames[step]);
      rc = TVR_FAILED;
      break;
    }
  }
  if (rc != TVR_OK) {
    // Leave no half library behind: the next start must be a clean one.
    run_stops(context, started, true);
    drop_context_locked();
    itvrInitUnlock();
    g_process.release();
    tvrSessionTerminate();
    return TVR_FAILED;
  }
  itvrInitUnlock();
  return remembered;
}

TvrStatus TvrLibraryTerminate() {
  if (tvrGetStatus() > TVR_GATE_CHANGE) return TVR_FAILED;
  TvrLibraryContext* context = itvrGetContext();
  if (!context) return TVR_OK;
  if (run_stops(context, nullptr, false) != TVR_OK) return TVR_FAILED;
  tvrSessionTerminate();
  itvrInitLock();
  drop_context_locked();
  itvrInitUnlock();
  g_process.release();
  itvrMemPagesRelease();
  return TVR_OK;
}

TvrStatus TvrIsInitialized() {
  return tvrGetStatus() <= TVR_GATE_READ && itvrGetContext() ? TVR_OK : TVR_NOT_STARTED;
}

// ---- Context stack ----

TvrLibraryContext* itvrGetContext() { return g_live_context.load(std::memory_order_acquire); }

TvrLibraryContext* itvrGetThreadContext() {
  TvrLibraryContext* c = t_context;
  // A slot left from an earlier start names a context that is gone.
  return c && c == itvrGetContext() ? c : nullptr;
}

int itvrIsMainThreadContext() {
  TvrLibraryContext* c = itvrGetContext();
  return c && itvrGetThreadContext() == c ? 1 : 0;
}

TvrStatus itvrSetThreadContext(TvrLibraryContext* context) {
  t_context = context;
  return TVR_OK;
}

TvrStatus itvrPushContext(TvrLibraryContext** out) {
  TvrLibraryContext* c = itvrGetContext();
  if (out) *out = c;
  if (!c) return TVR_NOT_STARTED;
  ProcessState& p = process();
  xar_alloc_or_append(&p.stack, 1, sizeof(TvrLibraryContext*), 4, &c);
  p.count++;
  return TVR_OK;
}

TvrStatus itvrAttachThreadContext(TvrLibraryContext** out) {
  itvrInitLock();
  TvrLibraryContext* c = nullptr;
  TvrStatus rc = itvrPushContext(&c);
  if (rc == TVR_OK) itvrSetThreadContext(c);
  itvrInitUnlock();
  if (out) *out = c;
  return rc;
}

int itvrContextCount() {
  const ProcessState* s = g_process.peek();
  return s != nullptr ? s->count : 0;
}

void itvrInitLock() { thrLockMutex(process().init_lock); }
void itvrInitUnlock() { thrUnlockMutex(process().init_lock); }

// ---- Small shared services ----

int itvrLogf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = vyk_vsprintf(nullptr, format, args);
  va_end(args);
  return text ? out_printf("%s", text) : 0;
}

TvrStatus itvrNameCopy(const wchar16* name, wchar16* destination) {
  if (!name || !destination) return TVR_FAILED;
  int n = 0;
  while (name[n] && n < 80) ++n;
  if (n == 0 || n >= 80) return TVR_FAILED;
  for (int i = 0; i <= n; ++i) {
    wchar16 c = name[i];
    destination[i] = c >= u'A' && c <= u'Z' ? static_cast<wchar16>(c - u'A' + u'a') : c;
  }
  return TVR_OK;
}

uint8_t itvrNameHash(const wchar16* name) {
  uint8_t h = 0;
  for (; name && *name; ++name) h ^= static_cast<uint8_t>(*name & 0xFF);
  return h;
}

TvrStatus TvrSetPlatformData(void* instance, int32_t value) {
  if (!g_instance_hook) return TVR_NOT_SUPPORTED;
  g_instance_hook(instance, value);
  return TVR_OK;
}

TvrStatus TvrSetClientWord(int32_t word) {
  TvrLibraryContext* c = itvrGetContext();
  if (!c) return TVR_NOT_STARTED;
  c->client_word = word;
  return TVR_OK;
}

TvrStatus TvrSetEventWord(int32_t word) {
  TvrLibraryContext* c = itvrGetContext();
  if (!c) return TVR_NOT_STARTED;
  c->event_word = word;
  return TVR_OK;
}

TvrStatus itvrContextGetEventWord(int32_t* out) {
  TvrLibraryContext* c = itvrGetContext();
  if (!c) return TVR_NOT_STARTED;
  if (!out) return TVR_NULL_OUTPUT;
  *out = c->event_word;
  return TVR_OK;
}

int64_t itvrHandleMemoryTotal() { return g_handle_memory.load(); }
void itvrHandleMemoryAdd(int64_t delta) { g_handle_memory.fetch_add(delta); }

// ---- The rows of the start-up table ----

namespace {
std::atomic<TvrStatus> g_last_row_stop{TVR_OK};

constexpr ZomRow kCoreRows[] = {
    {"graphics core", zom_registers<itvrStartupRunRegistrations>, nullptr, ZOM_THREAD_HOST}};
}  // namespace

constinit const ZomLayer kTvrCoreLayer = {"graphics core", &kZomBaseLayer, kCoreRows, 1};

// The host's program name for the graphics-type choice is the library's own.
bool itvrLibraryRowStart() { return itvrLibraryStart("zomtest", 0) == TVR_OK; }
void itvrLibraryRowStop() { g_last_row_stop.store(TvrLibraryTerminate()); }
TvrStatus itvrLibraryRowLastStop() { return g_last_row_stop.load(); }
