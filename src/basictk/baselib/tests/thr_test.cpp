// Thread library on real threads.
#include "basictk/baselib/thr.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Used as a regular expression on the child's stderr. A second lock of a plain mutex and an unlock
// by a thread that does not own the mutex both have to end with this text.
const char kMisuse[] =
    "FATAL ERROR IN THREAD DETECTED.\nDESCRIPTION: Thread can't lock non-recursive mutex twice "
    "or unlock non-locked mutex\nAPPLICATION TERMINATED.";

class ThreadLib : public testing::Test {
 protected:
  // No test here switches threading off again, so checks of the disabled state live in the
  // ThreadLibOff tests. They run in child processes that start over and do not pass through this
  // fixture.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    thrEnableThreading();
  }
};

// Runs fn on a thrThread and joins it.
template <class F>
void runOnThread(F fn) {
  // The thread object lives on this stack frame, so the join below has to finish before the
  // function returns and t is destroyed.
  struct T : thrThread {
    explicit T(F f) : fn(f) {}
    void run() override { fn(); }
    F fn;
  } t(fn);
  // A failed ASSERT_TRUE leaves just this helper; the calling test carries on.
  ASSERT_TRUE(t.start(thrJoinable));
  t.join();
  EXPECT_EQ(t.state(), thrFinished);
}

TEST(ThreadLibOff, LocksAreNoOpsUntilEnabled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code names the failed check: 2 for the starting state, 3 when two counted threads do
  // not show as raw activity or show as active locking although threading is off, 4 when the count
  // does not fall back.
  EXPECT_EXIT(
      {
        if (thrIsThreadingEnabled() || thrIsLockingActiveRaw()) std::exit(2);
        thrMutex m(false);
        m.lock();
        m.lock();  // no report while threading is off
        m.unlock();
        m.unlock();
        m.unlock();
        thrAddActiveThreads(2);
        if (!thrIsLockingActiveRaw() || thrIsLockingActive()) std::exit(3);
        thrRemoveActiveThreads(2);
        if (thrIsLockingActiveRaw()) std::exit(4);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ThreadLibOff, LockTakenBeforeEnablingMayBeReleasedAfter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Enabling happens in the child, so the parent's state is untouched. The second lock proves that
  // the mutex is still usable and now records its owner (code 2) and clears it on unlock (code 3).
  EXPECT_EXIT(
      {
        thrMutex m(false);
        m.lock();
        thrEnableThreading();
        m.unlock();  // not misuse: the lock was taken while threading was off
        m.lock();
        if (m.owner() != thrCurrentThreadId()) std::exit(2);
        m.unlock();
        if (m.owner() != 0) std::exit(3);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ThreadLibOff, StartingBeforeEnablingIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // start itself has to end the process: a statement that runs to its end without exiting fails
  // the death test.
  EXPECT_EXIT(
      {
        thrThread t;
        t.start(thrJoinable);
      },
      testing::ExitedWithCode(1),
      "FATAL ERROR IN THREAD DETECTED.\nDESCRIPTION: Threading must be enabled before using "
      "threads\nAPPLICATION TERMINATED.");
}

TEST_F(ThreadLib, RecursiveMutexCountsEntries) {
  thrMutex m(true);
  m.lock();
  m.lock();
  m.lock();
  // The count leaves out the first entry, so three locks give 2.
  EXPECT_EQ(m.recursionCount(), 2);

  std::atomic<bool> acquired{false};
  std::thread other([&] {
    m.lock();  // blocks until the owner's last unlock
    acquired = true;
    m.unlock();
  });
  // Gives the other thread time to reach its lock. A slow start cannot fail the test, because
  // acquired then stays false as well.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired);
  // Two unlocks take the count from 2 to 0, and the mutex is still owned. The third one frees it
  // and lets the other thread in.
  m.unlock();
  m.unlock();
  EXPECT_EQ(m.owner(), thrCurrentThreadId());
  m.unlock();
  other.join();
  EXPECT_TRUE(acquired);
  EXPECT_EQ(m.owner(), 0u);
  // With no owner left, one more unlock is misuse for a recursive mutex too. The child first runs
  // the whole test body above again before it gets here.
  EXPECT_EXIT(m.unlock(), testing::ExitedWithCode(1), kMisuse);
}

TEST_F(ThreadLib, MisuseIsFatal) {
  thrMutex plain(false);
  EXPECT_EXIT({ plain.lock(); plain.lock(); }, testing::ExitedWithCode(1), kMisuse);
  EXPECT_EXIT(
      {
        thrMutex m(false);
        std::thread t([&] { m.lock(); });  // not a thrThread: keeps the lock
        t.join();
        m.unlock();  // by a non-owner
      },
      testing::ExitedWithCode(1), kMisuse);
}

TEST_F(ThreadLib, MutexExcludesOtherThreads) {
  thrMutex m(false);
  // A plain long, so the mutex alone keeps the read and the write together. If two workers both
  // read 5, both would write 6 and the sum would end below 4 * 2000 = 8000.
  long counter = 0;
  struct Worker : thrThread {
    thrMutex* m;
    long* counter;
    void run() override {
      for (int i = 0; i < 2000; ++i) {
        thrLockGuard g(m);
        long v = *counter;
        *counter = v + 1;
      }
    }
  } w[4];
  for (auto& x : w) {
    x.m = &m;
    x.counter = &counter;
    ASSERT_TRUE(x.start(thrJoinable));
  }
  for (auto& x : w) x.join();
  EXPECT_EQ(counter, 8000);
}

TEST_F(ThreadLib, EndingThreadReleasesItsLocksOnce) {
  thrMutex plain(false), rec(true);
  thrThreadId worker = 0;
  // The routine ends while holding plain once and rec twice. The releases checked below come from
  // the end of the thrThread, not from an unlock call.
  runOnThread([&] {
    worker = thrCurrentThreadId();
    plain.lock();
    rec.lock();
    rec.lock();
  });
  EXPECT_EQ(plain.owner(), 0u);
  plain.lock();  // free again
  plain.unlock();
  // Held twice: one entry is left to its (ended) owner.
  EXPECT_EQ(rec.owner(), worker);
  // Two locks made the count 1, and the single release at thread end lowered it to 0. Zero here
  // still means owned, which is why the owner is checked as well.
  EXPECT_EQ(rec.recursionCount(), 0);
}

TEST_F(ThreadLib, LockingActiveWhileAThreadRuns) {
  EXPECT_FALSE(thrIsLockingActiveRaw());
  // Keeps the worker alive until the main thread has looked at the locking state; without it the
  // thread could end before the check.
  thrSemaphore go;
  std::atomic<bool> activeInside{false};
  struct T : thrThread {
    thrSemaphore* go;
    std::atomic<bool>* active;
    void run() override {
      *active = thrIsLockingActiveRaw();
      go->wait();
    }
  } t;
  t.go = &go;
  t.active = &activeInside;
  ASSERT_TRUE(t.start(thrJoinable));
  while (t.id() == 0) std::this_thread::yield();
  // The worker cannot pass its wait before the release below, so it still counts as running here.
  EXPECT_TRUE(thrIsLockingActive());
  go.release();
  t.join();
  EXPECT_TRUE(activeInside);
  EXPECT_FALSE(thrIsLockingActiveRaw());
  thrAddActiveThreads(thrLimitOfSafeThreads() + 2);
  EXPECT_TRUE(thrIsLockingActiveRaw());
  thrRemoveActiveThreads(2);
}

TEST_F(ThreadLib, ThreadObjectStateAndIdentity) {
  // The test's own thread was not started through the library, so it has no thread object.
  EXPECT_EQ(thrCurrentThreadObject(), nullptr);
  thrCThread* t = thrCreateThread();
  EXPECT_EQ(t->state(), thrMade);
  EXPECT_EQ(t->mode(), thrNotStarted);
  // Static, because a lambda without captures can reach them only that way. They outlive the test,
  // hence the reset of seen.
  static thrThread* seen;
  static uintptr_t data;
  seen = nullptr;
  thrSetThreadRoutine(t, [](thrThread* self) {
    seen = thrCurrentThread();
    data = thrGetThreadData(self);
  });
  // Has to come before the start, since the routine reads the word as soon as it runs.
  thrSetThreadDataWord(t, 77);
  ASSERT_TRUE(thrStartThread(t, thrJoinable));
  // The join orders the routine's writes to seen and data before the reads below.
  thrJoinThread(t);
  EXPECT_EQ(seen, t);
  EXPECT_EQ(data, 77u);
  EXPECT_EQ(t->state(), thrFinished);
  EXPECT_EQ(t->asThread(), t);
  thrDeleteObject(t);
  // Null is accepted and the call simply returns.
  thrDeleteObject(nullptr);
}

TEST_F(ThreadLib, DetachedThreadDeletesItself) {
  static std::atomic<int> exits{0};
  exits = 0;
  auto* t = new thrThread(true);
  t->setRoutine([](thrThread*) {});
  t->setExitRoutine([](thrThread*) { ++exits; });
  // The object may be gone as soon as this returns, so t is not touched again.
  ASSERT_TRUE(t->start(thrDetached));
  // Both conditions are needed: exits shows that the exit routine ran, and the in-use count
  // reaching 0 shows that the library has finished with the thread.
  while (exits.load() == 0 || __atomic_load_n(&thrThread::c_iThreadsInUse, __ATOMIC_RELAXED) != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(exits.load(), 1);
}

TEST_F(ThreadLib, Priorities) {
  // A priority of 9 is refused with exit code 1 instead of being cut to a valid value. The empty
  // pattern accepts whatever text is printed.
  EXPECT_EXIT(
      {
        thrThread t;
        t.start(thrJoinable, 9);
      },
      testing::ExitedWithCode(1), "");
  static int niceInside;
  thrThread t;
  t.setRoutine([](thrThread*) {
    errno = 0;
    // Linux keeps niceness per thread, so the routine asks with its own kernel thread id.
    niceInside = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  });
  ASSERT_TRUE(t.start(thrJoinable, thrLowest));
  t.join();
  // thrLowest gives -2 on the library's scale and niceness 19, the weakest on Linux.
  EXPECT_EQ(t.platformPriority(), -2);
  EXPECT_EQ(niceInside, 19);
}

TEST_F(ThreadLib, ConditionWaitsForItsPredicate) {
  struct Counter : thrCondition {
    std::atomic<int> value{0};
    // True ends the wait. A wake-up at value 1 or 2 finds this false, and the consumer has to go
    // on waiting.
    bool predicate(int) override { return value >= 3; }
  } cond;
  std::thread consumer([&] {
    cond.wait();
    EXPECT_GE(cond.value.load(), 3);
    EXPECT_EQ(cond.owner(), thrCurrentThreadId());
    cond.unlock();  // wait returns holding the mutex
  });
  for (int i = 0; i < 3; ++i) {
    cond.lock();
    ++cond.value;
    // Unlocking before the signal lets the woken consumer take the mutex at once.
    cond.unlock();
    cond.signal();
  }
  consumer.join();
  EXPECT_EQ(cond.owner(), 0u);

  // The default predicate ends a wait after one wake-up; a signal given
  // before the wait is kept by the event.
  thrCondition plain;
  plain.signal();
  plain.wait();
  plain.unlock();
  EXPECT_EQ(plain.waiters(), 0);
}

TEST_F(ThreadLib, SemaphoreCountsReleases) {
  thrSemaphore* s = thrCreateSemaphore();
  std::atomic<int> taken{0};
  std::thread consumer([&] {
    for (int i = 0; i < 5; ++i) {
      thrWaitSemaphore(s);
      ++taken;
    }
  });
  // These may run before the consumer's first wait, so the semaphore has to keep the count. One
  // lost release would leave the consumer blocked and the join below would hang.
  for (int i = 0; i < 5; ++i) thrReleaseSemaphore(s);
  consumer.join();
  EXPECT_EQ(taken.load(), 5);
  EXPECT_EQ(s->waiters(), 0);
  thrDeleteObject(s);
}

TEST_F(ThreadLib, IllegalCastAndErrorRoutines) {
  // The thread test above gets the object itself back from asThread; a mutex is not a thread, so
  // the same call ends the process.
  EXPECT_EXIT(
      {
        thrMutex m;
        static_cast<thrBaseObject&>(m).asThread();
      },
      testing::ExitedWithCode(1), "");
  thrThread t;
  EXPECT_EXIT(t.error("boom"), testing::ExitedWithCode(1),
              "UNHANDLED EXCEPTION IN THREAD DETECTED.\nDESCRIPTION: boom\nAPPLICATION TERMINATED.");
  thrCThread c;
  // For a null message the expected text has two spaces after THREAD and a fixed line in place of
  // the description.
  EXPECT_EXIT(c.error(nullptr), testing::ExitedWithCode(1),
              "UNHANDLED EXCEPTION IN THREAD  DETECTED.\nNO DESCRIPTION AVAILABLE.\nAPPLICATION TERMINATED.");
}

TEST(ThreadLibEnv, ProcessorCount) {
  struct Case { const char* value; int expected; };
  // Unset, zero, negative and non-numeric values fall back to 1. 128 is taken as it stands while
  // 1234 gives 1, so a number that is too large is also refused and not clamped.
  const Case kCases[] = {{nullptr, 1}, {"0", 1}, {"-3", 1}, {"abc", 1}, {"4", 4}, {"128", 128}, {"1234", 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) setenv("NUMBER_OF_PROCESSORS", c.value, 1);
    else unsetenv("NUMBER_OF_PROCESSORS");
    EXPECT_EQ(thrProcessorCount(), c.expected);
  }
  unsetenv("NUMBER_OF_PROCESSORS");
}

}  // namespace
