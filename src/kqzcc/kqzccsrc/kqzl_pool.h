// The download worker pool: the URL fetches of one download response run
// on a few threads at once. Jobs are queued while the response is read,
// then workers start (half the jobs plus one, at most the pool's workers)
// and the caller waits until every job has run.
//
// The pool owns its jobs: each is deleted once it has run, and jobs still
// queued are deleted with the pool. Idle workers and the caller wait on
// conditions, never spin.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "basictk/life/zom_life.h"

// One piece of work. run does it; finish reports its outcome; both are
// called on a worker thread, without the pool's lock, run first.
class DownloadJob {
 public:
  virtual ~DownloadJob() = default;
  virtual void run() = 0;
  virtual void finish() = 0;
};

class DownloadWorkerPool {
 public:
  // workerCount workers, none started; below 1 gives one, so that the
  // caller's wait always ends. Switches the base library to multi-thread
  // mode.
  explicit DownloadWorkerPool(int32_t workerCount);
  // Stops every worker (a running job's iteration ends first), in order,
  // and deletes the jobs still queued.
  ~DownloadWorkerPool();
  DownloadWorkerPool(const DownloadWorkerPool&) = delete;
  DownloadWorkerPool& operator=(const DownloadWorkerPool&) = delete;

  // Queues a job; the pool takes it.
  void addJob(DownloadJob* job);
  // Starts the first min(workers, queued / 2 + 1) workers; answers how many
  // workers run now (0 when no thread can start: the jobs stay queued).
  // Started workers stay started.
  int32_t startWorkers();
  // True while a job is queued, or taken and not yet through finish.
  bool isBusy();
  // Returns once isBusy() is false; runs the jobs itself when no worker
  // started. Jobs must not be queued meanwhile.
  void waitIdle();

  int32_t workerCount() const { return static_cast<int32_t>(m_workers.size()); }
  int32_t startedWorkers();
  int32_t pending();
  int32_t running();
  int32_t finished();

 private:
  struct Worker {
    ZomThread thread;
  };
  // Runs queued jobs until stop; with untilEmpty, until none is queued (the
  // caller's run when no worker started).
  void loop(bool untilEmpty);

  std::vector<Worker> m_workers;
  std::deque<DownloadJob*> m_queue;
  int32_t m_pending = 0;
  int32_t m_running = 0;
  int32_t m_finished = 0;
  bool m_stop = false;
  std::mutex m_lock;
  std::condition_variable m_work;  // a job was queued, or stop
  std::condition_variable m_idle;  // a job was done
};
