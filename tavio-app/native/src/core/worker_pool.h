#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "base/mutex.h"

// Locking: each lane's queue, idle count, stop flag and threads are
// protected by that lane's mutex_ (WorkerPool::Workers).
namespace tavio::app {

// Which workers a task runs on. The window's cheap queries (its status,
// sign-in state, bound folder, settings) have workers of their own, so a
// flood of long calls never keeps them waiting; everything else shares the
// rest.
enum class Lane { Shared, Quick };

// The worker threads that commands and background tasks run on, in two
// lanes. In each, a worker is started for a task when every running one is
// busy, up to the lane's limit; past that the task waits in the lane's
// queue, in order, for its next free worker, so a burst of calls costs no
// more threads than that. Idle workers stay for the next task.
class WorkerPool {
 public:
  // Commands wait mostly on the network and the index, so a few workers per
  // core keep the processor busy; more would only contend for the index.
  static std::size_t default_max_workers();
  // Enough for the queries the window sends at once.
  static constexpr std::size_t kQuickWorkers = 4;

  explicit WorkerPool(std::size_t max_workers = default_max_workers());
  // Waits for the queued and running tasks, then joins every worker.
  ~WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // An exception escaping a task is logged and dropped.
  void spawn(std::function<void()> task, Lane lane = Lane::Shared);

 private:
  // One lane: its workers and its queue.
  class Workers {
   public:
    explicit Workers(std::size_t max_workers);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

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

  Workers shared_;
  Workers quick_{kQuickWorkers};
};

}  // namespace tavio::app
