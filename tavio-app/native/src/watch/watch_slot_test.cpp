/*
 * Checks how the slot, the stop channels and the watching flag act together, without running a
 * watch loop. The tests play the watches themselves: they put senders into the slot and keep the
 * receivers. A receiver's wait_for(0ms) then tells at once whether its watch has been ended, by a
 * message or by the loss of its sender.
 */
#include "watch/watch_slot.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/log_targets.h"
#include "watch/watch_shutdown.h"

namespace tavio::app {
namespace {

using namespace std::chrono_literals;

// Only the fields a watch's start and stop touch.
AppState watch_state() {
  AppState state;
  // The tests dereference both pointers, so the objects behind them have to exist before a test
  // uses the state.
  state.watch_slot = std::make_shared<AppState::WatchSlot>();
  state.is_watching = std::make_shared<RwLocked<bool>>(false);
  return state;
}

TEST(WatchSlot, ShutdownStopsTheWatchInTheSlotAndClearsTheFlag) {
  AppState state = watch_state();
  auto channel = StopChannel::create();
  put_in_watch_slot(*state.watch_slot, channel.sender);
  channel.sender.reset();  // the slot holds the only sender
  state.is_watching->set(true);

  log::Capture log;
  send_watch_shutdown(state);
  EXPECT_TRUE(channel.receiver.wait_for(0ms));
  // The shutdown also takes the sender out, so another shutdown would find an empty slot.
  EXPECT_FALSE(*state.watch_slot->lock());
  EXPECT_FALSE(state.is_watching->get());
  EXPECT_EQ(log.messages(log::Level::Info, kCommandsLog),
            std::vector<std::string>{"Sending shutdown signal to watch loop"});
}

TEST(WatchSlot, ShutdownWithoutAWatchOnlyClearsTheFlag) {
  AppState state = watch_state();
  state.is_watching->set(true);
  log::Capture log;
  send_watch_shutdown(state);
  EXPECT_FALSE(state.is_watching->get());
  // The shutdown line is logged only when a sender was there to stop.
  EXPECT_TRUE(log.events().empty());
}

TEST(WatchSlot, ReplacedSenderEndsItsWatchWithoutAMessage) {
  AppState state = watch_state();
  auto first = StopChannel::create();
  auto second = StopChannel::create();
  put_in_watch_slot(*state.watch_slot, std::move(first.sender));
  put_in_watch_slot(*state.watch_slot, std::move(second.sender));
  // Both senders were moved in, so the slot was the first one's owner and the second put dropped
  // it.
  EXPECT_TRUE(first.receiver.wait_for(0ms));
  EXPECT_FALSE(second.receiver.wait_for(0ms));
}

TEST(WatchSlot, OnlyTheCurrentWatchChangesTheFlag) {
  AppState state = watch_state();
  auto old_watch = StopChannel::create();
  auto new_watch = StopChannel::create();
  put_in_watch_slot(*state.watch_slot, std::move(old_watch.sender));
  put_in_watch_slot(*state.watch_slot, std::move(new_watch.sender));

  // A start whose watch was replaced meanwhile does not report it running.
  set_watching_if_current(*state.watch_slot, *state.is_watching, old_watch.receiver);
  EXPECT_FALSE(state.is_watching->get());
  set_watching_if_current(*state.watch_slot, *state.is_watching, new_watch.receiver);
  EXPECT_TRUE(state.is_watching->get());

  // The replaced watch's loop ends later; the flag is the new watch's.
  clear_watching_unless_replaced(*state.watch_slot, *state.is_watching, old_watch.receiver);
  // The slot's sender feeds new_watch, so the call for old_watch returned before it reached the
  // flag.
  EXPECT_TRUE(state.is_watching->get());
}

}  // namespace
}  // namespace tavio::app
