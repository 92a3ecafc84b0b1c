// Thread library over POSIX threads.
#include "basictk/baselib/thr.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/ds.h"
#include "basictk/baselib/ziz_base.h"
#include "basictk/baselib/ziz_unload_int.h"

namespace {
const char kThreadLibSource[] = "basictk\\baselib\\threadlibsrc\\threadlib";

// Starts at 1 because an id of 0 means "no thread": a free mutex has owner 0, and a thread that
// has not asked yet has a cached id of 0.
std::atomic<thrThreadId> g_nextThreadId{1};
thread_local thrThread* t_currentThread = nullptr;

std::atomic<const thrThreadStarter*> g_starter{nullptr};

// Registry of running thrThread threads.
constinit std::mutex g_registryLock;

// Every live thrMutex; its own section is made on first use (constinit here).
constinit std::mutex g_mutexListLock;
// A plain pointer, null until the first listAdd, so mutexes with static duration in other source
// files can register before this file's dynamic initialisation. Guarded by g_mutexListLock.
dsArray* g_mutexList = nullptr;

void listAdd(thrMutex* m) {
  std::lock_guard<std::mutex> g(g_mutexListLock);
  // The array holds pointers, not mutexes: it is given the size of a pointer and the address of
  // one, and readers copy the bytes back out with memcpy.
  if (!g_mutexList) g_mutexList = new dsArray(static_cast<int>(sizeof(thrMutex*)));
  g_mutexList->append(&m);
}

}  // namespace

// Frees only the list, not the mutexes on it. A mutex destroyed later finds a null list in
// listRemove and returns; one constructed later starts a new list.
void thrMutexListRelease() {
  std::lock_guard<std::mutex> g(g_mutexListLock);
  delete g_mutexList;
  g_mutexList = nullptr;
}

namespace {

void listRemove(thrMutex* m) {
  std::lock_guard<std::mutex> g(g_mutexListLock);
  if (!g_mutexList) return;
  // Searches from the end, so a mutex that was made recently is found quickly.
  for (int i = g_mutexList->count() - 1; i >= 0; --i) {
    thrMutex* e;
    std::memcpy(&e, g_mutexList->at(i), sizeof e);
    if (e == m) {
      g_mutexList->removeAt(i, 1);
      break;
    }
  }
  // The last mutex to go takes the list with it, and the next listAdd makes a fresh one.
  if (g_mutexList->count() == 0) {
    delete g_mutexList;
    g_mutexList = nullptr;
  }
}

void castError() {
  zizFatalError("Illegal casting from thrBaseObject to ##thrType", kThreadLibSource, 120);
}

void writeLines(const char* first, const char* description, bool noneText) {
  std::fprintf(stderr, "%s\n", first);
  if (description || !noneText)
    std::fprintf(stderr, "DESCRIPTION: %s\n", description ? description : "");
  else
    std::fputs("NO DESCRIPTION AVAILABLE.\n", stderr);
  std::fputs("APPLICATION TERMINATED.\n", stderr);
  std::fflush(stderr);
}

// Windows priority of a thrThreadType, or 99 for an unknown value.
int platformPriorityOf(int type) {
  switch (type) {
    case thrLowest: return -2;
    case thrBelowNormal: return -1;
    case thrNormal: return 0;
    case thrAboveNormal: return 1;
    case thrHighest: return 2;
    default: return 99;
  }
}

// Applies a priority to the calling thread as a nice value (raising one
// needs privileges; a refusal leaves the default).
void applyPriority(int priority) {
  static const int kNice[] = {19, 10, 0, -5, -10};
  // Priority 0 leaves the nice value the thread inherited. Otherwise the index is priority + 2: -2
  // gives nice 19, and 2 gives nice -10. On Linux setpriority with a thread id affects that one
  // thread.
  if (priority == 0) return;
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kNice[priority + 2]);
}
}  // namespace

bool s_bThreadingEnabled = false;
int thrThread::c_iThreadsInUse = 0;
int thrThread::c_iActiveThreadsInUse = 0;
int thrThread::c_iLimitOfSafeThreads = 0;

thrThreadId thr_detail::newThreadId() { return g_nextThreadId.fetch_add(1); }

// ---- thrBaseObject ----

thrThread* thrBaseObject::asThread() { castError(); return nullptr; }
// These base versions run when a class does not override the conversion, as with asTlsKey on a
// thrMutex. They report the illegal cast; the null is the answer if the report returns.
thrTlsKey* thrBaseObject::asTlsKey() { castError(); return nullptr; }
thrMutex* thrBaseObject::asMutex() { castError(); return nullptr; }
thrSemaphore* thrBaseObject::asSemaphore() { castError(); return nullptr; }
void* thrBaseObject::asOther() { castError(); return nullptr; }

// ---- Switches ----

void thrEnableThreading() {
  if (s_bThreadingEnabled) return;
  int inUse;
  {
    // The count is read under the lock that thrRunThread holds to change it. The block ends before
    // the fatal report, so that the report does not run with the registry locked.
    std::lock_guard<std::mutex> g(g_registryLock);
    inUse = thrThread::c_iThreadsInUse;
  }
  if (inUse != 0) {
    thrFatalError("Threads already in use");
    return;
  }
  s_bThreadingEnabled = true;
}

bool thrIsThreadingEnabled() { return s_bThreadingEnabled; }
void thrAddActiveThreads(int n) { thrThread::c_iActiveThreadsInUse += n; }
void thrRemoveActiveThreads(int n) { thrThread::c_iActiveThreadsInUse -= n; }
extern "C" void thrAddThreads(int n) { thrAddActiveThreads(n); }
extern "C" void thrRemoveThreads(int n) { thrRemoveActiveThreads(n); }
int thrLimitOfSafeThreads() { return thrThread::c_iLimitOfSafeThreads; }


int thrProcessorCount() {
  const char* v = std::getenv("NUMBER_OF_PROCESSORS");
  // The value is read into a 4-byte buffer: longer values are not read.
  if (!v || std::strlen(v) > 3) return 1;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (end == v || n <= 0) return 1;
  return static_cast<int>(n);
}

// ---- Fatal reports ----

void thrFatalError(const char* description) {
  std::fputs("FATAL ERROR IN THREAD DETECTED.\n", stderr);
  std::fprintf(stderr, "DESCRIPTION: %s\n", description ? description : "");
  std::fputs("APPLICATION TERMINATED.\n", stderr);
  std::fflush(stderr);
  zizFatalError(nullptr, kThreadLibSource, 1951);
}

void thrMutexMisuse() {
  thrFatalError("Thread can't lock non-recursive mutex twice or unlock non-locked mutex");
}

// ---- thrMutex ----

thrMutex::thrMutex(bool recursive) : m_recursive(recursive) { listAdd(this); }

thrMutex::~thrMutex() {
  m_enabled = false;
  // Must leave the list before the memory goes, because thrReleaseThreadLocks reads the owner of
  // every mutex on it.
  listRemove(this);
}

// Takes the section on behalf of lockSlow, which sets the owner afterwards. If spinning fails, the
// thread stores 2 and sleeps. Say the holder left 1: the exchange returns 1, so this thread waits;
// the holder's leaveSection swaps in 0, sees 2 and wakes one waiter, whose next exchange returns 0
// and so owns the section. The value stays 2 then, since others may still sleep; at worst the next
// unlock wakes nobody.
void thrMutex::enterSection() {
  int c = 0;
  if (m_section.compare_exchange_strong(c, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
  // A short spin first: sections are held for a few instructions.
  for (int i = 0; i < 64; ++i) {
    __builtin_ia32_pause();
    // A failed compare_exchange writes the value it found into c, so the expected 0 has to be set
    // again on each round.
    c = 0;
    // The plain load comes first so that spinning threads do not keep writing to the holder's
    // cache line.
    if (m_section.load(std::memory_order_relaxed) == 0 &&
        m_section.compare_exchange_weak(c, 1, std::memory_order_acquire, std::memory_order_relaxed))
      return;
  }
  while (m_section.exchange(2, std::memory_order_acquire) != 0) m_section.wait(2, std::memory_order_relaxed);
}


thrMutex* thrMutex::thrMutexStatic() { return new thrMutex(true); }

// Handles what the inline lock() could not finish: a disabled mutex, threading still off, a second
// lock by the owner, or a contended section. It tests every condition again because it is not told
// which one applied.
void thrMutex::lockSlow() {
  if (!m_enabled) return;
  if (!s_bThreadingEnabled) {
    m_offLocks.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  thrThreadId me = thrCurrentThreadId();
  // A relaxed read is enough: a thread's id is stored here only by that thread, so a match cannot
  // be a stale value left by another one.
  if (m_owner.load(std::memory_order_relaxed) == me) {
    if (m_recursive) {
      ++m_count;
      return;
    }
    thrMutexMisuse();
    return;
  }
  enterSection();
  m_owner.store(me, std::memory_order_relaxed);
}

void thrMutex::unlockSlow() {
  if (!m_enabled) return;
  if (!s_bThreadingEnabled) {
    // With threading off, a surplus unlock is ignored and the counter stops at 0.
    if (m_offLocks.load(std::memory_order_relaxed) > 0) m_offLocks.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  thrThreadId me = thrCurrentThreadId();
  if (m_owner.load(std::memory_order_relaxed) != me) {
    // The unlock of a lock taken before threading was switched on.
    int off = m_offLocks.load(std::memory_order_relaxed);
    // Example: a lock taken with threading off leaves m_offLocks at 1 and the owner at 0; its
    // unlock after the switch arrives here and takes it to 0. The loop retries with the fresh
    // value, so threads competing for the last count cannot push it below 0.
    while (off > 0) {
      if (m_offLocks.compare_exchange_weak(off, off - 1, std::memory_order_relaxed)) return;
    }
    thrMutexMisuse();
    return;
  }
  if (m_recursive && m_count > 0) {
    --m_count;
    return;
  }
  // The owner is cleared while the section is still held. After leaveSection another thread may
  // already have stored its own id, and a late 0 would wipe it out.
  m_owner.store(0, std::memory_order_relaxed);
  leaveSection();
}

void thrLockMutex(thrMutex* m) { if (m) m->lock(); }
void thrUnlockMutex(thrMutex* m) { if (m) m->unlock(); }
thrMutex* thrCreateMutex() { return new thrMutex(false); }
thrMutex* thrCreateRecursiveMutex() { return new thrMutex(true); }

void thrReleaseThreadLocks(thrThreadId id) {
  // 0 is the owner value of every free mutex, so without this test all of them would match.
  if (!id) return;
  // Matches are collected under the list lock and unlocked after it is dropped, so waiters are not
  // woken while the list is locked.
  dsArray owned(static_cast<int>(sizeof(thrMutex*)));
  {
    std::lock_guard<std::mutex> g(g_mutexListLock);
    if (!g_mutexList) return;
    for (int i = 0; i < g_mutexList->count(); ++i) {
      thrMutex* m;
      std::memcpy(&m, g_mutexList->at(i), sizeof m);
      if (m->m_owner.load(std::memory_order_relaxed) == id) owned.append(&m);
    }
  }
  for (int i = 0; i < owned.count(); ++i) {
    thrMutex* m;
    std::memcpy(&m, owned.at(i), sizeof m);
    // Once, by the unlock rule, on the owner's behalf.
    if (m->m_recursive && m->m_count > 0) {
      --m->m_count;
    } else {
      m->m_owner.store(0, std::memory_order_relaxed);
      m->leaveSection();
    }
  }
}

void thrReleaseMyLocks() {
  if (!s_bThreadingEnabled) return;
  thrReleaseThreadLocks(thrCurrentThreadId());
}

// ---- thrThread ----

thrThread::thrThread(bool deleteWhenFinished) : m_deleteWhenFinished(deleteWhenFinished) {}

thrThread::~thrThread() {
  // m_frame is set only for a thread made by a starter and not yet joined. The handle goes back to
  // the starter that made it, kept in m_starter, since g_starter may have changed meanwhile.
  if (m_frame != nullptr) m_starter->leave(m_frame);
  if (m_hasHandle) pthread_detach(m_handle);
}

void thrThread::run() { if (m_run) m_run(this); }
void thrThread::exit() { if (m_exit) m_exit(this); }
void thrThread::error(const char* description) { if (m_error) m_error(this, description); }

thrThread::RunRoutine thrThread::setRoutine(RunRoutine routine) {
  RunRoutine old = m_run;
  m_run = routine;
  return old;
}
thrThread::ErrorRoutine thrThread::setErrorRoutine(ErrorRoutine r) {
  ErrorRoutine old = m_error;
  m_error = r;
  return old;
}
thrThread::ExitRoutine thrThread::setExitRoutine(ExitRoutine r) {
  ExitRoutine old = m_exit;
  m_exit = r;
  return old;
}

void thrThread::runUnhandled(thrThread*, const char* description) {
  writeLines("UNHANDLED EXCEPTION IN THREAD DETECTED.", description, true);
  zizFatalError(nullptr, kThreadLibSource, 217);
}

void thrThread::runUnhandled2(thrThread*, const char* description) {
  writeLines("UNHANDLED EXCEPTION IN THREAD  DETECTED.", description, true);
  zizFatalError(nullptr, kThreadLibSource, 236);
}

// The body of every thrThread, whether a starter or pthread_create made the thread. Locks left
// held are released after run and exit but before the state becomes thrFinished, so whoever sees
// that state finds this already done.
void thrRunThread(thrThread* self) {
  thrThreadId me = thrCurrentThreadId();
  {
    std::lock_guard<std::mutex> g(g_registryLock);
    // Atomic even under the lock, because thrIsLockingActiveRaw reads the counter without it.
    __atomic_add_fetch(&thrThread::c_iThreadsInUse, 1, __ATOMIC_RELAXED);
  }
  // Published after the count, so whoever sees the id also sees locking active.
  self->m_id.store(me);
  t_currentThread = self;
  if (self->m_mode == thrJoinable) applyPriority(self->m_priority);
  self->run();
  self->exit();
  // Copied before thrFinished is stored. From then on the object is touched again only if it
  // deletes itself, so an observer of the state does not race with a late read of the flag.
  bool deleteIt = self->m_deleteWhenFinished;
  thrReleaseThreadLocks(me);
  t_currentThread = nullptr;
  self->m_state.store(thrFinished);
  {
    std::lock_guard<std::mutex> g(g_registryLock);
    __atomic_sub_fetch(&thrThread::c_iThreadsInUse, 1, __ATOMIC_RELAXED);
  }
  if (deleteIt) delete self;
}

void* thrThreadEntry(void* arg) {
  thrRunThread(static_cast<thrThread*>(arg));
  return nullptr;
}

void thrSetThreadStarter(const thrThreadStarter* starter) {
  // Release pairs with the acquire load in start, so a thread that sees the pointer also sees the
  // starter's filled-in functions.
  g_starter.store(starter, std::memory_order_release);
}

bool thrThread::start(int mode, int priority) {
  if (!s_bThreadingEnabled) {
    thrFatalError("Threading must be enabled before using threads");
    return false;
  }
  int platform = 0;
  if (priority != 0) {
    platform = platformPriorityOf(priority);
    // 99 lies outside the valid results -2 to 2, so it can only mean an unknown type.
    if (platform == 99) {
      zizFatalError("Unrecognized thrThreadType", kThreadLibSource, 971);
      return false;
    }
  }
  m_mode = mode;
  // A detached thread drops its priority, and platformPriority() then reports 0.
  m_priority = mode == thrDetached ? 0 : platform;
  // The state is set before the thread can run, so that it may finish first.
  m_state.store(thrStarted);
  // A thread that deletes itself may be gone before the start returns:
  // nothing of it is touched after, and nobody can join it.
  const bool keepHandle = mode != thrDetached && !m_deleteWhenFinished;
  if (const thrThreadStarter* starter = g_starter.load(std::memory_order_acquire)) {
    void* frame = starter->start(&thrRunThread, this, m_role);
    if (frame == nullptr) {
      // No thread exists, so the state goes back to thrMade as if start had not been called.
      m_state.store(thrMade);
      return false;
    }
    if (!keepHandle) {
      starter->leave(frame);
    } else {
      m_starter = starter;
      m_frame = frame;
    }
    return true;
  }
  pthread_t handle;
  if (pthread_create(&handle, nullptr, &thrThreadEntry, this) != 0) {
    m_state.store(thrMade);
    return false;
  }
  if (!keepHandle) {
    if (pthread_detach(handle) != 0) return false;
  } else {
    m_handle = handle;
    m_hasHandle = true;
  }
  return true;
}

void thrThread::join() {
  if (!s_bThreadingEnabled) return;
  if (m_frame != nullptr) {
    void* frame = m_frame;
    // Cleared first because the starter's join frees the handle; otherwise the destructor would
    // pass it to leave, and a second join would use it again.
    m_frame = nullptr;
    m_starter->join(frame);
    return;
  }
  // Without a kept handle, as for a detached or self-deleting thread, join returns at once and
  // does not wait.
  if (!m_hasHandle) return;
  pthread_join(m_handle, nullptr);
  m_hasHandle = false;
}

thrCThread::thrCThread() : thrThread(false) {}
void thrCThread::run() { if (m_crun) m_crun(this); }
void thrCThread::exit() { if (m_cexit) m_cexit(this); }
void thrCThread::error(const char* description) { if (m_cerror) m_cerror(this, description); }

thrThread* thrCurrentThreadObject() { return t_currentThread; }
thrThread* thrCurrentThread() { return t_currentThread; }
thrCThread* thrCreateThread() { return new thrCThread(); }

thrThread::RunRoutine thrSetThreadRoutine(thrThread* thread, thrThread::RunRoutine routine) {
  // thrCThread::run calls m_crun and ignores the base's routine, so for such a thread the routine
  // must go through setCRoutine or it would never run.
  if (auto* c = dynamic_cast<thrCThread*>(thread)) return c->setCRoutine(routine);
  return thread->setRoutine(routine);
}
uintptr_t thrGetThreadData(thrThread* thread) { return thread->getData(); }
void thrSetThreadDataWord(thrThread* thread, uintptr_t word) { thread->setData(word); }
bool thrStartThread(thrThread* thread, int mode) { return thread->start(mode, 0); }
bool thrStartThreadPriority(thrThread* thread, int mode, int priority) {
  return thread->start(mode, priority);
}
void thrJoinThread(thrThread* thread) { thread->join(); }
void thrSleep(int seconds) { usleep(static_cast<useconds_t>(seconds) * 1000000u); }
void thrDeleteObject(thrBaseObject* object) { delete object; }

// ---- thrCondition ----

thrCondition::thrCondition() : thrMutex(true) {}

// Sets a flag as well as notifying, so a signal that comes before the waiter sleeps is kept.
// Signals do not add up: two before one wait count as one.
void thrCondition::signal() {
  if (!s_bThreadingEnabled) return;
  std::lock_guard<std::mutex> g(m_eventLock);
  m_eventSet = true;
  m_eventCv.notify_one();
}

void thrCondition::wait() {
  if (!s_bThreadingEnabled) return;
  lock();
  // Tested with the mutex held, and a true result returns still holding it. The base predicate is
  // false for 0 and true for 1, so a plain thrCondition always waits for one signal.
  if (predicate(0)) return;
  do {
    ++m_waiters;
    // Given up before sleeping so that another thread can take the mutex and change what the
    // predicate tests.
    unlock();
    {
      std::unique_lock<std::mutex> g(m_eventLock);
      m_eventCv.wait(g, [this] { return m_eventSet; });
      m_eventSet = false;  // auto-reset: one waiter per signal
    }
    lock();
    --m_waiters;
  } while (!predicate(1));
}

// ---- thrSemaphore ----

thrSemaphore::thrSemaphore() = default;

void thrSemaphore::release() {
  if (!s_bThreadingEnabled) return;
  m_sem.release();
}

void thrSemaphore::wait() {
  if (!s_bThreadingEnabled) return;
  // m_lock guards only the waiter count. It is dropped before acquire, because a thread sleeping
  // with it would block other waiters before they were counted.
  m_lock.lock();
  ++m_waiters;
  m_lock.unlock();
  m_sem.acquire();
  m_lock.lock();
  --m_waiters;
  m_lock.unlock();
}

thrSemaphore* thrCreateSemaphore() { return new thrSemaphore(); }
void thrReleaseSemaphore(thrSemaphore* s) { if (s) s->release(); }
void thrWaitSemaphore(thrSemaphore* s) { if (s) s->wait(); }
