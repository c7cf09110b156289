/*
 * Drives stop_watch through the command harness with a hand-made stop channel in place of a real
 * watch loop.
 */
#include "commands/watch_commands.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/log_targets.h"
#include "command_test_support.h"
#include "watch/stop_channel.h"

namespace tavio::app::testing {
namespace {

TEST(StopWatchTest, StopsTheRunningWatchOnceAndClearsTheFlag) {
  CommandHarness harness;
  StopChannel watch = StopChannel::create();
  *harness.state().watch_slot->lock() = std::move(watch.sender);
  harness.state().is_watching->set(true);

  log::Capture capture;
  EXPECT_EQ(harness.call("stop_watch"), ok("null"));
  // The zero timeout means the signal must already be there when the command returns.
  EXPECT_TRUE(watch.receiver.wait_for(std::chrono::milliseconds(0)));
  EXPECT_FALSE(harness.state().is_watching->get());
  EXPECT_EQ(*harness.state().watch_slot->lock(), nullptr);
  // The first stop emptied the slot, so this one still answers null but logs no shutdown signal:
  // five messages, not six.
  EXPECT_EQ(harness.call("stop_watch"), ok("null"));
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Stopping watcher", "Sending shutdown signal to watch loop", "Watcher stopped",
                                      "Stopping watcher", "Watcher stopped"}));
}

}  // namespace
}  // namespace tavio::app::testing
