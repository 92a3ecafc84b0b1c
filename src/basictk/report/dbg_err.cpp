// Trace output, internal-error reports, error-log reports, debug codes and
// the serious-error exit.
#include "basictk/report/dbg_err.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_trap.h"

namespace {

// ---- process-wide switches (plain variables, as the reporters read them on
// hot paths) ----
int g_redirect = 0;
// Each is opened by the first redirected write and then kept, so turning the redirect off and on
// again goes on in the same file instead of truncating it.
FILE* g_redirect_out = nullptr;
FILE* g_redirect_err = nullptr;
// While this is 0 the crash and warn reporters return 0 at once; info reports look at g_debug_code
// instead.
int g_reports = 0;
// -1 is undecided: the first crash report that gets through settles it from g_debug_code, and
// later code changes leave it alone. 0 means go on after a crash report.
int g_crash_mode = -1;
int g_dialog_mode = -1;
DbgErrCrashCallback g_crash_callback = nullptr;
DbgErrMessageHook g_message_hook = nullptr;
DbgErrCrashTextHook g_crash_text_hook = nullptr;
// Set for as long as a crash report runs, so that one raised from its own callback or hooks
// returns 0 instead of nesting.
int g_crash_running = 0;
int g_report_running = 0;
int g_report_log = 0;
char g_log_file[260] = "";
// Cleared only once a log file was opened and written, so after a failed open the next report
// still uses "w".
int g_log_first_write = 1;
int g_stop_on_fatal = 0;
int (*g_fatal_filter)(const char*) = nullptr;
int g_crash_by_signal = 0;
// Null until the first add, and read as an empty list.
std::vector<void (*)(int)>* g_exit_callbacks = nullptr;
int g_exit_ran = 0;
int (*g_exit_func)(int) = nullptr;
// 0 is off. Any other value, negative ones too, lets crash, warn and info reports print their
// text.
int g_debug_code = 0;
std::vector<int>* g_debug_codes = nullptr;
DbgErrFormatter g_formatter = nullptr;
DbgErrWiden g_widen = nullptr;
DbgErrFileHooks g_file_hooks = {};
void (*g_ext_ignore_hook)(int) = nullptr;
int g_show_picks = -1;

// Locks are made on first use; function-local statics are made once even
// when two threads race for them. The library's unload frees those made.
enum Lock { kCrash, kWarn, kInfo, kReport, kExitList, kExitFunc, kLocks };
// A second pointer to each lock beside the static in lock_of, which is how dbg_err_unload finds
// them. Slots of locks never used stay null, and deleting null does nothing.
std::atomic<thrMutex*> g_locks[kLocks];
template <Lock kWhich, bool kRecursive>
thrMutex& lock_of() {
  // Each pair of template arguments has its own static, so a lock must be reached through its one
  // accessor below: the same kWhich with the other kRecursive would make a second mutex.
  static thrMutex* m = g_locks[kWhich] = new thrMutex(kRecursive);
  return *m;
}
// Recursive because the crash callback runs with this lock held and may call
// dbg_err_set_crash_callback, which takes it again on the same thread.
thrMutex& crash_lock() { return lock_of<kCrash, true>(); }
thrMutex& warn_lock() { return lock_of<kWarn, true>(); }
thrMutex& info_lock() { return lock_of<kInfo, true>(); }
thrMutex& report_lock() { return lock_of<kReport, true>(); }
// Not recursive; run_exit_callbacks walks the list without holding it, so a callback can call
// add_exit_callback or remove_exit_callback.
thrMutex& exit_list_lock() { return lock_of<kExitList, false>(); }
thrMutex& exit_func_lock() { return lock_of<kExitFunc, false>(); }

// True when every conversion of format is one the C library knows, so that
// it can format the text when the core formatter is not installed.
bool c_conversions_only(const char* format) {
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    while (*p && strchr("-+ #0123456789.*hlLqjzt", *p)) ++p;
    // A format that ends inside a conversion, such as "50%", is refused here. The test has to come
    // before the strchr below, which would find the terminating zero in its set.
    if (!*p) return false;
    // "%-5.2f" and "%%" pass and "%y" does not. %n is refused by name because it writes through
    // its argument instead of printing it.
    if (!strchr("%diouxXeEfFgGaAcspn", *p) || *p == 'n') return false;
  }
  return true;
}

// Formats with the core formatter (its result buffer belongs to the calling
// thread); a format it refuses gives the empty text.
const char* format_text(const char* format, va_list args) {
  va_list copy;
  // Formatting uses up a va_list, so it works on a copy and the caller's own stays usable.
  va_copy(copy, args);
  const char* text;
  if (g_formatter) {
    text = g_formatter(nullptr, format, copy);
  } else if (c_conversions_only(format)) {
    // The next fallback on the same thread overwrites this buffer, so the result must be used or
    // copied before then. Text past 999 characters is cut.
    thread_local char fallback[1000];
    vsnprintf(fallback, sizeof fallback, format, copy);
    text = fallback;
  } else {
    // Passing an unknown conversion to vsnprintf is undefined, so the format itself serves as the
    // text, its conversions unexpanded.
    text = format;
  }
  va_end(copy);
  return text ? text : "";
}

void widen_text(wchar16* dst, const char* src) {
  if (g_widen) {
    g_widen(dst, src);
    return;
  }
  // Each byte becomes one wide character and the zero is copied too, so dst needs strlen(src) + 1
  // places. The cast keeps bytes above 127 from turning into sign-extended values.
  while ((*dst++ = static_cast<unsigned char>(*src++)) != 0) {
  }
}

// Writes a report's text to a file-access object (the shared standard-error
// object when null); standard error without file access. 0 when written.
int write_report(VykFile* target, const char* text) {
  if (g_file_hooks.write) {
    VykFile* file = target ? target : g_file_hooks.standard_error();
    return file ? g_file_hooks.write(file, text) : -1;
  }
  fputs(text, stderr);
  // The text has reached standard error either way, but a caller that named a target gets -1
  // because that target was not written.
  return target ? -1 : 0;
}

// The same, cut into a caller's buffer of the reports' fixed size.
void format_into(char (&buffer)[1000], const char* format, va_list args) {
  // Going through "%s" keeps a percent sign in the finished text from being read as a conversion.
  // A null format gives the empty text, and anything past 999 characters is cut.
  snprintf(buffer, sizeof buffer, "%s", format ? format_text(format, args) : "");
}

// Clears a re-entry flag and releases its lock also when the exit path
// unwinds through the reporter (an exit function may throw).
struct ReportScope {
  thrMutex& lock;
  int& flag;
  // The flag is set after the lock is taken and cleared before it is released, so it changes only
  // under the lock.
  ReportScope(thrMutex& l, int& f) : lock(l), flag(f) { lock.lock(); flag = 1; }
  ~ReportScope() { flag = 0; lock.unlock(); }
};

FILE* redirect_stream(FILE** slot, const char* name) {
  // A failed open leaves the slot null, so the next redirected write tries again.
  if (!*slot) *slot = g_file_hooks.open_stream ? g_file_hooks.open_stream(name, "w") : fopen(name, "w");
  return *slot;
}

int trace_v(FILE* stream, const char* format, va_list args) {
  int n = vfprintf(stream, format, args);
  // Flushed at every call because an abort or a raised signal may follow at once, and buffered
  // text would be lost with it.
  fflush(stream);
  return n;
}

}  // namespace

// ---- Hooks ----

void dbg_err_set_text_hooks(DbgErrFormatter formatter, DbgErrWiden widen) {
  g_formatter = formatter;
  g_widen = widen;
}

void dbg_err_set_file_hooks(const DbgErrFileHooks* hooks) {
  // The table is copied, so the caller's may go away after the call. Null clears every hook, and
  // the C library's streams are used again.
  g_file_hooks = hooks ? *hooks : DbgErrFileHooks{};
}

void dbg_err_set_ext_ignore_hook(void (*hook)(int on)) { g_ext_ignore_hook = hook; }

// ---- Trace channel ----

int out_vprintf(const char* format, va_list args) {
  FILE* stream = stdout;
  if (g_redirect) {
    stream = redirect_stream(&g_redirect_out, "std.out");
    if (!stream) return -1;
  }
  return trace_v(stream, format, args);
}

int out_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = out_vprintf(format, args);
  va_end(args);
  return n;
}

int out_fprintf(FILE* stream, const char* format, ...) {
  // Only stderr is diverted here; stdout or any other stream passed in is written as it is, even
  // with the redirect on.
  if (g_redirect && stream == stderr) {
    stream = redirect_stream(&g_redirect_err, "std.err");
    if (!stream) return -1;
  }
  va_list args;
  va_start(args, format);
  int n = trace_v(stream, format, args);
  va_end(args);
  return n;
}

void out_set_redirect(int on) { g_redirect = on; }

// ---- Internal-error reporters ----

namespace {
int crash_report(const char* name, const char* format, va_list args, bool may_stop);
}

int dbg_err_crash_v(const char* name, const char* format, va_list args) {
  return crash_report(name, format, args, true);
}

int dbg_err_crash_continue(const char* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = crash_report(name, format, args, false);
  va_end(args);
  return r;
}

namespace {
// Returns 0 when the report is suppressed and 1 when the program goes on after it. The name and
// text are printed only under a debug code, but whether to stop is decided without one too.
int crash_report(const char* name, const char* format, va_list args, bool may_stop) {
  if (!g_reports || g_crash_running) return 0;
  ReportScope scope(crash_lock(), g_crash_running);
  // With the debug code still 0 at the first report the mode becomes 0 and the program goes on;
  // with code -1 it becomes 1 and the report may stop it.
  if (g_crash_mode == -1) g_crash_mode = g_debug_code != 0 ? 1 : 0;
  if (g_dialog_mode == -1) {
    // The process run mode is never 1 in this build (no run-mode setter is
    // linked in), so the dialog mode is decided as on.
    g_dialog_mode = 1;
  }
  char prefix[260] = "";
  const char* text = "";
  if (g_debug_code != 0 && name) {
    snprintf(prefix, sizeof prefix, "%s  :", name);
    if (format) {
      text = format_text(format, args);
      out_printf("%s:  %s\n", name, text);
    } else {
      out_printf("%s:  \n", name);
    }
  }
  // One of the three is enough to go on. The callback is not asked in mode 0, but it is asked when
  // may_stop is false, though its answer then changes nothing. In mode 1 with no callback and
  // may_stop true, the report stops the program.
  bool go_on = g_crash_mode == 0 ||
               (g_dialog_mode == 1 && g_crash_callback && g_crash_callback(name, text) == 0) ||
               !may_stop;
  if (go_on) {
    out_printf("dbg_err_crash() -- continuing from serious error (%s).\n", "ORDER_DEBUG");
    dbg_err_message_hook("dummy message", reinterpret_cast<uintptr_t>(
        "dbg_err_crash() - continuing from serious error (ORDER_DEBUG)."));
    return 1;
  }
  static const char kCrashOut[] = "dbg_err_crash() -- crashing out in ORDER_DEBUG ONLY.";
  if (g_crash_text_hook) {
    wchar16 wide[260];
    if (name) {
      // The text is appended after the name and cut to fit prefix, which also keeps it within
      // wide. Without a debug code both are empty and the hook gets an empty line.
      size_t used = strlen(prefix);
      snprintf(prefix + used, sizeof prefix - used, "%s", text);
      widen_text(wide, prefix);
      g_crash_text_hook(wide, 'E');
    }
    widen_text(wide, kCrashOut);
    g_crash_text_hook(wide, 'E');
  }
  out_printf("%s\n", kCrashOut);
  // The scope is still open here, so a crash report made by an exit callback or exit function
  // returns 0 instead of starting a second exit.
  serious_error_exit();
  // Reached only when the raised signal is handled or ignored and serious_error_exit returns.
  return 1;
}
}  // namespace

int dbg_err_warn_v(const char* name, const char* format, va_list args) {
  if (!g_reports) return 0;
  thrLockGuard guard(warn_lock());
  if (g_debug_code != 0 && name) {
    if (format)
      out_printf("%s:  %s (ORDER_DEBUG)\n", name, format_text(format, args));
    else
      out_printf("%s:   (ORDER_DEBUG)\n", name);
  }
  // 1 says that reports are on, not that something was printed: without a debug code or a name
  // there is no output.
  return 1;
}

int dbg_err_info_v(const char* name, const char* format, va_list args) {
  if (g_debug_code == 0) return 0;
  // One message takes up to three writes; the lock keeps those of two threads from mixing.
  thrLockGuard guard(info_lock());
  if (name) out_printf("%s:  ", name);
  if (format) out_printf("%s", format_text(format, args));
  out_printf(name ? " (INFO MESSAGE)\n" : "\n");
  return 1;
}

// Expands to a whole function tail: it needs parameters called name and format, and it returns, so
// nothing can follow it.
#define DBG_ERR_FORWARD(worker)        \
  va_list args;                        \
  va_start(args, format);              \
  int r = worker(name, format, args);  \
  va_end(args);                        \
  return r;

int dbg_err_crash(const char* name, const char* format, ...) {
  if (!g_reports || g_crash_running) return 0;
  DBG_ERR_FORWARD(dbg_err_crash_v)
}
int dbg_err_warn(const char* name, const char* format, ...) {
  if (!g_reports) return 0;
  DBG_ERR_FORWARD(dbg_err_warn_v)
}
int dbg_err_info(const char* name, const char* format, ...) {
  if (g_debug_code == 0) return 0;
  DBG_ERR_FORWARD(dbg_err_info_v)
}

// The result is 0 whatever the reporter answered, and an unknown kind does nothing. With debug
// code 0 even a crash report is dropped here, while a direct dbg_err_crash would still decide
// whether to stop.
int dbg_err_report_kind(int kind, const char* name, const char* format, va_list args) {
  if (g_debug_code == 0) return 0;
  if (kind == 0) dbg_err_crash_v(name, format, args);
  else if (kind == 1) dbg_err_warn_v(name, format, args);
  else if (kind == 2) dbg_err_info_v(name, format, args);
  return 0;
}

void dbg_err_set_reports(int on) { g_reports = on; }
int dbg_err_reports_enabled() { return g_reports; }
// Setting -1 makes the next crash report decide from the debug code again.
void dbg_err_set_stop_mode(int mode) { g_crash_mode = mode; }

DbgErrCrashCallback dbg_err_set_crash_callback(DbgErrCrashCallback callback) {
  // A crash report holds this lock from start to end, so another thread cannot swap the callback
  // in the middle of one.
  thrLockGuard guard(crash_lock());
  DbgErrCrashCallback old = g_crash_callback;
  g_crash_callback = callback;
  return old;
}

void dbg_err_set_message_hook(DbgErrMessageHook hook) { g_message_hook = hook; }

int dbg_err_message_hook(const char* key, uintptr_t a1, uintptr_t a2, uintptr_t a3,
                         uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7,
                         uintptr_t a8, uintptr_t a9, unsigned char a10) {
  if (!g_message_hook) return 0;
  return g_message_hook(key, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
}

void dbg_err_set_crash_text_hook(DbgErrCrashTextHook hook) { g_crash_text_hook = hook; }

int dbg_err_unimplemented(const char* name) {
  dbg_err_crash(name, "unimplemented case");
  return 13;
}

int error_break(const char* message) {
  // The hook hears the message even with reports off. The trap comes last and is raised only if
  // the crash report lets the program go on.
  dbg_err_message_hook(message);
  // The message is passed as text, never as a format.
  dbg_err_crash("error_break", "%s", message);
  return zizTrapRaise(2);
}

// ---- Error-log reports ----

int report_printf(VykFile* target, const char* format, ...) {
  char buffer[1000];
  va_list args;
  va_start(args, format);
  format_into(buffer, format, args);
  va_end(args);
  if (write_report(target, buffer) != 0) return -1;
  // Counts the text as cut, so at most 999, not the length the full text would have had.
  return static_cast<int>(strlen(buffer));
}

int report_printf_stream(FILE* stream, const char* format, ...) {
  char buffer[1000];
  va_list args;
  va_start(args, format);
  format_into(buffer, format, args);
  va_end(args);
  // Going through out_fprintf makes standard error follow the redirect to "std.err".
  return out_fprintf(stream ? stream : stderr, "%s", buffer);
}

// Level 0 is information, 1 an error marked with letter, 2 a fatal error; letter is ignored except
// at level 1. With the log off nothing is written, yet a fatal error can still end the program.
void report_message_low(int level, const char* name, char letter, const char* format,
                        va_list args) {
  // A report made by a file hook or the fatal filter during another report is dropped; nesting
  // would reopen the log while it is being written.
  if (g_report_running) return;
  bool stop = false;
  {
    ReportScope scope(report_lock(), g_report_running);
    const char* banner = level == 0   ? "\n*** INFO MESSAGE from %s : ***\n\t"
                         : level == 1 ? "\n*** %c-LEVEL ERROR in %s : ***\n\t"
                                      : "\n*** FATAL ERROR in %s : ***\n\t";
    // The filter is asked only when stopping is on, and its 0 lets the program go on. With no
    // filter every fatal error stops.
    if (level == 2) stop = g_stop_on_fatal && (!g_fatal_filter || g_fatal_filter(name));
    if (g_report_log) {
      // The log is the file as named, never a new version.
      const char* mode = g_log_first_write ? "w" : "a";
      // At most one of these two is set. Both stay null when no file is named or the open fails,
      // and the report then goes to standard error through write_report.
      VykFile* log = nullptr;
      FILE* log_stream = nullptr;
      if (g_log_file[0]) {
        if (g_file_hooks.open)
          log = g_file_hooks.open(g_log_file, mode);
        else
          log_stream = fopen(g_log_file, mode);
      }
      char head[1000];
      // Only the level 1 banner has a %c before the name, so the arguments must differ: letter 'E'
      // and name "f" give "*** E-LEVEL ERROR in f : ***".
      if (level == 1)
        snprintf(head, sizeof head, banner, letter, name ? name : "");
      else
        snprintf(head, sizeof head, banner, name ? name : "");
      char text[1000];
      format_into(text, format, args);
      size_t used = strlen(text);
      // A text of 10 characters gets its newline at index 10; one already cut to 999 has no room
      // and stays as it is.
      snprintf(text + used, sizeof text - used, "\n");
      if (log_stream) {
        fputs(head, log_stream);
        fputs(text, log_stream);
        // Closing after each report puts it in the file before a stop that may follow.
        fclose(log_stream);
        g_log_first_write = 0;
      } else {
        // null: the shared standard-error object
        write_report(log, head);
        write_report(log, text);
        if (log) {
          g_file_hooks.close(&log);
          g_log_first_write = 0;
        }
      }
    }
  }
  // Done after the scope has ended, so the report lock is free and exit callbacks can still log
  // reports of their own.
  if (stop) serious_error_exit();
}

void report_info_message(const char* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  report_message_low(0, name, ' ', format, args);
  va_end(args);
}

void report_level_error(const char* name, char letter, const char* format, ...) {
  va_list args;
  va_start(args, format);
  report_message_low(1, name, letter, format, args);
  va_end(args);
}

void report_fatal_error(const char* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  report_message_low(2, name, ' ', format, args);
  va_end(args);
}

void report_set_log(int on) { g_report_log = on; }
void report_set_log_file(const char* path) {
  // Null or an empty path sends the log to standard error. g_log_first_write is not reset, so once
  // something has been logged to a file, a newly named one is appended to.
  snprintf(g_log_file, sizeof g_log_file, "%s", path ? path : "");
}
void report_set_stop_on_fatal(int on) { g_stop_on_fatal = on; }
void report_set_fatal_filter(int (*filter)(const char*)) { g_fatal_filter = filter; }

void report_print_int_list(VykFile* target, const char* label, const int* values, int count) {
  // Label "ids" with values 3 and 5 prints "ids[3, 5]"; a count of 0 prints "ids[]".
  report_printf(target, "%s[", label ? label : "");
  for (int i = 0; i < count; ++i) report_printf(target, i ? ", %d" : "%d", values[i]);
  report_printf(target, "]\n");
}

// ---- Exit ----

int serious_error_exit() {
  // The environment variable wins over the signal, and the signal over the orderly exit. Only the
  // orderly exit runs the exit callbacks.
  if (getenv("ALLOW_CRASH")) {
    out_printf("Allowing crash: crash()\n");
    abort();  // the non-continuable exception of this platform
  }
  if (g_crash_by_signal) {
    raise(SIGSEGV);
    return 0;
  }
  out_printf("Serious internal error; cannot continue.\n");
  // Must come before qor_exit, which does not run the callbacks itself.
  run_exit_callbacks(2);
  qor_exit(2);
  // An installed exit function came back: the program still must not go on.
  exit(2);
}

void set_crash_by_signal(int on) { g_crash_by_signal = on; }

int add_exit_callback(void (*callback)(int)) {
  thrLockGuard guard(exit_list_lock());
  if (!g_exit_callbacks) g_exit_callbacks = new std::vector<void (*)(int)>();
  // Put in front, so the callback added last runs first. One added twice is kept twice.
  g_exit_callbacks->insert(g_exit_callbacks->begin(), callback);
  return 1;
}

int remove_exit_callback(void (*callback)(int)) {
  thrLockGuard guard(exit_list_lock());
  if (!g_exit_callbacks) return 0;
  // Finds the most recently added match only, so a callback added twice is still registered once
  // afterwards.
  auto at = std::find(g_exit_callbacks->begin(), g_exit_callbacks->end(), callback);
  if (at == g_exit_callbacks->end()) return 0;
  g_exit_callbacks->erase(at);
  return 1;
}

// Nothing that takes one of the locks may run after this, as the statics in lock_of still hold the
// pointers freed here.
void dbg_err_unload() {
  delete g_exit_callbacks;
  g_exit_callbacks = nullptr;
  delete g_debug_codes;
  g_debug_codes = nullptr;
  for (std::atomic<thrMutex*>& lock : g_locks) delete lock.exchange(nullptr);
}

void run_exit_callbacks(int status) {
  if (g_exit_ran) return;
  // Set before the walk, so a callback that leads back here does not start the list again. Later
  // calls do nothing, whatever their status.
  g_exit_ran = 1;
  if (!g_exit_callbacks) return;
  // A callback may add or remove callbacks: walk by index.
  for (size_t i = 0; i < g_exit_callbacks->size(); ++i) (*g_exit_callbacks)[i](status);
}

void set_qor_exit_func(int (*exit_func)(int)) {
  thrLockGuard guard(exit_func_lock());
  // This runs with the exit lock held. An information report never reaches serious_error_exit,
  // whose qor_exit would take the same non-recursive lock again.
  if (g_exit_func && g_debug_code != 0)
    report_info_message("set_qor_exit_func", "qor_exit_func already set!");
  g_exit_func = exit_func;
}

int qor_exit(int status) {
  int (*fn)(int);
  {
    // The pointer is copied under the lock and called after its release, so the exit function may
    // call set_qor_exit_func or qor_exit without blocking itself.
    thrLockGuard guard(exit_func_lock());
    fn = g_exit_func;
  }
  // An installed function may return, and its result is passed on; without one the process ends
  // here.
  if (fn) return fn(status);
  exit(status);
}

// ---- Debug codes ----

int dbg_code_get() { return g_debug_code; }
int dbg_code_set(int code) {
  int old = g_debug_code;
  g_debug_code = code;
  return old;
}
int dbg_code_is_off() { return g_debug_code == 0; }
int dbg_code_is(int code) {
  // True for the current code or one on the added list. Listed codes count only here: they do not
  // switch on the reports, which test g_debug_code.
  return code == g_debug_code ||
         (g_debug_codes &&
          std::find(g_debug_codes->begin(), g_debug_codes->end(), code) != g_debug_codes->end());
}
int dbg_code_is_9029_family() {
  return g_debug_code == 9029 || g_debug_code == 9129 || g_debug_code == 9229 ||
         g_debug_code == 9329;
}
int dbg_code_add(int code) {
  if (!g_debug_codes) g_debug_codes = new std::vector<int>();
  // Duplicates are kept, and one dbg_code_remove takes out all copies of a code.
  g_debug_codes->push_back(code);
  return 0;
}
int dbg_code_remove(int code) {
  if (g_debug_codes)
    g_debug_codes->erase(std::remove(g_debug_codes->begin(), g_debug_codes->end(), code),
                         g_debug_codes->end());
  return 0;
}
int dbg_code_clear_list() {
  if (g_debug_codes) g_debug_codes->clear();
  return 0;
}

int dbg_debug_mode_set(int on) {
  report_set_log(on);
  set_crash_by_signal(on);
  report_set_stop_on_fatal(on);
  if (g_ext_ignore_hook) g_ext_ignore_hook(on);
  // Replaces whatever code was set with -1 or 0 and returns the old one, so a caller can restore
  // it with dbg_code_set.
  return dbg_code_set(on ? -1 : 0);
}

int show_picks_mode() {
  if (g_show_picks == -1) g_show_picks = getenv("VYK_SHOW_PICKS_MODE") ? 1 : 0;
  // A 0 from the environment is checked against code 1112 again at each call. Once the mode is 1
  // it stays so, even after the code is removed.
  if (g_show_picks == 0 && dbg_code_is(1112)) g_show_picks = 1;
  return g_show_picks;
}

const char* vyk_tk_status_name(int code) {
  struct Row {
    int code;
    const char* name;
  };
  static const Row kRows[] = {
      {0, "VYK_TK_NO_ERROR"}, {-1, "VYK_TK_GENERAL_ERROR"}, {-2, "VYK_TK_BAD_INPUTS"},
      {-3, "VYK_TK_USER_ABORT"}, {-4, "VYK_TK_E_NOT_FOUND"}, {-5, "VYK_TK_E_FOUND"},
      {-6, "VYK_TK_LINE_TOO_LONG"}, {-7, "VYK_TK_CONTINUE"}, {-8, "VYK_TK_BAD_CONTEXT"},
      {-9, "VYK_TK_NOT_IMPLEMENTED"}, {-10, "VYK_TK_OUT_OF_MEMORY"},
      {-11, "VYK_TK_COMM_ERROR"}, {-12, "VYK_TK_NO_CHANGE"}, {-13, "VYK_TK_SUPP_PARENTS"},
      {-14, "VYK_TK_PICK_ABOVE"}, {-15, "VYK_TK_INVALID_DIR"}, {-16, "VYK_TK_INVALID_FILE"},
      {-17, "VYK_TK_CANT_WRITE"}, {-18, "VYK_TK_INVALID_TYPE"}, {-19, "VYK_TK_INVALID_PTR"},
      {-20, "VYK_TK_UNAV_SEC"}, {-21, "VYK_TK_INVALID_MATRIX"},
      {-22, "VYK_TK_INVALID_NAME"}, {-23, "VYK_TK_NOT_EXIST"}, {-24, "VYK_TK_CANT_OPEN"},
      {-25, "VYK_TK_ABORT"}, {-26, "VYK_TK_NOT_VALID"}, {-27, "VYK_TK_INVALID_ITEM"},
      {-28, "VYK_TK_MSG_NOT_FOUND"}, {-29, "VYK_TK_MSG_NO_TRANS"},
      {-30, "VYK_TK_MSG_FMT_ERROR"}, {-31, "VYK_TK_MSG_USER_QUIT"},
      {-32, "VYK_TK_MSG_TOO_LONG"}, {-33, "VYK_TK_CANT_ACCESS"},
      {-34, "VYK_TK_OBSOLETE_FUNC"}, {-35, "VYK_TK_NO_COORD_SYSTEM"},
      {-36, "VYK_TK_E_AMBIGUOUS"}, {-37, "VYK_TK_E_DEADLOCK"}, {-38, "VYK_TK_E_BUSY"},
      {-39, "VYK_TK_E_IN_USE"}, {-41, "VYK_TK_BSPL_UNSUITABLE_DEGREE"},
      {-42, "VYK_TK_BSPL_NON_STD_END_KNOTS"}, {-43, "VYK_TK_BSPL_MULTI_INNER_KNOTS"},
      {-44, "VYK_TK_BAD_SRF_CRV"}, {-45, "VYK_TK_EMPTY"}, {-46, "VYK_TK_BAD_DIM_ATTACH"},
      {-47, "VYK_TK_NOT_DISPLAYED"}, {-48, "VYK_TK_CANT_MODIFY"},
      {-49, "VYK_TK_CHECKOUT_CONFLICT"}, {-50, "VYK_TK_CRE_VIEW_BAD_SHEET"},
      {-51, "VYK_TK_CRE_VIEW_BAD_MODEL"}, {-52, "VYK_TK_CRE_VIEW_BAD_PARENT"},
      {-53, "VYK_TK_CRE_VIEW_BAD_TYPE"}, {-54, "VYK_TK_CRE_VIEW_BAD_EXPLODE"},
      {-55, "VYK_TK_UNATTACHED_FEATS"}, {-56, "VYK_TK_REGEN_AGAIN"},
      {-57, "VYK_TK_DWGCREATE_ERRORS"}, {-93, "VYK_TK_APP_XS_CALLBACKS"},
      {-94, "VYK_TK_APP_STARTUP_FAIL"}, {-95, "VYK_TK_APP_INIT_FAIL"},
      {-96, "VYK_TK_APP_VERSION_MISMATCH"}, {-97, "VYK_TK_APP_COMM_FAILURE"},
      {-98, "VYK_TK_APP_NEW_VERSION"},
  };
  for (const Row& row : kRows)
    if (row.code == code) return row.name;
  // A code without a row, such as 1 or -40, gives the empty string and never null.
  return "";
}
