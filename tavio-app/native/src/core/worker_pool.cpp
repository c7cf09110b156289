/*
 * Runs tasks on two separate sets of threads, one for each lane, so long shared tasks never occupy
 * a quick worker. A set adds threads as tasks queue up, to its limit, and keeps them until it is
 * destroyed; its mutex is released while a task runs.
 */
#include "core/worker_pool.h"

#include <algorithm>
#include <exception>

#include "base/log.h"
#include "base/log_targets.h"

namespace tavio::app {

// The core count may be reported as 0, hence at least 4; eight cores give 32.
std::size_t WorkerPool::default_max_workers() { return 4 * std::max(1u, std::thread::hardware_concurrency()); }

WorkerPool::WorkerPool(std::size_t max_workers) : shared_(max_workers) {}

void WorkerPool::spawn(std::function<void()> task, Lane lane) {
  (lane == Lane::Quick ? quick_ : shared_).spawn(std::move(task));
}

// With a limit of 0 no thread would ever start.
WorkerPool::Workers::Workers(std::size_t max_workers) : max_workers_(std::max<std::size_t>(1, max_workers)) {}

WorkerPool::Workers::~Workers() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Workers::spawn(std::function<void()> task) {
  MutexLock lock(mutex_);
  queue_.push_back(std::move(task));
  // Each idle worker takes one queued task; start one for the rest while
  // there is room, else the task waits for a worker to finish.
  if (idle_ >= queue_.size() || workers_.size() >= max_workers_) {
    wake_.notify_one();
  } else {
    workers_.emplace_back([this] { work(); });
  }
}

void WorkerPool::Workers::work() {
  MutexLock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      // Checked only once the queue is empty, so tasks queued before destruction still run.
      if (stopping_) return;
      ++idle_;
      while (!stopping_ && queue_.empty()) lock.wait(wake_);
      --idle_;
      continue;
    }
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {  // std::bad_alloc among them
      log::error(kAppLog, "Background task failed: {}", e.what());
    } catch (...) {
      log::error(kAppLog, "Background task failed with an unknown exception");
    }
    lock.lock();
  }
}

}  // namespace tavio::app
