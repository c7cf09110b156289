#include "watch/stop_channel.h"

#include <condition_variable>
#include <mutex>

namespace tavio::app {

struct WatchStopSender::Channel {
  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;  // the message was sent or the sender is gone

  void end() {
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    ended_changed.notify_all();
  }

  // Taking the mutex orders the wake after a waiter's look at `ready`.
  void wake() {
    { std::lock_guard lock(mutex); }
    ended_changed.notify_all();
  }
};

WatchStopSender::~WatchStopSender() { channel_->end(); }

void WatchStopSender::send() { channel_->end(); }

bool WatchStopSender::feeds(const StopReceiver& receiver) const { return receiver.channel_ == channel_; }

bool StopReceiver::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(channel_->mutex);
  return channel_->ended_changed.wait_for(lock, timeout, [this] { return channel_->ended; });
}

bool StopReceiver::wait_for(std::chrono::milliseconds timeout, const std::function<bool()>& ready) const {
  std::unique_lock lock(channel_->mutex);
  channel_->ended_changed.wait_for(lock, timeout, [&] { return channel_->ended || ready(); });
  return channel_->ended;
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
