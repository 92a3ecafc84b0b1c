// Handle I/O, raw printing, signals and the alarm timer.
//
// Handles are file descriptors carried in an intptr_t; OS_INVALID_HANDLE
// (all bits set) marks "no handle" and every handle call refuses it.
// Raw printing goes to the file spooler (platform/spooler).
#pragma once

#include <cstdint>

typedef intptr_t os_handle;
constexpr os_handle OS_INVALID_HANDLE = -1;

struct OsPipePair {
  os_handle read;
  os_handle write;
};

int os_pipe_create(OsPipePair* pair);  // 0, or -1; both ends inheritable
int os_handle_flush(os_handle h);       // 0
// Items read (bytes / size); 0 for a zero size or count; -1 for an invalid
// handle, a null buffer or a failed read.
int64_t os_handle_read(void* buffer, int size, int count, os_handle h);
// Bytes read; 0 for a zero size or count; -1 for an invalid handle or null
// buffer; a failed read writes "Error in nt_pipe_read_1, returned %d" to
// standard error and answers -1. *bytes (may be null) receives the count.
int64_t nt_pipe_read_1(void* buffer, int size, int count, os_handle h, int64_t* bytes);
// Items written; -1 for an invalid handle, null buffer, zero size or count
// or a failed write.
int64_t os_handle_write(const void* buffer, int size, int count, os_handle h);
// Bytes written; 0 for a zero size or count; -1 for an invalid handle, null
// buffer or failed write.
int64_t os_handle_write_bytes(const void* buffer, int size, int count, os_handle h,
                              int64_t* bytes);
int os_handle_seek(os_handle h, int64_t offset, int origin);  // 0 start, 1 current, 2 end; 0 / -1
int64_t os_handle_tell(os_handle h);                          // -1 for an invalid handle
int os_handle_wait(os_handle h, int milliseconds);  // 1 when readable within the time
int os_pipe_has_data(os_handle h);                  // 1 when bytes wait

// ---- Printing ----
struct SplPrinter;
typedef SplPrinter* os_printer;  // the caller's printer variable; null when none is open

// 1 and the name before the first comma of the profile's [windows] device
// entry; 0 and the empty text. out must hold 256 bytes.
int os_get_default_printer(char* out);
int WIN32_open_printer(const char* printer_name, const char* doc_name, os_printer* printer);
int64_t WIN32_write_printer(os_printer* printer, const void* bytes, int64_t count);
int WIN32_close_printer(os_printer* printer);
int64_t os_printer_last_written();  // bytes of the last raw write

// ---- Signals and the alarm ----
typedef void (*os_signal_handler)(int);
enum { OS_SIGALRM = 14 };
// Signal 14 sets the alarm handler and answers it; any other signal goes to
// the C library's signal() and answers its result.
os_signal_handler os_signal(int sig, os_signal_handler handler);
// Starts the alarm thread: after the seconds it calls the alarm handler
// (when one was installed at the start) with 10 on that thread. A pending
// alarm is stopped first. 0. The thread is joined by the start-up table's
// stop at the latest (a pending alarm holds that stop until it fires); no
// alarm starts while threading is off.
int os_timer_start(int seconds);
// Ends a pending alarm so that its handler is never called; traces
// "No alarm to terminate.\n" when none is pending.
void os_timer_stop();
int os_timer_pending();  // 1 while an alarm waits
