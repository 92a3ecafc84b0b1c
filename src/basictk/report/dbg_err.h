// Trace output, internal-error reports, error-log reports, debug codes and
// the serious-error exit.
//
// Every switch starts off: in a normal run the reporters write nothing and
// never stop the program. The reporters format with the core formatter
// (printf conversions plus the 16-bit text conversions) and write reports to
// file-access objects.
//
// Reporting sits under the memory manager, the core runtime and file access,
// which all report through it. Those layers hand it their formatter, 16-bit
// conversion and file writes through the hooks below at start-up. Without
// them a report is formatted by the C library (a format using the core's own
// conversions is shown as it stands) and goes to standard error; log files
// are written with C streams.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "basictk/baselib/wchar16.h"

struct VykFile;  // file-access object, fileaccess/hfz.h

#define DBG_ERR_PRINTF(f, a) __attribute__((format(printf, f, a)))

// ---- Hooks from the layers above ----
// formatter: as vyk_vsprintf with no destination (thread-owned result, null
// on failure). widen: narrow text to 16-bit text in the active code set.
typedef char* (*DbgErrFormatter)(char* dst, const char* format, va_list args);
typedef void (*DbgErrWiden)(wchar16* dst, const char* src);
void dbg_err_set_text_hooks(DbgErrFormatter formatter, DbgErrWiden widen);
struct DbgErrFileHooks {
  int (*write)(VykFile* file, const char* text);  // 0 when written
  VykFile* (*open)(const char* path, const char* mode);
  void (*close)(VykFile** file);
  VykFile* (*standard_error)();  // the shared standard-error object
  FILE* (*open_stream)(const char* path, const char* mode);  // tracked C stream
};
void dbg_err_set_file_hooks(const DbgErrFileHooks* hooks);  // copied; null clears
// The memory manager's switch for expandable-array growth steps, set by
// dbg_debug_mode_set; the memory manager installs it when it starts.
void dbg_err_set_ext_ignore_hook(void (*hook)(int on));

// ---- Trace channel ----
// printf to standard output (or "std.out" while redirected), flushed at once.
// Character count, or -1 when the redirect file cannot be opened.
int out_printf(const char* format, ...) DBG_ERR_PRINTF(1, 2);
int out_vprintf(const char* format, va_list args);
// The same to a C stream; only standard error is redirected ("std.err").
int out_fprintf(FILE* stream, const char* format, ...) DBG_ERR_PRINTF(2, 3);
void out_set_redirect(int on);

// ---- Internal-error reporters (name: the reporting function) ----
int dbg_err_crash(const char* name, const char* format, ...);  // 0 suppressed, 1 handled
int dbg_err_warn(const char* name, const char* format, ...);   // 0 when reporters off
int dbg_err_info(const char* name, const char* format, ...);   // 0 without a debug code
int dbg_err_crash_v(const char* name, const char* format, va_list args);
// As dbg_err_crash, but it always continues (the crash callback is still
// told): for misuse that the caller answers with a failure status.
int dbg_err_crash_continue(const char* name, const char* format, ...);
int dbg_err_warn_v(const char* name, const char* format, va_list args);
int dbg_err_info_v(const char* name, const char* format, va_list args);
// With a debug code set: kind 0 crash, 1 warn, 2 info. Always 0.
int dbg_err_report_kind(int kind, const char* name, const char* format, va_list args);
void dbg_err_set_reports(int on);
int dbg_err_reports_enabled();
void dbg_err_set_stop_mode(int mode);  // crash mode: 0 continue, 1 stop

typedef int (*DbgErrCrashCallback)(const char* name, const char* text);  // 0: continue
DbgErrCrashCallback dbg_err_set_crash_callback(DbgErrCrashCallback callback);
// A message key and up to ten further word arguments (the tenth a byte).
typedef int (*DbgErrMessageHook)(const char* key, uintptr_t a1, uintptr_t a2, uintptr_t a3,
                                 uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7,
                                 uintptr_t a8, uintptr_t a9, unsigned char a10);
void dbg_err_set_message_hook(DbgErrMessageHook hook);
int dbg_err_message_hook(const char* key, uintptr_t a1 = 0, uintptr_t a2 = 0, uintptr_t a3 = 0,
                         uintptr_t a4 = 0, uintptr_t a5 = 0, uintptr_t a6 = 0,
                         uintptr_t a7 = 0, uintptr_t a8 = 0, uintptr_t a9 = 0,
                         unsigned char a10 = 0);
typedef void (*DbgErrCrashTextHook)(const wchar16* text, char level);
void dbg_err_set_crash_text_hook(DbgErrCrashTextHook hook);
int dbg_err_unimplemented(const char* name);  // 13

// Shows the message through the message hook, reports it under
// "error_break", then raises trap condition 2. Returns only when no trap
// frame catches it; callers that cannot go on must then end themselves.
int error_break(const char* message);

// ---- Error-log reports ----
void report_info_message(const char* name, const char* format, ...);      // level 0
void report_level_error(const char* name, char letter, const char* format, ...);  // level 1
void report_fatal_error(const char* name, const char* format, ...);       // level 2
void report_message_low(int level, const char* name, char letter, const char* format,
                        va_list args);
void report_set_log(int on);
void report_set_log_file(const char* path);  // copied; null or "" for none
void report_set_stop_on_fatal(int on);
void report_set_fatal_filter(int (*filter)(const char* name));
// Formats into 1000 bytes and writes to the file-access object target (the
// shared standard-error object when null). Character count, -1 when the
// write fails.
int report_printf(VykFile* target, const char* format, ...);
// The same to a C stream (standard error when null) through out_fprintf.
int report_printf_stream(FILE* stream, const char* format, ...);
// label "[" values separated by ", " "]\n". The form for expandable
// arrays, report_print_int_xarray, is in basictk/ctmemmgr/xar.h.
void report_print_int_list(VykFile* target, const char* label, const int* values, int count);

// ---- Exit ----
// Does not return, unless crash-by-signal is on and the handler returns (0).
int serious_error_exit();
void set_crash_by_signal(int on);
int add_exit_callback(void (*callback)(int status));     // 1, 0 on failure
int remove_exit_callback(void (*callback)(int status));  // 1 when removed
// The library holding the reports unloads: the exit callbacks, the debug
// codes and the locks go. Nothing reports afterwards.
void dbg_err_unload();
void run_exit_callbacks(int status);                     // first call only
void set_qor_exit_func(int (*exit_func)(int status));
// With an exit function: its result; else exit(status).
int qor_exit(int status);

// ---- Debug codes ----
int dbg_code_get();
int dbg_code_set(int code);  // previous
int dbg_code_is_off();
int dbg_code_is(int code);
int dbg_code_is_9029_family();
int dbg_code_add(int code);
int dbg_code_remove(int code);
int dbg_code_clear_list();
int dbg_debug_mode_set(int on);  // previous code
int show_picks_mode();
const char* vyk_tk_status_name(int code);  // "" when unknown
