#include "ossvc/hio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "coretools/ct_signal.h"
#include "basictk/life/zom_life.h"
#include "basictk/report/dbg_err.h"
#include "platform/spooler/spooler.h"

namespace {

bool invalid(os_handle h) { return h == OS_INVALID_HANDLE || h < 0; }
int fd_of(os_handle h) { return int(h); }

int64_t g_last_written = 0;

// ---- Alarm ----
// One pending alarm at a time. The thread waits on the condition until its
// time is up or the alarm is cancelled; both decisions are taken under the
// same lock, so a cancelled alarm never runs its handler.
struct AlarmState {
  std::mutex lock;
  std::condition_variable wake;
  bool cancelled = false;
};

std::mutex g_alarm_lock;                 // guards the one below
std::shared_ptr<AlarmState> g_pending;  // null when no alarm waits

void alarm_thread(std::shared_ptr<AlarmState> state, int seconds, os_signal_handler handler) {
  {
    std::unique_lock<std::mutex> guard(state->lock);
    state->wake.wait_for(guard, std::chrono::seconds(seconds), [&] { return state->cancelled; });
    if (state->cancelled) return;
    state->cancelled = true;  // from now on it is running, not pending
  }
  {
    std::lock_guard<std::mutex> guard(g_alarm_lock);
    if (g_pending == state) g_pending.reset();
  }
  handler(10);
}

}  // namespace

int os_pipe_create(OsPipePair* pair) {
  if (!pair) return -1;
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pair->read = fds[0];
  pair->write = fds[1];
  if (!dbg_code_is_off())
    out_printf("Handles are 0x%p and 0x%p\n", reinterpret_cast<void*>(pair->read),
               reinterpret_cast<void*>(pair->write));
  return 0;
}

int os_handle_flush(os_handle h) {
  if (!invalid(h)) fsync(fd_of(h));
  return 0;
}

int64_t os_handle_read(void* buffer, int size, int count, os_handle h) {
  if (size == 0 || count == 0) return 0;
  if (invalid(h) || !buffer || size < 0 || count < 0) return -1;
  ssize_t n = read(fd_of(h), buffer, size_t(size) * size_t(count));
  if (n < 0) return -1;
  return int64_t(n) / size;
}

int64_t nt_pipe_read_1(void* buffer, int size, int count, os_handle h, int64_t* bytes) {
  if (bytes) *bytes = 0;
  if (size == 0 || count == 0) return 0;
  if (invalid(h) || !buffer || size < 0 || count < 0) return -1;
  ssize_t n = read(fd_of(h), buffer, size_t(size) * size_t(count));
  if (n < 0) {
    out_fprintf(stderr, "Error in nt_pipe_read_1, returned %d", errno);
    return -1;
  }
  if (bytes) *bytes = n;
  return n;
}

namespace {
int64_t write_all(const void* buffer, size_t n, os_handle h) {
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(fd_of(h), p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += size_t(w);
  }
  return int64_t(done);
}
}  // namespace

int64_t os_handle_write(const void* buffer, int size, int count, os_handle h) {
  if (invalid(h) || !buffer || size <= 0 || count <= 0) return -1;
  int64_t n = write_all(buffer, size_t(size) * size_t(count), h);
  return n < 0 ? -1 : n / size;
}

int64_t os_handle_write_bytes(const void* buffer, int size, int count, os_handle h,
                              int64_t* bytes) {
  if (bytes) *bytes = 0;
  if (size == 0 || count == 0) return 0;
  if (invalid(h) || !buffer || size < 0 || count < 0) return -1;
  int64_t n = write_all(buffer, size_t(size) * size_t(count), h);
  if (n < 0) return -1;
  if (bytes) *bytes = n;
  return n;
}

int os_handle_seek(os_handle h, int64_t offset, int origin) {
  if (invalid(h)) return -1;
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return 0;
  }
  return lseek(fd_of(h), off_t(offset), whence) < 0 ? -1 : 0;
}

int64_t os_handle_tell(os_handle h) {
  if (invalid(h)) return -1;
  off_t at = lseek(fd_of(h), 0, SEEK_CUR);
  return at < 0 ? -1 : int64_t(at);
}

int os_handle_wait(os_handle h, int milliseconds) {
  if (invalid(h)) return 0;
  pollfd p = {fd_of(h), POLLIN, 0};
  int r;
  do r = poll(&p, 1, milliseconds < 0 ? -1 : milliseconds);
  while (r < 0 && errno == EINTR);
  return r > 0 ? 1 : 0;
}

int os_pipe_has_data(os_handle h) {
  if (invalid(h)) return 0;
  int n = 0;
  return ioctl(fd_of(h), FIONREAD, &n) == 0 && n > 0 ? 1 : 0;
}

// ---- Printing ----

int os_get_default_printer(char* out) {
  if (!out) return 0;
  const char kDefault[] = "none_found";
  char buf[256];
  int n = spl_get_profile_string("windows", "device", kDefault, buf, 255);
  out[0] = 0;
  if (n <= 0 || std::strcmp(buf, kDefault) == 0 || n >= 254) return 0;
  char* comma = std::strchr(buf, ',');
  if (comma) *comma = 0;
  std::snprintf(out, 256, "%s", buf);
  return 1;
}

int WIN32_open_printer(const char* printer_name, const char* doc_name, os_printer* printer) {
  if (!printer) return 0;
  if (*printer) WIN32_close_printer(printer);
  SplPrinter* p = nullptr;
  if (!spl_open_printer(printer_name, &p)) return 0;
  int job = spl_start_doc(p, doc_name ? doc_name : "", "RAW");
  if (!job) {
    dbg_err_crash("WIN32_open_printer", "StartDocPrinter() failed");
    spl_close_printer(p);
    return 0;
  }
  if (!spl_start_page(p)) {
    spl_end_doc(p);
    spl_close_printer(p);
    return 0;
  }
  *printer = p;
  return job;
}

int64_t WIN32_write_printer(os_printer* printer, const void* bytes, int64_t count) {
  if (!printer || !*printer) {
    dbg_err_crash("WIN32_write_printer", "Attempt to print w/o opening ptr");
    return -1;
  }
  int64_t written = 0;
  if (!spl_write(*printer, bytes, count, &written)) {
    dbg_err_crash("WIN32_write_printer", "WritePrinter() failed");
    spl_end_page(*printer);
    spl_end_doc(*printer);
    spl_close_printer(*printer);
    *printer = nullptr;
    return -1;
  }
  g_last_written = written;
  return written;
}

int WIN32_close_printer(os_printer* printer) {
  if (!printer || !*printer) return 1;
  SplPrinter* p = *printer;
  *printer = nullptr;
  if (!spl_end_page(p)) {
    dbg_err_crash("WIN32_close_printer", "EndPagePrinter() failed");
    spl_end_doc(p);
    spl_close_printer(p);
    return 0;
  }
  int ended = spl_end_doc(p);
  spl_close_printer(p);
  return ended;
}

int64_t os_printer_last_written() { return g_last_written; }

// ---- Signals and the alarm ----

os_signal_handler os_signal(int sig, os_signal_handler handler) {
  if (sig == OS_SIGALRM) {
    ct_alarm_handler_exchange(handler);
    return handler;
  }
  return std::signal(sig, handler);
}

int os_timer_start(int seconds) {
  std::shared_ptr<AlarmState> previous;
  std::shared_ptr<AlarmState> state = std::make_shared<AlarmState>();
  os_signal_handler handler;
  {
    std::lock_guard<std::mutex> guard(g_alarm_lock);
    previous = g_pending;
    handler = ct_alarm_handler();
    g_pending = handler ? state : nullptr;
  }
  if (previous) {
    std::lock_guard<std::mutex> guard(previous->lock);
    previous->cancelled = true;
    previous->wake.notify_all();
  }
  if (!handler) return 0;  // nothing to call: the thread would only sleep
  // Left to its row, which joins it at its stop: a handler may start the
  // next alarm on this very thread, and a stopped alarm ends at once.
  ZomThread alarm = zom_thread_start(ZOM_THREAD_ALARM, [state, seconds, handler] {
    alarm_thread(state, seconds < 0 ? 0 : seconds, handler);
  });
  const bool started = alarm.joinable();
  alarm.leave_to_row();
  if (!started) {
    std::lock_guard<std::mutex> guard(g_alarm_lock);
    if (g_pending == state) g_pending.reset();
    if (!dbg_code_is_off()) out_printf("Failed to create timer thread.\n");
  }
  return 0;
}

void os_timer_stop() {
  std::shared_ptr<AlarmState> pending;
  {
    std::lock_guard<std::mutex> guard(g_alarm_lock);
    pending.swap(g_pending);
  }
  bool stopped = false;
  if (pending) {
    std::lock_guard<std::mutex> guard(pending->lock);
    stopped = !pending->cancelled;  // false when its handler already runs
    pending->cancelled = true;
    pending->wake.notify_all();
  }
  if (!stopped && !dbg_code_is_off()) out_printf("No alarm to terminate.\n");
}

int os_timer_pending() {
  std::lock_guard<std::mutex> guard(g_alarm_lock);
  return g_pending ? 1 : 0;
}
