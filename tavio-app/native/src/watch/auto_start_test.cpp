/*
 * Runs auto_start_watch on a harness's application state and judges it by its log lines, the
 * is_watching and last_sync values and the watch slot. The cases go from a refused start, through
 * a start followed by a live edit, to a failed start and a failed first sync. Each log capture
 * opens after the setup and just before the start, so it holds that start's lines. A test that
 * leaves a watch running must stop it before its harness goes.
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "base/log_targets.h"
#include "watch/watch_start.h"
#include "watch_test_support.h"

namespace tavio::app {
namespace {

using testing::HarnessOptions;
using testing::TestClock;
using testing::WatchHarness;

using Lines = std::vector<std::string>;

// Keeps the order of the events and drops other levels and targets, so that whole lists of lines
// can be compared.
Lines info_lines(const log::Capture& log) {
  Lines lines;
  for (const log::Event& e : log.events()) {
    if (e.level == log::Level::Info && (e.target == kAppLog || e.target == kCommandsLog)) {
      lines.push_back(e.message);
    }
  }
  return lines;
}

TEST(AutoStart, SkipsInOrderAndSaysWhy) {
  struct Case {
    HarnessOptions options;
    bool already_watching;
    std::string last_line;
  };
  // Every row sets is_watching, so the first row meets all three reasons to skip and the second
  // meets two. The single reason logged therefore shows which check comes first.
  const Case cases[] = {
      {{.signed_in = false, .folder_bound = false}, true, "Not authenticated, skipping auto-start"},
      {{.signed_in = true, .folder_bound = false}, true, "No folder configured, skipping auto-start"},
      {{.signed_in = true, .folder_bound = true}, true, "Already watching, skipping auto-start"},
  };
  for (const Case& c : cases) {
    WatchHarness h(c.options);
    h.state().is_watching->set(c.already_watching);
    log::Capture log;
    auto_start_watch(auto_start_handles(h.state()));
    EXPECT_EQ(info_lines(log), (Lines{"App setup: Attempting auto-start watch...",
                                      "Checking if watch should auto-start...", c.last_line}));
    // The flag was set by hand, so an empty slot shows that no watch was put there.
    EXPECT_FALSE(*h.state().watch_slot->lock());
  }
}

TEST(AutoStart, StartsAWatchAndRecordsItsInitialSync) {
  WatchHarness h;
  // Counted before the start, so that it includes none of the watch's threads; the stop at the end
  // compares against it.
  const std::size_t threads_before = testing::thread_count();
  log::Capture log;
  auto_start_watch(auto_start_handles(h.state()), testing::quick_timing(std::make_shared<TestClock>()));

  Lines lines = info_lines(log);
  // The loop writes its first line from its own thread, at its own time.
  std::erase(lines, "Auto-start: Watch loop started");
  const Lines expected_start{"App setup: Attempting auto-start watch...", "Checking if watch should auto-start...",
                             "Auto-starting watch...", "Auto-start: Running full scan to detect changes...",
                             "Auto-start: Running initial sync...", "Auto-start sync completed: 0 files"};
  // Stops the test here if lines are missing, as the iterator range below would otherwise run past
  // the end.
  ASSERT_GE(lines.size(), expected_start.size());
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + expected_start.size()), expected_start);
  EXPECT_EQ(lines.back(), "Auto-start: Watch started successfully");
  EXPECT_TRUE(h.state().is_watching->get());
  // A sync of 0 files still counts as a sync and sets the time.
  EXPECT_TRUE(h.state().last_sync->get());

  h.folder().write("new.txt", "fresh");
  // The watch picks the file up on its own thread, so the line is polled for.
  ASSERT_TRUE(testing::eventually(
      [&] { return log.contains(log::Level::Info, kCommandsLog, "Auto-start: Synced 1 files"); }));
  EXPECT_TRUE(h.service().file("/new.txt"));

  // Stopped like any watch, with its own stop line and no end line.
  ASSERT_TRUE(testing::stop_watch_and_wait(h.state(), threads_before));
  EXPECT_TRUE(log.contains(log::Level::Info, kCommandsLog, "Auto-start watch loop received shutdown signal"));
  EXPECT_FALSE(log.contains(log::Level::Info, kCommandsLog, "Watch loop ended"));
}

TEST(AutoStart, IndexOrWatcherFailureIsLoggedAndLeavesNoWatch) {
  struct Case {
    bool index_unopenable;  // else the watcher fails
    std::string error_prefix;
  };
  const Case cases[] = {
      {true, "Failed to create indexer for auto-start: Failed to open database at "},
      {false, "Failed to create watcher for auto-start: "},
  };
  for (const Case& c : cases) {
    WatchHarness h;
    // The fault has to be in place before the start that should meet it.
    testing::make_start_fail(h, c.index_unopenable);
    log::Capture log;
    auto_start_watch(auto_start_handles(h.state()));
    auto errors = log.messages(log::Level::Error, kCommandsLog);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with(c.error_prefix)) << errors[0];
    EXPECT_FALSE(h.state().is_watching->get());
    EXPECT_FALSE(log.contains(log::Level::Info, kCommandsLog, "Auto-start: Watch started successfully"));
  }
}

TEST(AutoStart, FailedInitialSyncIsLoggedAndTheWatchStillStarts) {
  WatchHarness h;
  const std::size_t threads_before = testing::thread_count();
  // Gives the initial sync something to fail on: with an empty folder it completes with 0 files.
  h.folder().write("a.txt", "a");
  testing::refuse_marking_synced(h.state().db_path, h.folder().path());
  log::Capture log;
  auto_start_watch(auto_start_handles(h.state()), testing::quick_timing(std::make_shared<TestClock>()));
  auto warnings = log.messages(log::Level::Warn, kCommandsLog);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Auto-start sync error: ")) << warnings[0];
  // The failed sync leaves no sync time, yet the watch counts as running.
  EXPECT_FALSE(h.state().last_sync->get());
  EXPECT_TRUE(h.state().is_watching->get());
  ASSERT_TRUE(testing::stop_watch_and_wait(h.state(), threads_before));
}

}  // namespace
}  // namespace tavio::app
