// The debug log of the launcher and the plug-in. Each call opens, writes
// and closes the log, so the file is complete after every call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "launch/pagewriter/pagewriter.h"

namespace {

// Settings are read from the environment on the first call and kept in one process-wide state,
// whose mutex is held for the whole of a write. The first successful write truncates the log and
// puts a header before the text; later ones append. A failed first write leaves the state
// unmarked, so the next call starts the log afresh.
struct LogState {
  std::mutex lock;
  bool read = false;  // the environment was read
  bool on = false;
  bool have_install_dir = false;
  std::string path;
  bool created = false;  // the log was made afresh in this process
};

LogState& log_state() {
  static LogState s;
  return s;
}

// write may take fewer bytes than it was given, so the rest is offered again until nothing is
// left.
bool write_all(int fd, const char* text, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    if (w <= 0) return false;
    text += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

int debugLog(const char* text) {
  LogState& s = log_state();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.read) {
    // The lock is held and not recursive: nothing called from this block may log.
    s.read = true;
    s.on = getenv("ZEQ_DEBUG") != nullptr;
    const char* install = getenv("ZEQ_INSTALL_DIR");
    s.have_install_dir = install && *install;
    std::string folder;
    if (s.have_install_dir) {
      folder = install;
    } else {
      char tmp[4096];
      if (getTempDir(tmp, sizeof tmp)) folder = tmp;
    }
    if (!folder.empty()) s.path = folder + (folder.back() == '/' ? "" : "/") + "npqorzeq.txt";
  }
  if (!s.on || s.path.empty()) return 0;
  std::string out;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  if (!s.created) {
    flags |= O_TRUNC;
    out = zeq::format("Opened %s for logging\n", s.path.c_str());
    if (!s.have_install_dir) out += "ZEQ_INSTALL_DIR not set.\n\n";
  } else {
    flags |= O_APPEND;
  }
  out += text ? text : "NULL\n";
  int fd = open(s.path.c_str(), flags, 0600);
  if (fd < 0) return 0;
  // open gives its mode only to a file it creates, so a log left by an earlier process is narrowed
  // to 0600 before any text goes in.
  bool ok = (s.created || fchmod(fd, 0600) == 0) && write_all(fd, out.data(), out.size());
  close(fd);
  if (ok) s.created = true;
  return ok ? 1 : 0;
}

namespace zeq {

void log_text(const std::string& text) { debugLog(text.c_str()); }

void debug_log_reset_for_tests() {
  LogState& s = log_state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.read = false;
  s.on = false;
  s.have_install_dir = false;
  s.path.clear();
  s.created = false;
}

}  // namespace zeq
