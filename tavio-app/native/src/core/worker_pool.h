#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace tavio::app {

// Locking: the state below is protected by mutex_.
//
// The worker threads that commands and background tasks run on: a worker
// is started for a task when every running one is busy, up to
// `max_workers`; past that the task waits in the queue, in order, for the
// next free worker, so a burst of calls costs no more threads than that.
// Idle workers stay for the next task.
class WorkerPool {
 public:
  // Commands wait mostly on the network and the index, so a few workers per
  // core keep the processor busy; more would only contend for the index.
  static std::size_t default_max_workers();

  explicit WorkerPool(std::size_t max_workers = default_max_workers());
  // Waits for the queued and running tasks, then joins every worker.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // An exception escaping a task is logged and dropped.
  void spawn(std::function<void()> task);

 private:
  void work();

  const std::size_t max_workers_;
  Mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_ GUARDED_BY(mutex_);
  std::size_t idle_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> workers_ GUARDED_BY(mutex_);
};

}  // namespace tavio::app
