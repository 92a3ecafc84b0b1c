// Thread library: threads, mutexes, conditions and semaphores.
//
// Until thrEnableThreading is called every lock, wait and signal is a no-op,
// so single-threaded programs pay nothing. The locking-active test
// (thrIsLockingActiveRaw) additionally tells the string counts and the core
// memory manager whether several threads may touch shared data.
//
// Every thrMutex is on a process-wide list, so that the locks a thread still
// holds when it ends (or when a trap unwinds it) can be released.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <semaphore>

typedef uint64_t thrThreadId;  // 0 is never a thread

// A process-unique id of the calling thread (also for threads not made here).
// Inline: every lock and unlock asks for it.
namespace thr_detail {
inline thread_local thrThreadId t_threadId = 0;
thrThreadId newThreadId();  // the next id, for a thread's first ask
}  // namespace thr_detail
inline thrThreadId thrCurrentThreadId() {
  thrThreadId id = thr_detail::t_threadId;
  if (__builtin_expect(id == 0, 0)) id = thr_detail::t_threadId = thr_detail::newThreadId();
  return id;
}

class thrThread;
class thrTlsKey;
class thrMutex;
class thrSemaphore;

// Base of every thread-library class. Each class answers its own checked
// conversion with itself; any other conversion is a fatal error.
class thrBaseObject {
 public:
  virtual thrThread* asThread();
  virtual thrTlsKey* asTlsKey();
  virtual thrMutex* asMutex();
  virtual thrSemaphore* asSemaphore();
  virtual void* asOther();
  virtual ~thrBaseObject() = default;
};

// A critical section with an owner thread and, when recursive, an entry count.
// Lock and unlock do nothing until threading is enabled. Misuse (a second lock
// of a non-recursive mutex by its owner, an unlock by a non-owner) is fatal.
class thrMutex : public thrBaseObject {
 public:
  explicit thrMutex(bool recursive = false);
  ~thrMutex() override;
  thrMutex(const thrMutex&) = delete;
  thrMutex& operator=(const thrMutex&) = delete;
  thrMutex* asMutex() override { return this; }

  // A recursive mutex (the form that static-duration users make).
  static thrMutex* thrMutexStatic();

  // Inline fast paths (first entry of a free section, leaving it without
  // waiters, the owner's recursive entries); the rest is out of line.
  inline void lock();
  inline void unlock();
  bool isRecursive() const { return m_recursive; }
  bool isEnabled() const { return m_enabled; }
  thrThreadId owner() const { return m_owner.load(std::memory_order_relaxed); }
  int recursionCount() const { return m_count; }

 private:
  friend void thrReleaseThreadLocks(thrThreadId id);
  void lockSlow();
  void unlockSlow();
  void enterSection();
  inline void leaveSection();
  // The critical section: 0 free, 1 held, 2 held with possible waiters. Only
  // a contended lock or an unlock with waiters enters the kernel. Any thread
  // may leave it (the release of a finished thread's locks).
  std::atomic<int> m_section{0};
  bool m_recursive;
  int m_count = 0;                     // owner's entries beyond the first
  bool m_enabled = true;
  std::atomic<thrThreadId> m_owner{0};
  // Locks taken while threading was still off: their unlocks after it is
  // switched on are no-ops, not misuse.
  std::atomic<int> m_offLocks{0};
};

// Locks in the constructor and unlocks in the destructor (null does nothing).
class thrLockGuard {
 public:
  explicit thrLockGuard(thrMutex* m) : m_mutex(m) { if (m_mutex) m_mutex->lock(); }
  explicit thrLockGuard(thrMutex& m) : thrLockGuard(&m) {}
  ~thrLockGuard() { if (m_mutex) m_mutex->unlock(); }
  thrLockGuard(const thrLockGuard&) = delete;
  thrLockGuard& operator=(const thrLockGuard&) = delete;

 private:
  thrMutex* m_mutex;
};

enum thrThreadState { thrMade = 0, thrStarted = 1, thrFinished = 2 };
enum thrStartMode { thrJoinable = 0, thrDetached = 1, thrNotStarted = 2 };
// Priorities of thrThread::start: 0 keeps the default, 1 lowest .. 5 highest.
enum thrThreadType { thrKeepPriority = 0, thrLowest = 1, thrBelowNormal = 2,
                     thrNormal = 3, thrAboveNormal = 4, thrHighest = 5 };

// How a thrThread gets its thread. The process's frame (basictk/life)
// installs its thread start before it switches threading on, so that a
// thrThread is started, named and joined like every other thread of the
// library; without it (the thread library's own tests, which lie below the
// frame) a thrThread runs on a plain platform thread.
struct thrThreadStarter {
  // Runs entry(thread) on a new thread of the frame's role word role (0:
  // none); an opaque handle, null when no thread was made.
  void* (*start)(void (*entry)(thrThread* thread), thrThread* thread, uint32_t role);
  void (*join)(void* handle);   // waits for the thread's end, frees the handle
  void (*leave)(void* handle);  // frees the handle; the frame joins the thread later
};
void thrSetThreadStarter(const thrThreadStarter* starter);  // nullptr: plain threads

class thrThread : public thrBaseObject {
 public:
  typedef void (*RunRoutine)(thrThread* self);
  typedef void (*ErrorRoutine)(thrThread* self, const char* description);
  typedef void (*ExitRoutine)(thrThread* self);

  explicit thrThread(bool deleteWhenFinished = false);
  ~thrThread() override;  // a joinable thread not joined is left to the frame (or detached without one)
  thrThread(const thrThread&) = delete;
  thrThread& operator=(const thrThread&) = delete;
  thrThread* asThread() override { return this; }

  virtual void run();
  virtual void exit();
  virtual void error(const char* description);

  // Starts the thread (fatal unless threading is enabled); false when the
  // platform refuses. A priority outside 0-5 is fatal.
  bool start(int mode, int priority = 0);
  void join();  // only when threading is enabled
  RunRoutine setRoutine(RunRoutine routine);
  ErrorRoutine setErrorRoutine(ErrorRoutine routine);
  ExitRoutine setExitRoutine(ExitRoutine routine);
  // The role the thread has in the process's frame (its ZomThreadRole), set
  // before start; 0, the default, is a thread that never named one.
  void setRole(uint32_t role) { m_role = role; }
  void setData(uintptr_t word) { m_data = word; }
  uintptr_t getData() const { return m_data; }
  int state() const { return m_state.load(); }
  int mode() const { return m_mode; }
  thrThreadId id() const { return m_id.load(); }
  // The platform priority (-2 lowest .. 2 highest) asked for at start, 0 when none.
  int platformPriority() const { return m_priority; }

  // Default error routines: the report on standard error, then the fatal exit.
  static void runUnhandled(thrThread* self, const char* description);
  static void runUnhandled2(thrThread* self, const char* description);

  static int c_iThreadsInUse;        // running threads started here
  static int c_iActiveThreadsInUse;  // extra count kept by callers
  static int c_iLimitOfSafeThreads;  // 0

 private:
  friend void* thrThreadEntry(void* arg);
  friend void thrRunThread(thrThread* self);
  bool m_deleteWhenFinished;
  RunRoutine m_run = nullptr;
  ErrorRoutine m_error = &thrThread::runUnhandled;
  ExitRoutine m_exit = nullptr;
  std::atomic<int> m_state{thrMade};
  uintptr_t m_data = 0;
  int m_mode = thrNotStarted;
  pthread_t m_handle{};
  bool m_hasHandle = false;
  const thrThreadStarter* m_starter = nullptr;  // the frame's start that made m_frame
  void* m_frame = nullptr;                      // the frame's handle of the thread
  uint32_t m_role = 0;
  int m_priority = 0;
  std::atomic<thrThreadId> m_id{0};
};

// The thread of the C interface, with routine fields of its own.
class thrCThread : public thrThread {
 public:
  thrCThread();
  void run() override;
  void exit() override;
  void error(const char* description) override;
  RunRoutine setCRoutine(RunRoutine r) { RunRoutine old = m_crun; m_crun = r; return old; }

 private:
  RunRoutine m_crun = nullptr;
  ErrorRoutine m_cerror = &thrThread::runUnhandled2;
  ExitRoutine m_cexit = nullptr;
};

// A recursive mutex with an auto-reset event. wait() returns holding the
// mutex once more than at entry; the caller unlocks it.
class thrCondition : public thrMutex {
 public:
  thrCondition();
  virtual bool predicate(int afterWakeUp) { return afterWakeUp != 0; }
  void signal();
  void wait();
  int waiters() const { return m_waiters; }

 private:
  std::mutex m_eventLock;
  std::condition_variable m_eventCv;
  bool m_eventSet = false;
  int m_waiters = 0;
};

class thrSemaphore : public thrBaseObject {
 public:
  thrSemaphore();
  thrSemaphore* asSemaphore() override { return this; }
  void release();  // +1, only when threading is enabled
  void wait();     // only when threading is enabled
  int waiters() const { return m_waiters; }

 private:
  std::counting_semaphore<10000> m_sem{0};
  thrMutex m_lock{false};
  int m_waiters = 0;
};

// Process-wide switches and counters.
extern bool s_bThreadingEnabled;
void thrEnableThreading();  // once; fatal when thrThread threads already run
bool thrIsThreadingEnabled();
void thrAddActiveThreads(int n);
void thrRemoveActiveThreads(int n);
int thrLimitOfSafeThreads();
inline bool thrIsLockingActiveRaw() {
  // The counters are plain words that other threads change: read them atomically.
  int active = __atomic_load_n(&thrThread::c_iActiveThreadsInUse, __ATOMIC_RELAXED);
  int inUse = __atomic_load_n(&thrThread::c_iThreadsInUse, __ATOMIC_RELAXED);
  return active != 0 || inUse > thrThread::c_iLimitOfSafeThreads;
}
inline bool thrIsLockingActive() { return s_bThreadingEnabled && thrIsLockingActiveRaw(); }
int thrProcessorCount();  // "NUMBER_OF_PROCESSORS" when positive, else 1

inline void thrMutex::lock() {
  if (m_enabled && s_bThreadingEnabled) {
    const thrThreadId me = thrCurrentThreadId();
    const thrThreadId owner = m_owner.load(std::memory_order_relaxed);
    if (owner == me && m_recursive) {
      ++m_count;
      return;
    }
    int free = 0;
    if (owner != me &&
        m_section.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      m_owner.store(me, std::memory_order_relaxed);
      return;
    }
  }
  lockSlow();
}

inline void thrMutex::leaveSection() {
  if (m_section.exchange(0, std::memory_order_release) == 2) m_section.notify_one();
}

inline void thrMutex::unlock() {
  if (m_enabled && s_bThreadingEnabled &&
      m_owner.load(std::memory_order_relaxed) == thrCurrentThreadId()) {
    if (m_recursive && m_count > 0) {
      --m_count;
      return;
    }
    m_owner.store(0, std::memory_order_relaxed);
    leaveSection();
    return;
  }
  unlockSlow();
}

// C interface.
extern "C" {
void thrAddThreads(int n);
void thrRemoveThreads(int n);
}
thrThread* thrCurrentThreadObject();  // null for threads not started as thrThread
thrThread* thrCurrentThread();
thrCThread* thrCreateThread();
thrThread::RunRoutine thrSetThreadRoutine(thrThread* thread, thrThread::RunRoutine routine);
uintptr_t thrGetThreadData(thrThread* thread);
void thrSetThreadDataWord(thrThread* thread, uintptr_t word);
bool thrStartThread(thrThread* thread, int mode);
bool thrStartThreadPriority(thrThread* thread, int mode, int priority);
void thrJoinThread(thrThread* thread);
void thrSleep(int seconds);
void thrDeleteObject(thrBaseObject* object);
thrMutex* thrCreateMutex();
thrMutex* thrCreateRecursiveMutex();
void thrLockMutex(thrMutex* m);
void thrUnlockMutex(thrMutex* m);
thrSemaphore* thrCreateSemaphore();
void thrReleaseSemaphore(thrSemaphore* s);
void thrWaitSemaphore(thrSemaphore* s);

// Unlock once every listed mutex owned by the thread (by the calling thread).
void thrReleaseThreadLocks(thrThreadId id);
void thrReleaseMyLocks();

// The thread library's fatal report (three lines on standard error) and exit.
void thrFatalError(const char* description);
void thrMutexMisuse();
