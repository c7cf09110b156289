/*
 * Runs start_watch against a fake service and a folder the tests write to, and follows each watch
 * through its flags, its log lines and the number of threads. The watch's two threads are detached
 * and cannot be joined, so a thread count taken before the start is the mark to which a stopped
 * watch must return. Where timing matters, a Hold keeps a request waiting at the service while the
 * test edits files, starts a second watch or stops the first. It has to be released before a start
 * is joined, because start_watch answers only after its initial sync.
 */
#include "watch/watch_start.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/log.h"
#include "base/log_targets.h"
#include "core/reply.h"
#include "watch_test_support.h"

namespace tavio::app {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::HarnessOptions;
using testing::TestClock;
using testing::WatchHarness;

// Counts whole messages of one level under kCommandsLog; a line that merely contains the text does
// not count.
std::size_t count(const log::Capture& log, log::Level level, std::string_view message) {
  auto messages = log.messages(level, kCommandsLog);
  return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
}

TEST(StartWatch, RefusesBeforeChangingAnything) {
  struct Case {
    HarnessOptions options;
    std::string_view reply;
  };
  // The first case lacks both sign-in and folder, so its reply also shows that sign-in is checked
  // first.
  const Case cases[] = {
      {{.signed_in = false, .folder_bound = false}, R"("Not authenticated")"},
      {{.signed_in = true, .folder_bound = false}, R"("No folder selected")"},
  };
  for (const Case& c : cases) {
    WatchHarness h(c.options);
    h.state().is_watching->set(true);  // stands for a watch that runs on
    log::Capture log;
    auto started = start_watch(h.state());
    ASSERT_FALSE(started);
    EXPECT_EQ(reject(started.error()).json, c.reply);
    // Both checks come before send_watch_shutdown, so a refused start leaves a running watch and
    // its flag alone.
    EXPECT_TRUE(h.state().is_watching->get());
    EXPECT_EQ(log.messages(log::Level::Info, kCommandsLog), std::vector<std::string>{"start_watch called"});
  }
}

TEST(StartWatch, IndexOrWatcherFailureLeavesNoWatch) {
  struct Case {
    bool index_unopenable;  // else the watcher fails
    std::string reply_prefix;
  };
  const Case cases[] = {
      {true, R"("Internal error: Failed to create indexer: Failed to open database at )"},
      {false, R"("Internal error: Failed to create watcher: )"},
  };
  for (const Case& c : cases) {
    WatchHarness h;
    testing::make_start_fail(h, c.index_unopenable);
    const std::size_t threads_before = testing::thread_count();
    auto started = start_watch(h.state());
    ASSERT_FALSE(started);
    // Only the start of the reply is compared, as the cause's text goes on with details such as
    // the database path. start_watch joins the step and its cause with a colon: "Failed to create
    // indexer" and "Failed to open database at ...".
    EXPECT_TRUE(reject(started.error()).json.starts_with(c.reply_prefix)) << reject(started.error()).json;
    EXPECT_FALSE(h.state().is_watching->get());
    // The poller and the loop are launched only after both the index and the watcher have
    // succeeded, so neither failure may leave a thread behind.
    EXPECT_LE(testing::thread_count(), threads_before);

    // The failed watch's sender is still in the slot.
    log::Capture log;
    send_watch_shutdown(h.state());
    EXPECT_EQ(count(log, log::Level::Info, "Sending shutdown signal to watch loop"), 1u);
  }
}

TEST(StartWatch, InitialSyncFailureStillStartsTheWatch) {
  WatchHarness h;
  const std::size_t threads_before = testing::thread_count();
  h.folder().write("a.txt", "a");
  // Only one batch request is answered with 500, so the failure falls on the initial sync.
  h.service().script("POST", "/api/sync/batch",
                     {.reply = tavio::testing::Reply{.status = 500, .body = "down"}, .times = 1});
  log::Capture log;
  ASSERT_TRUE(start_watch(h.state()));
  EXPECT_TRUE(h.state().is_watching->get());
  EXPECT_FALSE(h.state().last_sync->get());  // the initial sync of a command records nothing
  EXPECT_EQ(count(log, log::Level::Info, "Watcher started successfully with architect polling"), 1u);
  EXPECT_TRUE(testing::stop_watch_and_wait(h.state(), threads_before));
}

// What changes while the initial sync runs is seen by the watch: a file made
// then, and an edit of a file whose old content that sync announced.
TEST(StartWatch, ChangesDuringTheInitialSyncReachTheService) {
  WatchHarness h;
  auto clock = std::make_shared<TestClock>();
  h.call("get_sync_status");  // the command threads are there before they are counted
  const std::size_t threads_before = testing::thread_count();
  h.folder().write("a.txt", "old");
  auto hold = std::make_shared<tavio::testing::Hold>();
  // Holds the initial sync's batch, which was prepared while a.txt still said "old".
  h.service().script("POST", "/api/sync/batch", {.hold = hold, .times = 1});

  std::thread start([&] { EXPECT_TRUE(start_watch(h.state(), testing::quick_timing(clock))); });
  // The result is kept and asserted only after the join: a fatal assertion here would leave the
  // test with the thread still joinable, and its destructor would end the process.
  const bool reached = hold->wait_reached();
  // The folder watcher was started before the scan, so both writes wait in its channel until the
  // loop's first pass.
  h.folder().write("a.txt", "new");
  h.folder().write("made.txt", "made");
  hold->release();
  start.join();
  ASSERT_TRUE(reached);

  EXPECT_TRUE(eventually([&] {
    auto a = h.service().file("/a.txt");
    auto made = h.service().file("/made.txt");
    return a && a->content == "new" && made && made->content == "made";
  }));
  EXPECT_TRUE(eventually([&] { return h.call("get_sync_status").json.find("\"pending_files\":0,") != std::string::npos; }));
  EXPECT_TRUE(testing::stop_watch_and_wait(h.state(), threads_before));
}

TEST(StartWatch, IdleWatchStopsAtOnceAndLeavesNoThread) {
  WatchHarness h;
  const std::size_t threads_before = testing::thread_count();
  ASSERT_TRUE(start_watch(h.state()));  // the real passes: 100 ms and 5 s
  EXPECT_GT(testing::thread_count(), threads_before);

  log::Capture log;
  auto stopped_at = std::chrono::steady_clock::now();
  send_watch_shutdown(h.state());
  EXPECT_FALSE(h.state().is_watching->get());
  // The limit of 1 s is well below the poller's 5 s between checks, so a poller that slept its
  // interval out before looking at the stop would fail here.
  ASSERT_TRUE(eventually([&] { return testing::thread_count() <= threads_before; }, 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 1s);
  EXPECT_EQ(count(log, log::Level::Info, "Watch loop received shutdown signal"), 1u);
  EXPECT_EQ(count(log, log::Level::Info, "Watch loop ended"), 1u);
}

TEST(StartWatch, SecondStartReplacesTheFirstWithOneShutdown) {
  WatchHarness h;
  auto clock = std::make_shared<TestClock>();
  const std::size_t threads_before = testing::thread_count();
  ASSERT_TRUE(start_watch(h.state(), testing::quick_timing(clock)));
  // Taken while one watch runs: after the replacement the count must come back to this, not to
  // threads_before.
  const std::size_t threads_one_watch = testing::thread_count();

  // The first watch's loop is busy with a sync while the second starts.
  auto hold = std::make_shared<tavio::testing::Hold>();
  // One held request is enough for the first watch's loop; the second start's own sync must get
  // through, or start_watch would not return.
  h.service().script("POST", "/api/sync/batch", {.hold = hold, .times = 1});
  h.folder().write("one.txt", "1");
  ASSERT_TRUE(hold->wait_reached(1));

  log::Capture log;
  // Returns although the first loop is still held at the service: a start sends the stop but does
  // not wait for the old loop to end.
  ASSERT_TRUE(start_watch(h.state(), testing::quick_timing(clock)));
  EXPECT_EQ(count(log, log::Level::Info, "Sending shutdown signal to watch loop"), 1u);
  EXPECT_TRUE(h.state().is_watching->get());

  // The old loop ends after its sync; the flag it leaves is the new watch's.
  hold->release();
  ASSERT_TRUE(eventually([&] { return count(log, log::Level::Info, "Watch loop ended") == 1; }));
  // The old loop logs its end from its own thread, which is still there at that moment, so the
  // count needs a wait of its own.
  ASSERT_TRUE(eventually([&] { return testing::thread_count() <= threads_one_watch; }));
  EXPECT_TRUE(h.state().is_watching->get());

  // A file made after the old watch has gone can reach the service only through the new one.
  h.folder().write("two.txt", "2");
  EXPECT_TRUE(eventually([&] { return h.service().file("/two.txt").has_value(); }));
  EXPECT_TRUE(testing::stop_watch_and_wait(h.state(), threads_before));
}

// The watch's structure step and the structure commands exclude each other.
TEST(StartWatch, WatchSyncHoldsTheStructureLockOfTheState) {
  WatchHarness h;
  const std::size_t threads_before = testing::thread_count();
  auto hold = std::make_shared<tavio::testing::Hold>();
  h.service().script("GET", "/api/sync/project-structure", {.hold = hold});

  std::thread start([&] { EXPECT_TRUE(start_watch(h.state())); });
  const bool reached = hold->wait_reached();
  const bool free_during_request = h.state().structure_lock->try_lock();
  // Gives the lock back at once if the try took it; otherwise the sync could wait for it for good
  // and the join below would not return.
  if (free_during_request) h.state().structure_lock->unlock();
  hold->release();
  start.join();

  ASSERT_TRUE(reached);
  EXPECT_FALSE(free_during_request);
  EXPECT_TRUE(testing::stop_watch_and_wait(h.state(), threads_before));
}

TEST(StartWatch, StopDuringASyncTakesEffectAfterIt) {
  WatchHarness h;
  auto clock = std::make_shared<TestClock>();
  const std::size_t threads_before = testing::thread_count();
  ASSERT_TRUE(start_watch(h.state(), testing::quick_timing(clock)));

  auto hold = std::make_shared<tavio::testing::Hold>();
  h.service().script("POST", "/api/sync/batch", {.hold = hold});
  log::Capture log;
  h.folder().write("late.txt", "late");
  ASSERT_TRUE(hold->wait_reached(1, 10s));
  EXPECT_TRUE(h.state().is_syncing->get());

  // Clears the flag at once while the loop is still inside its sync, so is_watching can be false
  // with is_syncing still true.
  send_watch_shutdown(h.state());
  EXPECT_FALSE(h.state().is_watching->get());
  hold->release();
  ASSERT_TRUE(testing::stop_watch_and_wait(h.state(), threads_before));

  // The sync in hand was finished before the loop took its stop.
  EXPECT_TRUE(h.service().file("/late.txt").has_value());
  EXPECT_FALSE(h.state().is_syncing->get());
  auto messages = log.messages(log::Level::Info, kCommandsLog);
  // The capture began before late.txt was written, and that file alone makes the count 1.
  auto synced = std::find(messages.begin(), messages.end(), "Auto-synced 1 files");
  auto stopped = std::find(messages.begin(), messages.end(), "Watch loop received shutdown signal");
  ASSERT_NE(synced, messages.end());
  // Both lines must be found before their places are compared: with the stop line missing, its
  // iterator would be the end and the order check would pass for nothing.
  ASSERT_NE(stopped, messages.end());
  EXPECT_LT(synced, stopped);
}

}  // namespace
}  // namespace tavio::app
