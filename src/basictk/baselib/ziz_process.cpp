#include "basictk/baselib/ziz_process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// ---- Event kinds ---------------------------------------------------------------

std::atomic<int> zizEvent::CurrentKind{0};

int zizEvent::newKind() { return ++CurrentKind; }

namespace {

const int kEventModuleKind = zizEvent::newKind();

int64_t monotonicUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t micros(const zizTimeStamp& t) { return t.seconds * 1000000 + t.micro; }
zizTimeStamp fromMicros(int64_t us) { return zizTimeStamp::make(us / 1000000, us % 1000000); }

// A descriptor that becomes readable when the process ends, or -1 when the
// system has none (the process is then tested each slice).
int processDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return static_cast<int>(fd);
#endif
  (void)pid;
  return -1;
}

bool processEnded(pid_t pid) { return zizWaitProcess(pid, nullptr, false, false); }

// Children that were still running when their object let go of them: they
// are reaped later so that none stays a zombie.
std::mutex g_abandonedLock;
std::vector<pid_t> g_abandoned;

void reapAbandoned() {
  std::lock_guard<std::mutex> guard(g_abandonedLock);
  for (size_t i = 0; i < g_abandoned.size();) {
    if (zizWaitProcess(g_abandoned[i], nullptr, false, true) || errno == ECHILD) {
      g_abandoned[i] = g_abandoned.back();
      g_abandoned.pop_back();
    } else {
      ++i;
    }
  }
}

void abandon(pid_t pid) {
  std::lock_guard<std::mutex> guard(g_abandonedLock);
  g_abandoned.push_back(pid);
}

}  // namespace

// ---- Waiting --------------------------------------------------------------------------

int zizWaitEvents(zizWaitable* const* waitables, int count, const zizTimeStamp& limit, const zizTimeStamp& step) {
  (void)kEventModuleKind;
  if (count <= 0) {
    if (!limit.isInfinite()) limit.sleepFor();
    return 0;
  }

  struct Polled {
    int index;
    short events;
    bool ownsFd;
  };
  std::vector<pollfd> fds;
  std::vector<Polled> polled;
  std::vector<int> processes, immediates, customs, pendings;
  std::vector<zizEventSource*> sources(static_cast<size_t>(count), nullptr);
  bool invalid = false;

  for (int i = 0; i < count; ++i) {
    zizWaitable* w = waitables[i];
    w->fired = false;
    zizEventSource* s = w->prepare();
    sources[static_cast<size_t>(i)] = s;
    if (!s) continue;
    s->fired = false;
    if (s->pending()) pendings.push_back(i);
    switch (s->kind()) {
      case zizEventSource::kSocket: {
        auto* e = static_cast<zizSocketEvent*>(s);
        short ev = e->direction == 0 ? POLLIN : e->direction == 1 ? POLLOUT : POLLPRI;
        if (e->socket < 0) invalid = true;
        fds.push_back({e->socket, ev, 0});
        polled.push_back({i, ev, false});
        break;
      }
      case zizEventSource::kHandle: {
        auto* e = static_cast<zizHandleEvent*>(s);
        if (e->handleKind == 2) {
          int fd = processDescriptor(static_cast<pid_t>(e->handle));
          if (fd >= 0) {
            fds.push_back({fd, POLLIN, 0});
            polled.push_back({i, POLLIN, true});
          } else {
            processes.push_back(i);
          }
        } else {
          if (e->handle < 0) invalid = true;
          fds.push_back({e->handle, POLLIN, 0});
          polled.push_back({i, POLLIN, false});
        }
        break;
      }
      case zizEventSource::kImmediate: immediates.push_back(i); break;
      case zizEventSource::kCustom: customs.push_back(i); break;
    }
  }

  if (invalid) {
    for (size_t k = 0; k < fds.size(); ++k)
      if (polled[k].ownsFd) close(fds[k].fd);
    errno = EBADF;
    return -1;
  }

  if (fds.empty() && processes.empty() && immediates.empty() && customs.empty() && pendings.empty()) {
    // Nothing to wait for.
    if (!limit.isInfinite()) limit.sleepFor();
    return 0;
  }

  const bool zeroLimit = !limit.isInfinite() && micros(limit) <= 0;
  const int waiters = (fds.empty() ? 0 : 1) + (processes.empty() ? 0 : 1) + static_cast<int>(customs.size());
  zizTimeStamp slice = step;
  if (!zeroLimit) {
    if (!slice.isInfinite() && micros(slice) <= 0) slice = limit;
    if (waiters > 0) slice = zizTimeStamp::divide(slice, waiters);
    // Sources without a descriptor are tested, so their slice must be finite.
    if (slice.isInfinite() && (!processes.empty() || !customs.empty())) slice = zizTimeStamp::make(0, 10000);
  }
  const int64_t deadline = limit.isInfinite() ? -1 : monotonicUs() + (micros(limit) > 0 ? micros(limit) : 0);

  std::vector<char> marked(static_cast<size_t>(count), 0);
  int result = 0;
  bool failed = false;
  zizTimeStamp t;  // the first pass only polls
  for (;;) {
    const int64_t passStart = monotonicUs();
    for (int i : pendings) marked[static_cast<size_t>(i)] = 1;
    for (int i : immediates) marked[static_cast<size_t>(i)] = 1;
    for (int i : processes)
      if (processEnded(static_cast<pid_t>(static_cast<zizHandleEvent*>(sources[static_cast<size_t>(i)])->handle)))
        marked[static_cast<size_t>(i)] = 1;
    bool any = false;
    for (char m : marked) any = any || m;
    zizTimeStamp wait = any ? zizTimeStamp() : t;

    if (!fds.empty()) {
      for (pollfd& p : fds) p.revents = 0;
      int r = poll(fds.data(), fds.size(), zizPollMilliseconds(wait));
      if (r < 0 && errno != EINTR) {
        failed = true;
        break;
      }
      for (size_t k = 0; r > 0 && k < fds.size(); ++k) {
        short re = fds[k].revents;
        if (re & POLLNVAL) {  // a descriptor that is not open
          errno = EBADF;
          failed = true;
        } else if (re & (polled[k].events | POLLHUP | POLLERR)) {
          marked[static_cast<size_t>(polled[k].index)] = 1;
        }
      }
      if (failed) break;
    }
    for (int i : customs)
      if (static_cast<zizCustomEvent*>(sources[static_cast<size_t>(i)])->test(any ? zizTimeStamp() : wait))
        marked[static_cast<size_t>(i)] = 1;

    result = 0;
    for (int i = 0; i < count; ++i) {
      if (marked[static_cast<size_t>(i)] && !waitables[i]->confirm()) marked[static_cast<size_t>(i)] = 0;
      if (marked[static_cast<size_t>(i)]) ++result;
    }
    if (result > 0 || zeroLimit) break;
    if (fds.empty()) {
      // Nothing blocked in this pass: sleep for what is left of its time.
      zizTimeStamp left = fromMicros(micros(wait) - (monotonicUs() - passStart));
      if (!wait.isInfinite() && micros(left) > 0) left.sleepFor();
    }

    int64_t now = monotonicUs();
    if (deadline >= 0 && now >= deadline) {
      // One last pure poll when the previous pass waited and several kinds share the time.
      if (micros(t) > 0 && waiters >= 2) {
        t = zizTimeStamp();
        continue;
      }
      break;
    }
    if (deadline >= 0 && (slice.isInfinite() || now + micros(slice) > deadline))
      t = fromMicros(deadline - now);
    else
      t = slice;
    if (deadline >= 0 && micros(t) <= 0) break;
  }

  for (size_t k = 0; k < fds.size(); ++k)
    if (polled[k].ownsFd) close(fds[k].fd);
  if (failed) return -1;
  for (int i = 0; i < count; ++i) {
    bool m = marked[static_cast<size_t>(i)] != 0;
    waitables[i]->fired = m;
    if (sources[static_cast<size_t>(i)]) sources[static_cast<size_t>(i)]->fired = m;
  }
  return result;
}

bool zizWaitEvent(zizWaitable& waitable, const zizTimeStamp& limit) {
  zizWaitable* list[1] = {&waitable};
  return zizWaitEvents(list, 1, limit, zizTimeStamp::make(0, 10000)) > 0;
}

// ---- Pipe connections -------------------------------------------------------------------

namespace {

// Ready when the pipe has data or its writer has gone, or when bytes are
// already waiting in the buffer.
class PipeInputEvent : public zizPipeEvent {
 public:
  PipeInputEvent(zizOSHandle h, const zizHandleInputBuf* buffer) : zizPipeEvent(h), m_buffer(buffer) {}
  bool pending() const override { return m_buffer->buffered() > 0; }

 private:
  const zizHandleInputBuf* m_buffer;
};

}  // namespace

class zizPipeInputConnection : public zizConnection {
 public:
  explicit zizPipeInputConnection(zizOSHandle h) : m_buffer(h, true, 4096) { setBuffer(&m_buffer); }
  zizEventSource* newEventSource() override { return new PipeInputEvent(m_buffer.handle(), &m_buffer); }
  void setTimeout(const zizTimeStamp& t) override { m_buffer.setTimeout(t); }
  zizTimeStamp timeout() const override { return m_buffer.timeout(); }
  bool timedOut() const override { return m_buffer.timedOut(); }

 protected:
  std::streambuf* inputBuffer() override { return &m_buffer; }
  void releaseInput() override {
    if (m_buffer.reachedEnd() && m_buffer.buffered() == 0) setClosed(true);
  }
  std::streambuf* outputBuffer() override { return nullptr; }
  void releaseOutput() override {}

 private:
  zizHandleInputBuf m_buffer;
};

zizPipeReader::~zizPipeReader() { close(); }

void zizPipeReader::attach(zizOSHandle handle, zizValueFormat* format) {
  close();
  delete m_connection;
  m_connection = new zizPipeInputConnection(handle);
  m_handle = handle;
  clearState(kZizStateEnd | kZizStateForm | kZizStateBroken);
  zizChannel::attach(m_connection, format ? format : zizBinaryFormat());
}

bool zizPipeReader::closeResource() {
  setInBuffer(nullptr);
  zizChannel::attach(nullptr, nullptr);
  delete m_connection;
  m_connection = nullptr;
  m_handle = kZizNoHandle;
  return true;
}

zizPipeWriter::~zizPipeWriter() { close(); }

void zizPipeWriter::attach(zizOSHandle handle, zizValueFormat* format) {
  close();
  m_buffer = new zizHandleOutputBuf(handle, true, 4096);
  m_handle = handle;
  clearState(kZizStateEnd | kZizStateForm | kZizStateBroken);
  zizStreamAttach(*this, m_buffer, format ? format : zizBinaryFormat());
}

bool zizPipeWriter::closeResource() {
  bool ok = true;
  if (m_buffer) {
    ok = m_buffer->pubsync() == 0;
    delete m_buffer;  // closes the pipe end
  }
  m_buffer = nullptr;
  setOutBuffer(nullptr);
  m_handle = kZizNoHandle;
  return ok;
}

// ---- Processes ------------------------------------------------------------------------------

zizProcess::DefaultStream zizProcess::StdStream;

zizProcess::~zizProcess() { release(); }

bool zizProcess::start(const char* command, const char* directory, int flags) {
  release();
  reapAbandoned();
  struct End {
    zizOSHandle parent = kZizNoHandle, child = kZizNoHandle;
  } in, out, err;
  auto closeAll = [&] {
    for (End* e : {&in, &out, &err}) {
      zizCloseHandle(e->parent);
      zizCloseHandle(e->child);
      e->parent = e->child = kZizNoHandle;
    }
  };
  bool piped = true;
  if (flags & kZizProcPipeIn) piped = piped && zizCreatePipe(&in.parent, &in.child, false);
  if (flags & kZizProcPipeOut) piped = piped && zizCreatePipe(&out.child, &out.parent, false);
  if (flags & kZizProcPipeErr) piped = piped && zizCreatePipe(&err.child, &err.parent, false);
  int startFlags = ((flags & kZizProcNewGroup) ? kZizStartNewGroup : 0) | ((flags & kZizProcHidden) ? kZizStartHidden : 0) |
                   ((flags & kZizProcShell) ? kZizStartShell : 0);
  pid_t pid = -1, id = 0;
  if (!piped || !zizStartProcess(&pid, &id, command, directory, in.child, out.child, err.child, startFlags)) {
    m_error = kZizProcStartFailed;
    closeAll();
    return false;
  }
  m_handle = pid;
  m_id = id;
  m_exitCode = -1;
  m_ownsHandle = true;
  m_running = true;
  m_newGroup = (flags & kZizProcNewGroup) != 0;
  if (in.parent >= 0) m_in.attach(in.parent, zizTextFormat());
  if (out.parent >= 0) m_out.attach(out.parent, zizTextFormat());
  if (err.parent >= 0) m_err.attach(err.parent, zizTextFormat());
  zizCloseHandle(in.child);
  zizCloseHandle(out.child);
  zizCloseHandle(err.child);
  return true;
}

bool zizProcess::waitFor(const zizTimeStamp& limit) {
  if (!m_running || !m_ownsHandle || m_handle <= 0) return false;
  zizProcessEvent event(m_handle);
  zizWaitable waitable(&event);
  if (!zizWaitEvent(waitable, limit)) return false;
  int code = -1;
  if (zizWaitProcess(m_handle, &code, false, false)) m_exitCode = code;
  return true;
}

void zizProcess::close() {
  m_in.close();
  m_out.close();
  m_err.close();
  closeProcess();
}

void zizProcess::closeProcess() {
  if (m_ownsHandle && m_handle > 0) {
    int code = -1;
    if (zizWaitProcess(m_handle, &code, false, true))
      m_exitCode = code;
    else
      abandon(m_handle);  // still running: reaped later
  }
  m_ownsHandle = false;
  m_handle = -1;
  m_id = 0;
}

void zizProcess::release() {
  if (!m_running) return;
  close();
  m_running = false;
  m_handle = -1;
}

bool zizProcess::run(const char* command, bool wait, int* exitCode) {
  if (exitCode) *exitCode = -1;
  zizProcess p;
  if (!p.start(command ? command : "", "", kZizProcNewGroup | kZizProcHidden | kZizProcShell | kZizProcPipeIn)) {
    std::fprintf(stderr, "Process \"/bin/sh\" failed!\n");
    std::fflush(stderr);
    return false;
  }
  p.standardInput().close();  // the command sees the end of its input
  if (!wait) return true;
  if (!p.waitFor(zizTimeStamp::infinite())) return false;
  if (exitCode) *exitCode = p.exitCode();
  return p.exitCode() == 0;
}
