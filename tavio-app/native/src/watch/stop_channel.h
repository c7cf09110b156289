#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tavio::app {

class StopReceiver;

// The only sender of a watch's stop channel. It sits in the watch slot and
// is never copied; sending and dropping it both end the watch, since its
// receivers cannot tell the stop message from the closing of the channel.
class WatchStopSender {
 public:
  ~WatchStopSender();
  WatchStopSender(const WatchStopSender&) = delete;
  WatchStopSender& operator=(const WatchStopSender&) = delete;

  // The channel has room for this one message; a send without receivers
  // is simply lost.
  void send();

  // Whether `receiver` listens on this sender's channel: a watch task uses
  // it to tell its own watch from a newer one in the slot.
  bool feeds(const StopReceiver& receiver) const;

  struct Channel;

 private:
  friend struct StopChannel;
  explicit WatchStopSender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

  std::shared_ptr<Channel> channel_;
};

// One listener of a stop channel.
class StopReceiver {
 public:
  // Waits until the stop has come or `timeout` has passed, whichever is
  // first; true when the stop has come. A stop that is already there is
  // always seen, whatever the timeout.
  bool wait_for(std::chrono::milliseconds timeout) const;
  // The same, also returning as soon as `ready` holds; `ready` is looked at
  // when the wait begins and after each call of a waker. The stop is always
  // seen first.
  bool wait_for(std::chrono::milliseconds timeout, const std::function<bool()>& ready) const;
  // Wakes the waits of this channel's receivers, from any thread, so they
  // look at their `ready` again.
  std::function<void()> waker() const;

  // Another listener of the same channel, for a second task.
  StopReceiver subscribe() const { return StopReceiver(channel_); }

 private:
  friend class WatchStopSender;
  friend struct StopChannel;
  explicit StopReceiver(std::shared_ptr<WatchStopSender::Channel> channel) : channel_(std::move(channel)) {}

  std::shared_ptr<WatchStopSender::Channel> channel_;
};

// A new channel: its sender and its first receiver.
struct StopChannel {
  std::shared_ptr<WatchStopSender> sender;
  StopReceiver receiver;

  static StopChannel create();
};

}  // namespace tavio::app
