#include "kqzcc/kqzccsrc/kqzl_pool.h"

#include <algorithm>

#include "basictk/baselib/thr.h"
#include "basictk/life/zom_life.h"

DownloadWorkerPool::DownloadWorkerPool(int32_t workerCount) : m_workers(static_cast<size_t>(std::max(workerCount, 1))) {}

DownloadWorkerPool::~DownloadWorkerPool() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
  }
  m_work.notify_all();
  for (Worker& w : m_workers)
    if (w.thread.joinable()) w.thread.join();
  for (DownloadJob* job : m_queue) delete job;
  m_queue.clear();
}

void DownloadWorkerPool::addJob(DownloadJob* job) {
  if (!job) return;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.push_back(job);
    ++m_pending;
  }
  m_work.notify_one();
}

int32_t DownloadWorkerPool::startWorkers() {
  std::lock_guard<std::mutex> hold(m_lock);
  size_t k = std::min(m_workers.size(), m_queue.size() / 2 + 1);
  int32_t started = 0;
  for (size_t i = 0; i < m_workers.size(); ++i) {
    if (i < k && !m_workers[i].thread.joinable())
      m_workers[i].thread = zom_thread_start(ZOM_THREAD_DOWNLOAD_POOL, [this] { loop(false); });
    if (m_workers[i].thread.joinable()) ++started;
  }
  return started;
}

bool DownloadWorkerPool::isBusy() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_pending > 0 || m_running > 0;
}

void DownloadWorkerPool::waitIdle() {
  // No worker could start (no thread to be had): the caller runs the jobs,
  // so that the wait ends.
  if (startedWorkers() == 0) loop(true);
  std::unique_lock<std::mutex> hold(m_lock);
  m_idle.wait(hold, [this] { return m_pending == 0 && m_running == 0; });
}

int32_t DownloadWorkerPool::startedWorkers() {
  std::lock_guard<std::mutex> hold(m_lock);
  int32_t n = 0;
  for (Worker& w : m_workers) n += w.thread.joinable() ? 1 : 0;
  return n;
}

int32_t DownloadWorkerPool::pending() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_pending;
}

int32_t DownloadWorkerPool::running() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_running;
}

int32_t DownloadWorkerPool::finished() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_finished;
}

void DownloadWorkerPool::loop(bool untilEmpty) {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    if (untilEmpty && m_queue.empty()) return;
    m_work.wait(hold, [this] { return m_stop || !m_queue.empty(); });
    if (m_stop) return;
    DownloadJob* job = m_queue.front();
    m_queue.pop_front();
    ++m_running;
    --m_pending;
    hold.unlock();
    job->run();
    job->finish();
    // Gone before the job counts as done, so that a caller who saw the
    // pool idle finds no job of it left.
    delete job;
    hold.lock();
    --m_running;
    ++m_finished;
    if (m_pending == 0 && m_running == 0) m_idle.notify_all();
  }
}
