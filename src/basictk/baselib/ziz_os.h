// Operating-system primitives of the base library: time values, socket
// readiness and transfer, process start, pipes, descriptor I/O, file status,
// directory enumeration and environment lookup.
//
// Every function is small and stateless and reports failure through its
// result (false, -1); errno keeps the reason for zizMapSystemError and
// zizMapFileError (ziz_error.h). Nothing here calls the fatal handler.
//
// Handles are POSIX file descriptors (-1 for none); a process is named by
// its pid.
#pragma once

#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

typedef int zizOSHandle;          // a file descriptor; -1 for none
constexpr zizOSHandle kZizNoHandle = -1;

// A time span or point: seconds and microseconds. A seconds value of
// kInfinite marks an infinite time. A normalised value has |micro| below
// 1000000 and both fields of the same sign.
struct zizTimeStamp {
  static constexpr int64_t kInfinite = 0x40000000;

  int64_t seconds = 0;
  int64_t micro = 0;

  static zizTimeStamp make(int64_t s, int64_t us) { zizTimeStamp t; t.seconds = s; t.micro = us; return t; }
  static zizTimeStamp infinite() { return make(kInfinite, 0); }
  bool isInfinite() const { return seconds == kInfinite; }

  static zizTimeStamp now();                        // wall-clock time
  static zizTimeStamp fromSeconds(double seconds);  // fraction truncated to microseconds
  int64_t toMilliseconds() const;                   // micro / 1000 + seconds * 1000
  void sleepFor() const;                            // negative spans return at once
  void normalise();

  static zizTimeStamp sum(const zizTimeStamp& a, const zizTimeStamp& b);
  static zizTimeStamp difference(const zizTimeStamp& a, const zizTimeStamp& b);
  // (a in us) / (b in us); infinite a gives kInfinite, infinite b gives 0.
  static int64_t ratio(const zizTimeStamp& a, const zizTimeStamp& b);
  // a / n; infinite a stays infinite, n == kInfinite gives 0.
  static zizTimeStamp divide(const zizTimeStamp& a, int64_t n);
  static bool equalsSeconds(const zizTimeStamp& a, int64_t s);
  static bool compare(const zizTimeStamp& a, const zizTimeStamp& b);  // a later than b
  static bool laterThanSeconds(const zizTimeStamp& a, int64_t s);
};

// Milliseconds for poll(2): -1 for an infinite time, 0 for zero or negative
// spans, else rounded up so that a tiny positive wait does not spin.
int zizPollMilliseconds(const zizTimeStamp& t);

// ---- Sockets -------------------------------------------------------------
// The source file and line are accepted for diagnostics and not used.
int zizSocketCreate(int family, int type, int protocol, const char* file, int line);
// True when the socket is readable (data, end or a pending error that the
// next receive reports) within the time; a failing wait answers false.
bool zizSocketWaitReadable(int socket, const zizTimeStamp& limit);
bool zizSocketWait(int socket, const zizTimeStamp& limit);
bool zizSocketReadable(int socket);
bool zizSocketWritable(int socket);
// False on a socket error, else true with the count (0 from receive: the
// peer closed). Sending never raises SIGPIPE.
bool zizSocketSend(int socket, const void* bytes, int64_t n, int64_t* sent, bool outOfBand);
bool zizSocketReceive(int socket, void* buffer, int64_t size, int64_t* received, bool outOfBand);

// ---- Processes, pipes and descriptors --------------------------------------
// zizStartProcess flags.
enum : int {
  kZizStartHidden = 1,        // no meaning here (no windows); accepted
  kZizStartNewGroup = 2,      // the child leads a new process group
  kZizStartShell = 4,         // run the command with /bin/sh -c
};

// Starts a child. Without kZizStartShell the command line is split into
// arguments (blanks separate, quoted parts are kept together, the quotes
// removed) and the program is found along PATH; nothing is interpreted by a
// shell. A null or empty directory means the current one. Each standard
// handle given as -1 is the parent's own. On success *process and *id
// receive the pid.
bool zizStartProcess(pid_t* process, pid_t* id, const char* command, const char* directory,
                     zizOSHandle in, zizOSHandle out, zizOSHandle err, int flags);

// Collapses blank runs to one blank, drops leading and trailing blanks, and
// copies quoted parts (single or double quotes) unchanged. In place.
void zizNormaliseCommandLine(char* text);

// Waits for the child (wait flag) or only tests it. False while it runs.
// When it has ended: *exitCode (if given) receives its exit status (128 +
// the signal number when a signal ended it) and, with the close flag, the
// child is reaped; without it the child stays waitable.
bool zizWaitProcess(pid_t process, int* exitCode, bool wait, bool close);

// Waits until the descriptor is readable; a negative time waits without limit.
bool zizWaitHandle(zizOSHandle handle, double seconds);

// An anonymous pipe; without the inheritable flag both ends are close-on-exec.
bool zizCreatePipe(zizOSHandle* writeEnd, zizOSHandle* readEnd, bool inheritable);
// True when a read would not block within the time: data is waiting or the
// writer has gone (the read then answers end of file).
bool zizPipeReadable(zizOSHandle handle, const zizTimeStamp& limit);
bool zizPipeReadableNow(zizOSHandle handle);

// Count transferred, -1 on failure. Writing to a pipe without a reader
// fails with EPIPE instead of raising SIGPIPE.
int64_t zizReadHandle(zizOSHandle handle, void* buffer, int64_t n);
int64_t zizWriteHandle(zizOSHandle handle, const void* bytes, int64_t n);
void zizCloseHandle(zizOSHandle handle);

// Console input is waiting on the descriptor.
bool zizConsoleKeyPending(zizOSHandle console);
zizOSHandle zizStdInputHandle();
zizOSHandle zizStdOutputHandle();
zizOSHandle zizStdErrorHandle();

// ---- Files, directories, environment -----------------------------------------
bool zizStat(struct stat* status, const char* path);   // follows symbolic links
bool zizLStat(struct stat* status, const char* path);  // the entry itself

// One directory enumeration. Open it with zizDirOpen, step with zizDirNext
// (also for the first entry), close with zizDirClose.
struct zizDirListing {
  bool first = false;
  void* dir = nullptr;          // DIR*
  const char* entryName = nullptr;
};
bool zizDirOpen(zizDirListing* listing, const char* directory);
// 0 an entry is current; 2 no more entries (or the directory gave no
// handle); 1 any other error.
int zizDirNext(zizDirListing* listing);
const char* zizDirEntryName(const zizDirListing* listing);
void zizDirClose(zizDirListing* listing);

// False when the variable is not set; *value points into the environment.
bool zizGetEnvRaw(const char* name, const char** value);
