// The process's frame: one settings record, the roles of its threads, and
// the runner that starts the parts of the process in layer order.
//
// Start-up is a table of rows, one per part. Each module contributes its rows
// as constant data (a ZomLayer naming the layer below it), so that the table
// of a layer is its own rows with the table of the layer below: a test of a
// low layer runs the table it links, the hosts run the top table. A row names
// the rows it comes after; the runner orders the table as a graph (a row
// after every row it names, otherwise in the order the layers list them) and
// refuses a table with a cycle or an unknown name before it starts anything.
// It starts the rows in that order and stops them in reverse on the calling
// thread; nothing runs at exit but the serious-error path, which runs the
// same stops.
//
// The runner is called from host threads only, one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// ---- Process settings ----

// Set once before any thread exists, read-only afterwards.
struct ZomProcessSettings {
  bool threaded = true;         // the base library's locks become real at start
  int32_t debug_wait_secs = 0;  // "ZOM_DEBUG_WAIT": seconds of pause at start for a debugger to attach
  // The browser download services' network, "" where the environment names
  // nothing (an empty variable names nothing):
  std::string ca_file;      // "ZOM_CA_FILE": a PEM file of certificates trusted beside the system's
  std::string http_proxy;   // "http_proxy" (never HTTP_PROXY, which a CGI program gets from a request)
  std::string https_proxy;  // "https_proxy", else "HTTPS_PROXY"
  std::string no_proxy;     // "no_proxy", else "NO_PROXY"
};

// A record read from the environment, the rest as defaulted: what the first
// row takes when the host set nothing, and where a host that sets its own
// starts from to keep what the environment says.
ZomProcessSettings zom_settings_from_environment();

// False (and nothing changes) once the first row ran or a library thread
// exists. A host that sets nothing gets the settings read from the
// environment by the first row.
bool zom_settings_set(const ZomProcessSettings& settings);
const ZomProcessSettings& zom_settings();

// Reads the network settings again from the environment. For tests, which
// change those variables between cases (zom_test_main.h's
// ZomScopedSettingEnv); no library thread may read them meanwhile.
void zom_settings_reread_network();

// ---- Thread roles ----

// What a thread is for. A thread that the library did not start (the
// host's, Java's, a test's) is a host thread; the library's own threads get
// their role from zom_thread_start, and one started without a role is
// "unknown", which no check allows.
enum ZomThreadRole : uint32_t {
  ZOM_THREAD_UNKNOWN = 0,                  // a library thread that never named its role
  ZOM_THREAD_HOST = 1u << 0,               // the host's threads; the table runs here
  ZOM_THREAD_GRAPHICS_WORKER = 1u << 1,    // the graphics library's background loader
  ZOM_THREAD_CONNECTOR_WORKER = 1u << 2,   // the connector's transfer worker
  ZOM_THREAD_DOWNLOAD_POOL = 1u << 3,      // the connector's download pool
  ZOM_THREAD_HTTP_BINDING = 1u << 4,       // the HTTP drive's threaded reader
  ZOM_THREAD_URLMON_BINDING = 1u << 5,     // the browser download services' bindings
  ZOM_THREAD_READ_AHEAD = 1u << 6,         // the data-file reader's read-ahead
  ZOM_THREAD_DRAW_HELPER = 1u << 7,        // the software renderer's helpers of one large draw
  ZOM_THREAD_PART_HELPER = 1u << 8,        // a part of a large pass beside its caller (zom_parts.h)
  ZOM_THREAD_ALARM = 1u << 9,              // the OS services' alarm timer (ossvc/hio.h)
  ZOM_THREAD_CHILD_THREAD = 1u << 10,      // a thread of the file access layer's children (hzw_thread_create)
  ZOM_THREAD_SERVER_CONNECTION = 1u << 11, // a connection of the test server program (tools/zomserver)
  ZOM_THREAD_BENCH_PEER = 1u << 12,        // a benchmark's loopback server: its listener and connections
  ZOM_THREAD_BENCH_LOAD = 1u << 13,        // a benchmark's threads that run the code it measures at once
  ZOM_THREAD_ANY = 0xFFFFFFFFu,
};

// Renames the calling thread's role (zom_thread_start names it first).
void zom_thread_set_role(ZomThreadRole role);
ZomThreadRole zom_thread_role();
const char* zom_thread_role_name(ZomThreadRole role);  // "host", "graphics worker", ...

// True when the calling thread's role is one of roles. Cheap: one
// thread-local word.
bool zom_on_thread(uint32_t roles);

// What a failed check does: the default reports the entry and the thread's
// role and aborts. Tests install their own; nullptr restores the default.
typedef void (*ZomThreadCheckFailed)(const char* entry, uint32_t roles, ZomThreadRole actual);
void zom_thread_check_set_handler(ZomThreadCheckFailed handler);
void zom_thread_check_failed(const char* entry, uint32_t roles);

// The check at an entry that may run on the named roles only. Debug and
// sanitizer builds enforce it; others compile it away.
#if defined(ZOM_THREAD_CHECKS) || !defined(NDEBUG)
#define ZOM_THREAD_CHECKS_ON 1
#define ZOM_CHECK_THREAD(roles) \
  (zom_on_thread(roles) ? (void)0 : zom_thread_check_failed(__func__, (roles)))
#else
#define ZOM_THREAD_CHECKS_ON 0
#define ZOM_CHECK_THREAD(roles) ((void)0)
#endif

// ---- Starting threads ----

struct ZomThreadEntry;

// A thread of the library, made by zom_thread_start. Its owner joins it:
// join(), or the end of the handle, which joins too, for nothing the library
// starts is detached. A thread that must outlive the code that started it
// (one that may end itself, an alarm) is left to its row instead, whose
// stop joins it; a later start joins it sooner once it has ended.
class ZomThread {
 public:
  ZomThread() noexcept = default;
  ZomThread(ZomThread&& other) noexcept = default;
  ZomThread& operator=(ZomThread&& other) noexcept;  // joins the thread it held first
  ZomThread(const ZomThread&) = delete;
  ZomThread& operator=(const ZomThread&) = delete;
  ~ZomThread() { join(); }

  bool joinable() const noexcept { return entry_ != nullptr; }
  // Waits for the thread's end (nothing when not joinable). Never on the
  // thread itself.
  void join();
  // Hands the thread to the row that owns it; the handle is empty after.
  void leave_to_row();
  std::thread::id get_id() const noexcept;

 private:
  friend ZomThread zom_thread_start(ZomThreadRole role, std::function<void()> fn);
  std::shared_ptr<ZomThreadEntry> entry_;
};

// The one way the library starts a thread: fn runs on a new thread whose
// role is role from its first instruction. The thread belongs to the row
// that starts such threads (the last started row whose roles name role,
// else the base layer's threads row), which joins at its stop what was
// left to it. An empty handle when threading is not on (the start-up
// table's threads row runs threaded) or the system refuses a thread; fn
// then never runs. fn must not throw.
ZomThread zom_thread_start(ZomThreadRole role, std::function<void()> fn);

// Threads of the roles (ZOM_THREAD_ANY: all) started and not yet joined.
// For tests and checks.
int32_t zom_thread_count(uint32_t roles);

// ---- The start-up table ----

// The most rows one row may name as coming after.
inline constexpr int kZomRowAfterMax = 4;

// One part of the process. start answers true when the part runs; a row
// whose start fails is not stopped, and the rows started before it in the
// same call are stopped again. stop may be nullptr.
struct ZomRow {
  const char* name;           // unique in the table
  bool (*start)();
  void (*stop)();
  uint32_t roles;             // the thread roles the part starts or is called on
  // The rows this one starts after (and stops before): each a row of the
  // table; the unused slots null. The base layer's rows come first anyway.
  const char* after[kZomRowAfterMax] = {};
};

// The start of a row that makes registrations (tables, hooks) and cannot
// fail.
template <void (*Register)()>
bool zom_registers() {
  Register();
  return true;
}

// A layer's rows above the layer below (nullptr at the bottom), and above
// further layers for a module that sits on several (a null-terminated list,
// or nullptr). A layer reached twice is listed once.
struct ZomLayer {
  const char* name;
  const ZomLayer* below;
  const ZomRow* rows;
  int32_t count;
  const ZomLayer* const* more_below = nullptr;
};

// The lowest layer: the settings record (read from the environment unless a
// host set it) and the base library's threading, switched on once before any
// part can start a thread.
extern const ZomLayer kZomBaseLayer;

// Starts the table of top in its order, through the row named through
// (every row when nullptr). Rows already running are left as they are.
// False when a row failed (the rows this call started are stopped again),
// when through names no row of the table, or when the table does not order
// (zom_life_failure says why; nothing started).
bool zom_life_start(const ZomLayer& top, const char* through = nullptr);

// Why the last zom_life_start or zom_life_rows on this thread refused its
// table ("" when it did not): a name given twice, a row after one the table
// lacks, a cycle (its rows named), a failed start.
const char* zom_life_failure();

// Stops every running row, the last started first, on the calling thread.
void zom_life_stop();

bool zom_life_running(const char* row);  // the row started and was not stopped
int32_t zom_life_running_count();

// The rows of the table of top in start order, into rows (up to capacity);
// the number of rows, or -1 when the table does not order. For tests and the
// thread map.
int32_t zom_life_rows(const ZomLayer& top, const ZomRow** rows, int32_t capacity);
