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
// The worker threads that commands and background tasks run on. A task
// never waits for a free worker: when every worker is busy another one is
// started, so a long task (a running watch, a full sync) cannot hold up a
// short one. Idle workers stay for the next task.
class WorkerPool {
 public:
  WorkerPool() = default;
  // Waits for the queued and running tasks, then joins every worker.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // An exception escaping a task is logged and dropped.
  void spawn(std::function<void()> task);

 private:
  void work();

  Mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_ GUARDED_BY(mutex_);
  std::size_t idle_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> workers_ GUARDED_BY(mutex_);
};

}  // namespace tavio::app
