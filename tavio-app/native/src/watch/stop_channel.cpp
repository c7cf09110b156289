#include "watch/stop_channel.h"

#include <condition_variable>

#include "base/mutex.h"

namespace tavio::app {

// Locking: `ended` is protected by mutex.
struct WatchStopSender::Channel {
  Mutex mutex;
  std::condition_variable ended_changed;
  bool ended GUARDED_BY(mutex) = false;  // the message was sent or the sender is gone

  void end() {
    {
      MutexLock lock(mutex);
      ended = true;
    }
    ended_changed.notify_all();
  }

  // Taking the mutex orders the wake after a waiter's look at `ready`.
  void wake() {
    { MutexLock lock(mutex); }
    ended_changed.notify_all();
  }
};

WatchStopSender::~WatchStopSender() { channel_->end(); }

void WatchStopSender::send() { channel_->end(); }

bool WatchStopSender::feeds(const StopReceiver& receiver) const { return receiver.channel_ == channel_; }

bool StopReceiver::wait_for(std::chrono::milliseconds timeout) const {
  return wait_for(timeout, [] { return false; });
}

bool StopReceiver::wait_for(std::chrono::milliseconds timeout, const std::function<bool()>& ready) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  WatchStopSender::Channel& channel = *channel_;
  MutexLock lock(channel.mutex);
  while (!channel.ended && !ready() && std::chrono::steady_clock::now() < deadline) {
    lock.wait_until(channel.ended_changed, deadline);
  }
  return channel.ended;
}

std::function<void()> StopReceiver::waker() const {
  return [channel = channel_] { channel->wake(); };
}

StopChannel StopChannel::create() {
  auto channel = std::make_shared<WatchStopSender::Channel>();
  // The sender's constructor is private, so make_shared cannot reach it.
  return StopChannel{std::shared_ptr<WatchStopSender>(new WatchStopSender(channel)), StopReceiver(channel)};
}

}  // namespace tavio::app
