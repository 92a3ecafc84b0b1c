// The download worker pool: how many workers a response starts, that the
// pool stays busy until the last job's finish has returned, that deleting
// it waits for a running job and deletes the queued ones, and many jobs on
// many workers (also run under ThreadSanitizer).
#include "kqzcc/kqzccsrc/kqzl_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A latch a test opens once.
class Gate {
 public:
  // The flag is set under the lock and everyone is woken, because several workers may be waiting
  // at one gate.
  void open() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_open = true;
    m_cv.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> hold(m_lock);
    // Testing the flag covers spurious wake-ups and also a wait that starts after open(), which
    // returns at once.
    m_cv.wait(hold, [this] { return m_open; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_open = false;
};

struct Tally {
  // Atomic because workers count while the test thread reads.
  std::atomic<int> runs{0}, finishes{0}, deleted{0}, misordered{0};
};

class CountingJob : public DownloadJob {
 public:
  // A null gate means that the job does not stop there. Tally and gates are only borrowed and must
  // outlive the job.
  CountingJob(Tally* t, Gate* inRun = nullptr, Gate* inFinish = nullptr, std::atomic<int>* entered = nullptr)
      : m_t(t), m_inRun(inRun), m_inFinish(inFinish), m_entered(entered) {}
  ~CountingJob() override {
    // Catches a job that ran but was deleted before finish() completed. A job that never ran has
    // both flags false and passes.
    if (m_ran != m_finished) ++m_t->misordered;
    ++m_t->deleted;
  }
  void run() override {
    // Counted before the gate, so a test can tell that a worker is inside run() while runs is
    // still 0.
    if (m_entered) ++*m_entered;
    if (m_inRun) m_inRun->wait();
    m_ran = true;
    ++m_t->runs;
  }
  void finish() override {
    if (!m_ran) ++m_t->misordered;
    if (m_inFinish) m_inFinish->wait();
    m_finished = true;
    ++m_t->finishes;
  }

 private:
  Tally* m_t;
  Gate* m_inRun;
  Gate* m_inFinish;
  std::atomic<int>* m_entered;
  bool m_ran = false, m_finished = false;
};

TEST(KqzlPool, WorkersStartedForTheQueuedJobs) {
  struct Case {
    int workers, jobs, started;
  };
  // The expected number is jobs / 2 + 1, at most the worker count, which itself is at least 1. For
  // 7 jobs that is 3 + 1 = 4; for 40 jobs 21 is cut to 10, and no jobs still start one worker.
  const Case kCases[] = {{10, 1, 1}, {10, 7, 4}, {10, 40, 10}, {10, 0, 1}, {10, 2, 2}, {10, 5, 3},
                         {2, 40, 2},  {0, 3, 1},  {-4, 1, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.jobs << " jobs");
    Tally t;
    Gate gate;
    {
      DownloadWorkerPool pool(c.workers);
      EXPECT_EQ(pool.workerCount(), std::max(c.workers, 1));
      // The closed gate holds every job inside run(), so the busy check below cannot be overtaken
      // by jobs that finish early.
      for (int i = 0; i < c.jobs; ++i) pool.addJob(new CountingJob(&t, &gate));
      EXPECT_EQ(pool.startWorkers(), c.started);
      EXPECT_EQ(pool.startWorkers(), c.started) << "started once";
      EXPECT_EQ(pool.isBusy(), c.jobs > 0);
      gate.open();
      pool.waitIdle();
      EXPECT_FALSE(pool.isBusy());
      EXPECT_EQ(pool.finished(), c.jobs);
      EXPECT_EQ(pool.pending(), 0);
    }
    EXPECT_EQ(t.runs, c.jobs);
    EXPECT_EQ(t.finishes, c.jobs);
    EXPECT_EQ(t.deleted, c.jobs);
    EXPECT_EQ(t.misordered, 0);
  }
}

TEST(KqzlPool, BusyUntilTheLastFinishReturns) {
  Tally t;
  Gate inFinish;
  // Declared after the tally and the gate, so the pool is destroyed first, while its jobs can
  // still use both.
  DownloadWorkerPool pool(3);
  pool.addJob(new CountingJob(&t, nullptr, &inFinish));
  pool.startWorkers();
  while (t.runs.load() == 0) std::this_thread::yield();
  // The queue is empty and the job is inside finish.
  EXPECT_EQ(pool.pending(), 0);
  // runs is raised at the end of run(), so the job is now in finish() or about to enter it. It
  // counts as running in both cases.
  EXPECT_EQ(pool.running(), 1);
  EXPECT_TRUE(pool.isBusy());
  inFinish.open();
  pool.waitIdle();
  EXPECT_FALSE(pool.isBusy());
  EXPECT_EQ(t.deleted, 1) << "deleted before it counts as done";
}

TEST(KqzlPool, DeletingWaitsForTheRunningJobAndDropsQueuedOnes) {
  Tally t;
  Gate inRun;
  std::atomic<int> entered{0};
  auto* pool = new DownloadWorkerPool(1);
  // With one worker, the first job blocks at the gate and the other four stay queued.
  for (int i = 0; i < 5; ++i) pool->addJob(new CountingJob(&t, &inRun, nullptr, &entered));
  pool->startWorkers();
  while (entered.load() == 0) std::this_thread::yield();
  // The delete blocks, so it needs a thread of its own while this one opens the gate.
  std::future<void> deleting = std::async(std::launch::async, [pool] { delete pool; });
  // Running into the timeout is the expected result: the destructor must still be waiting for the
  // job held at the gate.
  EXPECT_EQ(deleting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "returned while a job ran";
  inRun.open();
  deleting.wait();
  // The gate is open by now, so a second job, had it been started, would have run through and been
  // counted.
  EXPECT_EQ(t.runs, 1) << "no job starts after the stop";
  EXPECT_EQ(t.finishes, 1);
  // One job deleted after its finish and four deleted unrun make five.
  EXPECT_EQ(t.deleted, 5) << "queued jobs are the pool's to delete";
}

TEST(KqzlPoolThreads, ManyJobsOnManyWorkers) {
  // Without gates the order of the threads varies freely, and repeated rounds give a rare bad
  // order more chances to appear.
  for (int round = 0; round < 20; ++round) {
    Tally t;
    {
      DownloadWorkerPool pool(10);
      for (int i = 0; i < 200; ++i) pool.addJob(new CountingJob(&t));
      pool.startWorkers();
      pool.waitIdle();
      // The pool's own count has to be read before the block ends and destroys it; the tally
      // outlives the pool and also covers the deletions.
      EXPECT_EQ(pool.finished(), 200);
    }
    ASSERT_EQ(t.runs, 200);
    ASSERT_EQ(t.finishes, 200);
    ASSERT_EQ(t.deleted, 200);
    ASSERT_EQ(t.misordered, 0);
  }
}

}  // namespace
