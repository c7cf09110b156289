/*
 * Checks that a stop, whether sent or caused by dropping the sender, reaches the channel's
 * receivers and wins over both timeout and `ready`. Zero timeouts show that an ended channel is
 * recognised without waiting. The two threaded cases use very long timeouts instead, so that only
 * a wake can end the wait in time.
 */
#include "watch/stop_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tavio::app {
namespace {

using namespace std::chrono_literals;

TEST(StopChannel, NothingSentTimesOut) {
  auto channel = StopChannel::create();
  EXPECT_FALSE(channel.receiver.wait_for(20ms));
}

TEST(StopChannel, SentStopIsSeenEvenWithoutWaiting) {
  auto channel = StopChannel::create();
  auto second = channel.receiver.subscribe();
  channel.sender->send();
  EXPECT_TRUE(channel.receiver.wait_for(0ms));
  EXPECT_TRUE(second.wait_for(0ms));
}

TEST(StopChannel, DroppedSenderEndsEveryReceiver) {
  auto channel = StopChannel::create();
  auto second = channel.receiver.subscribe();
  // `sender` is the sole owner, so the reset runs the destructor, which ends the channel; the
  // receivers keep the channel itself alive.
  channel.sender.reset();
  EXPECT_TRUE(channel.receiver.wait_for(0ms));
  EXPECT_TRUE(second.wait_for(0ms));
}

TEST(StopChannel, WaitingReceiverWakesOnSendFromAnotherThread) {
  auto channel = StopChannel::create();
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    channel.sender->send();
  });
  // Without the wake-up this would run into the long timeout and fail.
  EXPECT_TRUE(channel.receiver.wait_for(30s));
  stopper.join();
}

TEST(StopChannel, WakerEndsTheWaitOnceReadyHolds) {
  auto channel = StopChannel::create();
  std::atomic<bool> ready = false;
  std::thread producer([&, wake = channel.receiver.waker()] {
    std::this_thread::sleep_for(20ms);
    // The flag must be set before the wake: the other way round, the waiter could look, find false
    // and sleep on for the hour.
    ready = true;
    wake();
  });
  // Without the wake-up this would outlast the test's own time limit.
  EXPECT_FALSE(channel.receiver.wait_for(1h, [&] { return ready.load(); }));
  producer.join();
}

TEST(StopChannel, StopWinsOverReady) {
  auto channel = StopChannel::create();
  channel.sender->send();
  // Both conditions hold at once; the result reports the stop alone, so it is true here.
  EXPECT_TRUE(channel.receiver.wait_for(1h, [] { return true; }));
}

TEST(StopChannel, SenderFeedsOnlyItsOwnReceivers) {
  auto first = StopChannel::create();
  auto second = StopChannel::create();
  EXPECT_TRUE(first.sender->feeds(first.receiver));
  EXPECT_TRUE(first.sender->feeds(first.receiver.subscribe()));
  EXPECT_FALSE(first.sender->feeds(second.receiver));
}

}  // namespace
}  // namespace tavio::app
