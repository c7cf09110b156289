#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "base/mutex.h"
#include "watcher/watch_event.h"

namespace tavio {

// Locking: the state below is protected by mutex_.
//
// Hands batches from the watcher's thread to its consumer, without bound.
class BatchChannel {
 public:
  void send(std::vector<WatchEvent> batch);
  // No batch can come any more; waiting receivers return.
  void close();

  // The next batch; waits until there is one. None once closed and drained.
  std::optional<std::vector<WatchEvent>> receive();
  // The next batch if one is waiting, without waiting.
  std::optional<std::vector<WatchEvent>> try_receive();
  bool has_batch();
  // Called after each batch is sent, on the sender's thread, with no lock
  // of the channel held.
  void on_send(std::function<void()> notify);

 private:
  std::optional<std::vector<WatchEvent>> pop_front() REQUIRES(mutex_);

  Mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<WatchEvent>> batches_ GUARDED_BY(mutex_);
  bool closed_ GUARDED_BY(mutex_) = false;
  std::function<void()> notify_ GUARDED_BY(mutex_);
};

}  // namespace tavio
