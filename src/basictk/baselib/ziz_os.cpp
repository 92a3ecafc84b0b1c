/*
 * Wraps POSIX calls in small functions that retry after signals where a call can be interrupted
 * and turn failures into plain results. The readiness tests for sockets, pipes and handles share
 * one path: a time value becomes a poll time-out in zizPollMilliseconds, and pollOne waits with it
 * and keeps the deadline across signals. Starting a process normalises and splits the command
 * line, then hands the arguments, descriptors and signal settings to posix_spawn; the pid it
 * yields is what zizWaitProcess later takes. Directory enumeration keeps its state in the caller's
 * listing.
 */
#include "basictk/baselib/ziz_os.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// ---- Time values -----------------------------------------------------------

zizTimeStamp zizTimeStamp::now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return make(ts.tv_sec, ts.tv_nsec / 1000);
}

zizTimeStamp zizTimeStamp::fromSeconds(double s) {
  int64_t whole = static_cast<int64_t>(s);
  // The cast truncates towards zero, so both parts get the same sign: -1.5 becomes -1 s and
  // -500000 us.
  return make(whole, static_cast<int64_t>((s - static_cast<double>(whole)) * 1000000.0));
}

int64_t zizTimeStamp::toMilliseconds() const { return micro / 1000 + seconds * 1000; }

void zizTimeStamp::sleepFor() const {
  zizTimeStamp t = *this;
  // Normalising a copy lets the sign test below look at each field alone. An infinite time gets no
  // special treatment here; it sleeps for its 1073741824 seconds.
  t.normalise();
  if (t.seconds < 0 || t.micro < 0) return;
  timespec req{static_cast<time_t>(t.seconds), static_cast<long>(t.micro * 1000)};
  // nanosleep writes the unslept remainder back into req, so a signal does not lengthen the total
  // sleep.
  while (nanosleep(&req, &req) == -1 && errno == EINTR) {
  }
}

void zizTimeStamp::normalise() {
  // Carry whole seconds out of the microseconds (however large), then give
  // both fields the same sign.
  seconds += micro / 1000000;
  micro %= 1000000;
  // Borrow one second when the signs differ: 2 s and -300000 us become 1 s and 700000 us. With
  // zero seconds the sign of the microseconds stands alone and nothing is borrowed.
  if (micro < 0 && seconds > 0) {
    micro += 1000000;
    --seconds;
  } else if (micro > 0 && seconds < 0) {
    micro -= 1000000;
    ++seconds;
  }
}

zizTimeStamp zizTimeStamp::sum(const zizTimeStamp& a, const zizTimeStamp& b) {
  // The marker is recognised by equality, so infinite operands must be returned before any
  // arithmetic could shift them off kInfinite.
  if (a.isInfinite()) return a;
  if (b.isInfinite()) return b;
  zizTimeStamp r = make(a.seconds + b.seconds, a.micro + b.micro);
  r.normalise();
  return r;
}

zizTimeStamp zizTimeStamp::difference(const zizTimeStamp& a, const zizTimeStamp& b) {
  if (a.isInfinite()) return a;
  // An infinite subtrahend also gives an infinite result, not a negative one.
  if (b.isInfinite()) return b;
  zizTimeStamp r = make(a.seconds - b.seconds, a.micro - b.micro);
  r.normalise();
  return r;
}

int64_t zizTimeStamp::ratio(const zizTimeStamp& a, const zizTimeStamp& b) {
  if (a.isInfinite()) return kInfinite;
  if (b.isInfinite()) return 0;
  int64_t bu = b.seconds * 1000000 + b.micro;
  // A zero divisor answers kInfinite instead of dividing. Otherwise the quotient is truncated: 5 s
  // over 2 s gives 2.
  if (bu == 0) return kInfinite;
  return (a.seconds * 1000000 + a.micro) / bu;
}

zizTimeStamp zizTimeStamp::divide(const zizTimeStamp& a, int64_t n) {
  if (a.isInfinite()) return infinite();
  if (n == kInfinite) return zizTimeStamp();
  // Dividing by zero returns the time unchanged.
  if (n == 0) return a;
  int64_t us = (a.seconds * 1000000 + a.micro) / n;
  return make(us / 1000000, us % 1000000);
}

bool zizTimeStamp::equalsSeconds(const zizTimeStamp& a, int64_t s) { return a.seconds == s && a.micro == 0; }

// Strictly later, so equal times answer false. The fields are compared as they stand, which orders
// correctly only normalised values.
bool zizTimeStamp::compare(const zizTimeStamp& a, const zizTimeStamp& b) {
  if (a.seconds != b.seconds) return a.seconds > b.seconds;
  return a.micro > b.micro;
}

bool zizTimeStamp::laterThanSeconds(const zizTimeStamp& a, int64_t s) {
  if (a.seconds == s) return a.micro > 0;
  return a.seconds > s;
}

int zizPollMilliseconds(const zizTimeStamp& t) {
  if (t.isInfinite()) return -1;
  zizTimeStamp n = t;
  n.normalise();
  if (n.seconds < 0 || n.micro < 0 || (n.seconds == 0 && n.micro == 0)) return 0;
  // Rounded up: 1 us gives 1 ms and 1500 us give 2 ms. The next line caps the result at the
  // largest int, since poll takes an int.
  int64_t ms = n.seconds * 1000 + (n.micro + 999) / 1000;
  return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

// ---- Readiness --------------------------------------------------------------

namespace {

// The monotonic clock keeps the deadline in pollOne unaffected when the wall clock is set.
int64_t monotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// poll(2) on one descriptor, retried after signals with the time left.
// Answers the revents (0 on time-out), or -1 when the wait failed.
int pollOne(int fd, short events, int ms) {
  // poll ignores a negative descriptor and would simply wait out the time, so it is refused first.
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  int64_t deadline = ms < 0 ? 0 : monotonicMs() + ms;
  for (;;) {
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, ms);
    if (r > 0) {
      if (p.revents & POLLNVAL) {
        errno = EBADF;
        return -1;
      }
      return p.revents;
    }
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
    // Only a positive time-out needs shortening; a negative one waits on without limit and zero
    // just polls again.
    if (ms > 0) {
      int64_t left = deadline - monotonicMs();
      ms = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

bool readyToRead(int fd, int ms) {
  int r = pollOne(fd, POLLIN, ms);
  // Hang-up and error count as ready because a read then returns at once instead of blocking.
  return r > 0 && (r & (POLLIN | POLLHUP | POLLERR));
}

}  // namespace

int zizSocketCreate(int family, int type, int protocol, const char*, int) {
  // Close-on-exec keeps the socket out of programs started by zizStartProcess.
  return socket(family, type | SOCK_CLOEXEC, protocol);
}

bool zizSocketWaitReadable(int s, const zizTimeStamp& limit) { return readyToRead(s, zizPollMilliseconds(limit)); }
bool zizSocketWait(int s, const zizTimeStamp& limit) { return zizSocketWaitReadable(s, limit); }
bool zizSocketReadable(int s) { return readyToRead(s, 0); }

bool zizSocketWritable(int s) {
  int r = pollOne(s, POLLOUT, 0);
  return r > 0 && (r & (POLLOUT | POLLERR | POLLHUP));
}

bool zizSocketSend(int s, const void* bytes, int64_t n, int64_t* sent, bool oob) {
  ssize_t r;
  do {
    // One send may take fewer than n bytes. The caller has to look at *sent and send the remainder
    // itself.
    r = send(s, bytes, static_cast<size_t>(n), MSG_NOSIGNAL | (oob ? MSG_OOB : 0));
  } while (r < 0 && errno == EINTR);
  if (r < 0) return false;
  if (sent) *sent = r;
  return true;
}

bool zizSocketReceive(int s, void* buffer, int64_t size, int64_t* received, bool oob) {
  ssize_t r;
  do {
    r = recv(s, buffer, static_cast<size_t>(size), oob ? MSG_OOB : 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return false;
  if (received) *received = r;
  return true;
}

// ---- Processes ----------------------------------------------------------------

void zizNormaliseCommandLine(char* text) {
  if (!text) return;
  std::string out;
  const char* p = text;
  bool blank = false;
  while (*p) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      blank = true;
      ++p;
      continue;
    }
    // A blank is written only once a further character follows, and only after earlier output;
    // this drops leading and trailing runs.
    if (blank && !out.empty()) out += ' ';
    blank = false;
    if (c == '"' || c == '\'') {
      const char* end = std::strchr(p + 1, c);
      // An unclosed quote takes the rest of the text with it.
      size_t n = end ? static_cast<size_t>(end - p) + 1 : std::strlen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    out += c;
    ++p;
  }
  // Each blank written stands for at least one read, so the result is never longer than the input
  // and fits in place with its terminator.
  std::memcpy(text, out.c_str(), out.size() + 1);
}

namespace {

// Splits a normalised command line into arguments: blanks separate, quoted
// parts join into the argument they stand in, without their quotes.
std::vector<std::string> splitArguments(const char* command) {
  std::string line(command);
  zizNormaliseCommandLine(line.data());
  // The normalised text may be shorter than the string, so its size is cut back to the new
  // terminator.
  line.resize(std::strlen(line.c_str()));
  std::vector<std::string> args;
  std::string cur;
  // Tells an empty quoted argument, which is kept, from no argument at all.
  bool have = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ') {
      if (have) args.push_back(cur);
      cur.clear();
      have = false;
    } else if (c == '"' || c == '\'') {
      size_t end = line.find(c, i + 1);
      if (end == std::string::npos) end = line.size();
      // Appended to the current argument, not pushed: a"b c"d becomes the single argument ab cd.
      cur.append(line, i + 1, end - i - 1);
      have = true;
      i = end;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) args.push_back(cur);
  return args;
}

}  // namespace

bool zizStartProcess(pid_t* process, pid_t* id, const char* command, const char* directory,
                     zizOSHandle in, zizOSHandle out, zizOSHandle err, int flags) {
  if (!command) {
    errno = EINVAL;
    return false;
  }
  std::vector<std::string> args;
  if (flags & kZizStartShell) {
    args = {"/bin/sh", "-c", command};
  } else {
    args = splitArguments(command);
    if (args.empty()) {
      errno = EINVAL;
      return false;
    }
  }
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until the spawn call has
  // returned.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  const zizOSHandle handles[3] = {in, out, err};
  for (int i = 0; i < 3; ++i)
    if (handles[i] >= 0) posix_spawn_file_actions_adddup2(&actions, handles[i], i);
  if (directory && *directory) posix_spawn_file_actions_addchdir_np(&actions, directory);

  // Signal mask and ignored signals survive exec. The child therefore starts with an empty mask
  // and SIGPIPE at its default, whatever this thread has set.
  short spawnFlags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  if (flags & kZizStartNewGroup) {
    spawnFlags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a group numbered by the child's own pid.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, spawnFlags);

  pid_t pid = 0;
  // The shell has a fixed path; other programs are searched for along PATH by the "p" variant.
  int rc = (flags & kZizStartShell) ? posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ)
                                    : posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawn returns its error number rather than setting errno, so it is copied there for
    // the caller.
    errno = rc;
    return false;
  }
  if (process) *process = pid;
  if (id) *id = pid;
  return true;
}

namespace {
int exitCodeOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status;
  // A child ended by signal 9 gives 137; one that exits with 3 gives 3 above.
  return 128 + info.si_status;
}
}  // namespace

bool zizWaitProcess(pid_t process, int* exitCode, bool wait, bool close) {
  if (process <= 0) {
    errno = ECHILD;
    return false;
  }
  siginfo_t info;
  for (;;) {
    // Cleared on each try, because si_pid staying 0 is how a WNOHANG call that found nothing is
    // told from an ended child.
    std::memset(&info, 0, sizeof info);
    int options = WEXITED | (wait ? 0 : WNOHANG) | (close ? 0 : WNOWAIT);
    if (waitid(P_PID, static_cast<id_t>(process), &info, options) == 0) break;
    if (errno != EINTR) return false;
  }
  if (info.si_pid == 0) return false;  // still running
  if (exitCode) *exitCode = exitCodeOf(info);
  return true;
}

bool zizWaitHandle(zizOSHandle handle, double seconds) {
  // Truncated to whole milliseconds: 0.25 waits 250 ms, while 0.0005 only tests.
  int ms = seconds < 0 ? -1 : static_cast<int>(seconds * 1000.0);
  return readyToRead(handle, ms);
}

bool zizCreatePipe(zizOSHandle* writeEnd, zizOSHandle* readEnd, bool inheritable) {
  int fds[2];
  if (pipe2(fds, inheritable ? 0 : O_CLOEXEC) != 0) return false;
  *readEnd = fds[0];
  *writeEnd = fds[1];
  return true;
}

bool zizPipeReadable(zizOSHandle handle, const zizTimeStamp& limit) {
  return readyToRead(handle, zizPollMilliseconds(limit));
}

bool zizPipeReadableNow(zizOSHandle handle) { return readyToRead(handle, 0); }

int64_t zizReadHandle(zizOSHandle handle, void* buffer, int64_t n) {
  if (n < 0) {
    errno = EINVAL;
    return -1;
  }
  ssize_t r;
  do {
    r = read(handle, buffer, static_cast<size_t>(n));
  } while (r < 0 && errno == EINTR);
  return r;
}

int64_t zizWriteHandle(zizOSHandle handle, const void* bytes, int64_t n) {
  if (n < 0) {
    errno = EINVAL;
    return -1;
  }
  // SIGPIPE is held back on this thread for the write; one raised by it is
  // taken back out of the pending set so that only EPIPE remains.
  sigset_t pipeSet, old, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigpending(&pending);
  // A SIGPIPE already pending before the write belongs to someone else and must not be consumed
  // below.
  bool wasPending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  const char* p = static_cast<const char*>(bytes);
  int64_t done = 0;
  int savedErrno = 0;
  while (done < n) {
    ssize_t r = write(handle, p + done, static_cast<size_t>(n - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      savedErrno = errno;
      break;
    }
    done += r;
  }
  // This must happen before the old mask is restored, or the signal would be delivered then. The
  // zero time-out keeps the call from blocking if nothing is pending.
  if (savedErrno == EPIPE && !wasPending) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) == -1 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // An error after part of the data went out returns the partial count, so callers detect failure
  // by comparing the result with n.
  if (savedErrno != 0 && done == 0) {
    errno = savedErrno;
    return -1;
  }
  return done;
}

void zizCloseHandle(zizOSHandle handle) {
  if (handle >= 0) close(handle);
}

bool zizConsoleKeyPending(zizOSHandle console) {
  int r = pollOne(console, POLLIN, 0);
  // Unlike readyToRead, a hang-up without input is not counted as a key.
  return r > 0 && (r & POLLIN);
}

zizOSHandle zizStdInputHandle() { return STDIN_FILENO; }
zizOSHandle zizStdOutputHandle() { return STDOUT_FILENO; }
zizOSHandle zizStdErrorHandle() { return STDERR_FILENO; }

// ---- Files, directories, environment ---------------------------------------

bool zizStat(struct stat* status, const char* path) { return path && stat(path, status) == 0; }
bool zizLStat(struct stat* status, const char* path) { return path && lstat(path, status) == 0; }

bool zizDirOpen(zizDirListing* listing, const char* directory) {
  listing->first = true;
  listing->entryName = nullptr;
  listing->dir = directory ? opendir(directory) : nullptr;
  return listing->dir != nullptr;
}

int zizDirNext(zizDirListing* listing) {
  listing->first = false;
  if (!listing->dir) return 2;
  // readdir answers null both at the end and on error; only errno, cleared beforehand, tells them
  // apart.
  errno = 0;
  dirent* e = readdir(static_cast<DIR*>(listing->dir));
  if (!e) {
    listing->entryName = nullptr;
    return errno == 0 ? 2 : 1;
  }
  // The name lies in storage of the directory stream. Copy it before the next step or the close.
  listing->entryName = e->d_name;
  return 0;
}

const char* zizDirEntryName(const zizDirListing* listing) { return listing->entryName; }

void zizDirClose(zizDirListing* listing) {
  if (listing->dir) closedir(static_cast<DIR*>(listing->dir));
  listing->dir = nullptr;
  listing->entryName = nullptr;
}

bool zizGetEnvRaw(const char* name, const char** value) {
  const char* v = name ? getenv(name) : nullptr;
  if (!v) return false;
  if (value) *value = v;
  return true;
}
