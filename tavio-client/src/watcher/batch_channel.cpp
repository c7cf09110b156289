/*
 * An unbounded queue that passes batches between threads: send appends and wakes one receiver, and
 * receive sleeps until there is a batch or the channel is closed. Closing keeps what is queued, so
 * receivers drain it before they get nullopt.
 */
#include "watcher/batch_channel.h"

namespace tavio {

void BatchChannel::send(std::vector<WatchEvent> batch) {
  std::function<void()> notify;
  {
    MutexLock lock(mutex_);
    batches_.push_back(std::move(batch));
    // Copied under the lock so that it can run after the release and may itself call the channel.
    notify = notify_;
  }
  changed_.notify_one();
  if (notify) notify();
}

bool BatchChannel::has_batch() {
  MutexLock lock(mutex_);
  return !batches_.empty();
}

void BatchChannel::on_send(std::function<void()> notify) {
  MutexLock lock(mutex_);
  notify_ = std::move(notify);
}

void BatchChannel::close() {
  {
    MutexLock lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::optional<std::vector<WatchEvent>> BatchChannel::receive() {
  MutexLock lock(mutex_);
  while (!closed_ && batches_.empty()) lock.wait(changed_);
  return pop_front();
}

std::optional<std::vector<WatchEvent>> BatchChannel::try_receive() {
  MutexLock lock(mutex_);
  return pop_front();
}

std::optional<std::vector<WatchEvent>> BatchChannel::pop_front() {
  if (batches_.empty()) return std::nullopt;
  std::vector<WatchEvent> batch = std::move(batches_.front());
  batches_.pop_front();
  return batch;
}

}  // namespace tavio
