// Child processes with optional pipes to their standard streams, running a
// command line through /bin/sh, and the wait until any of a set of things
// (sockets, pipes, console input, processes, custom conditions) is ready.
#pragma once

#include <atomic>
#include <cstdint>
#include <sys/types.h>

#include "basictk/baselib/ziz_gensbuf.h"
#include "basictk/baselib/ziz_os.h"
#include "basictk/baselib/ziz_stream.h"

// One descriptor, -1 when none; closed once.
class zizHandle {
 public:
  explicit zizHandle(zizOSHandle h = kZizNoHandle) : m_h(h) {}
  ~zizHandle() { close(); }
  zizHandle(const zizHandle&) = delete;
  zizHandle& operator=(const zizHandle&) = delete;
  zizOSHandle get() const { return m_h; }
  zizOSHandle take() {
    zizOSHandle h = m_h;
    m_h = kZizNoHandle;
    return h;
  }
  void close() {
    zizCloseHandle(m_h);
    m_h = kZizNoHandle;
  }

 private:
  zizOSHandle m_h;
};

// ---- Event sources and waiting ------------------------------------------------

class zizEventSource {
 public:
  enum Kind { kSocket, kHandle, kImmediate, kCustom };
  virtual ~zizEventSource() = default;
  virtual Kind kind() const = 0;
  // Input already waiting outside the descriptor (for example in a buffer):
  // the source is ready without waiting.
  virtual bool pending() const { return false; }
  bool fired = false;
};

// direction: 0 readable, 1 writable, 2 exceptional condition.
class zizSocketEvent : public zizEventSource {
 public:
  zizSocketEvent(int socket, int direction) : socket(socket), direction(direction) {}
  Kind kind() const override { return kSocket; }
  int socket;
  int direction;
};

// handleKind: 0 pipe (readable: data or the writer gone), 1 console input,
// 2 process (handle = pid; ready when it has ended).
class zizHandleEvent : public zizEventSource {
 public:
  zizHandleEvent(zizOSHandle handle, int handleKind) : handle(handle), handleKind(handleKind) {}
  Kind kind() const override { return kHandle; }
  zizOSHandle handle;
  int handleKind;
};

class zizPipeEvent : public zizHandleEvent {
 public:
  explicit zizPipeEvent(zizOSHandle pipe) : zizHandleEvent(pipe, 0) {}
};

class zizProcessEvent : public zizHandleEvent {
 public:
  explicit zizProcessEvent(pid_t process) : zizHandleEvent(process, 2) {}
};

class zizImmediateEvent : public zizEventSource {
 public:
  Kind kind() const override { return kImmediate; }
};

class zizCustomEvent : public zizEventSource {
 public:
  Kind kind() const override { return kCustom; }
  // True when ready; may block for up to the slice.
  virtual bool test(const zizTimeStamp& slice) = 0;
};

// One entry of a wait: a source (owned when asked) and a fired flag.
class zizWaitable {
 public:
  explicit zizWaitable(zizEventSource* source = nullptr, bool owns = false) : m_source(source), m_owns(owns) {}
  virtual ~zizWaitable() {
    if (m_owns) delete m_source;
  }
  zizWaitable(const zizWaitable&) = delete;
  zizWaitable& operator=(const zizWaitable&) = delete;

  // Asked at the start of every wait: what to wait for (null: nothing).
  virtual zizEventSource* prepare() { return m_source; }
  // Asked when the source reported ready; false takes the mark back.
  virtual bool confirm() { return true; }

  bool fired = false;

 private:
  zizEventSource* m_source;
  bool m_owns;
};

// Waits until at least one waitable is ready or the limit passes; tests the
// custom sources once per slice (step divided among the kinds that wait).
// Answers the number ready (their fired flags set), 0 on time-out, -1 when
// the wait itself failed (errno kept).
int zizWaitEvents(zizWaitable* const* waitables, int count, const zizTimeStamp& limit, const zizTimeStamp& step);
// One waitable, a step of 10 ms.
bool zizWaitEvent(zizWaitable& waitable, const zizTimeStamp& limit);

struct zizEvent {
  static std::atomic<int> CurrentKind;
  static int newKind();  // the next event kind, process-wide
};

// ---- Pipe streams ---------------------------------------------------------------

class zizPipeInputConnection;
class zizPipeOutputConnection;

// Reads from a pipe through a 4096-byte buffer; waitable.
class zizPipeReader : public zizChannel, public zizReadEnd {
 public:
  zizPipeReader() = default;
  ~zizPipeReader() override;
  // Takes over the handle (closed with the stream). Null format: binary.
  void attach(zizOSHandle handle, zizValueFormat* format);
  zizOSHandle readHandle() override { return m_handle; }
  bool closeResource() override;

 private:
  zizPipeInputConnection* m_connection = nullptr;
  zizOSHandle m_handle = kZizNoHandle;
};

// Writes to a pipe through a 4096-byte buffer.
class zizPipeWriter : public zizOStream, public zizWriteEnd {
 public:
  zizPipeWriter() = default;
  ~zizPipeWriter() override;
  void attach(zizOSHandle handle, zizValueFormat* format);
  zizOSHandle writeHandle() override { return m_handle; }
  // Writes out what is buffered, then closes the pipe end.
  bool closeResource() override;

 private:
  zizHandleOutputBuf* m_buffer = nullptr;
  zizOSHandle m_handle = kZizNoHandle;
};

// ---- Processes ----------------------------------------------------------------------

// Flags of zizProcess::start.
enum : int {
  kZizProcNewGroup = 1,
  kZizProcHidden = 2,
  kZizProcShell = 4,       // the command goes to /bin/sh -c as one argument
  kZizProcPipeIn = 8,
  kZizProcPipeOut = 16,
  kZizProcPipeErr = 32,
};

// Error word of a failed start.
constexpr int32_t kZizProcStartFailed = 0x20006;

class zizProcess : public zizObject {
 public:
  // Ends without handles: the child uses the parent's own stream.
  class DefaultStream : public zizReadEnd, public zizWriteEnd {
   public:
    zizOSHandle readHandle() override { return kZizNoHandle; }
    zizOSHandle writeHandle() override { return kZizNoHandle; }
  };
  static DefaultStream StdStream;

  zizProcess() = default;
  virtual ~zizProcess();
  zizProcess(const zizProcess&) = delete;
  zizProcess& operator=(const zizProcess&) = delete;

  // Starts the command (without kZizProcShell: split into arguments, no
  // shell). The parent's pipe ends use the text format. False with
  // kZizProcStartFailed in the error word and no handle left open.
  bool start(const char* command, const char* directory, int flags);
  // True when the process ended within the limit; its exit code is then
  // known (exitCode).
  bool waitFor(const zizTimeStamp& limit);
  virtual void close();  // the pipe streams, then closeProcess
  void closeProcess();
  void release();

  // Runs the command line with /bin/sh -c, standard input at its end.
  // Without the wait flag: true when it started. With it: true only when it
  // ran and exited with 0. *exitCode gets the exit code (-1 when not
  // waited for or not started).
  static bool run(const char* command, bool wait, int* exitCode = nullptr);

  zizPipeWriter& standardInput() { return m_in; }
  zizPipeReader& standardOutput() { return m_out; }
  zizPipeReader& standardError() { return m_err; }
  pid_t processHandle() const { return m_handle; }
  pid_t processId() const { return m_id; }
  bool running() const { return m_running; }
  int exitCode() const { return m_exitCode; }  // -1 until known

 private:
  pid_t m_handle = -1;
  pid_t m_id = 0;
  int m_exitCode = -1;
  bool m_ownsHandle = false;
  bool m_newGroup = false;
  bool m_running = false;
  zizPipeWriter m_in;
  zizPipeReader m_out;
  zizPipeReader m_err;
};
