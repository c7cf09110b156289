/*
 * Runs trigger_sync against a scripted service and checks its result, its log lines and the two
 * pieces of state it leaves: the syncing flag, which must be down afterwards, and the time of the
 * last sync, which is set by a success only. The failures range from a missing sign-in to a
 * database locked by another program. Where something has to be observed while the sync is still
 * running, either the sync or the observer gets a thread of its own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "base/log.h"
#include "base/log_targets.h"
#include "commands/sync_commands.h"
#include "core/reply.h"
#include "text/quote.h"
#include "watch_test_support.h"

namespace tavio::app {
namespace {

using testing::HarnessOptions;
using testing::WatchHarness;

TEST(TriggerSync, FailureTexts) {
  struct Case {
    HarnessOptions options;
    bool index_unopenable;
    // Lets the upload go through but refuses to mark the file as synced afterwards.
    bool marking_refused;
    std::string reply_prefix;
    bool flag_raised;  // the syncing flag was set on the way
  };
  const Case cases[] = {
      {{.signed_in = false, .folder_bound = false}, false, false, R"("Not authenticated")", false},
      {{.signed_in = true, .folder_bound = false}, false, false, R"("No folder selected")", false},
      {{}, true, false, R"("Sync failed: Failed to create indexer: Failed to open database at )", true},
      {{}, false, true, R"("Sync failed: )", true},
  };
  for (const Case& c : cases) {
    WatchHarness h(c.options);
    if (c.index_unopenable) h.state().db_path = h.folder() / "missing" / "index.db";
    if (c.marking_refused) {
      // Without a file there would be nothing to upload or mark, and the sync would succeed.
      h.folder().write("a.txt", "a");
      testing::refuse_marking_synced(h.state().db_path, h.folder().path());
    }
    log::Capture log;
    auto synced = trigger_sync(h.state());
    ASSERT_FALSE(synced);
    const std::string text = reject(synced.error()).json;
    EXPECT_TRUE(text.starts_with(c.reply_prefix)) << text;
    EXPECT_FALSE(h.state().is_syncing->get());
    EXPECT_FALSE(h.state().last_sync->get());
    // The flag is down again by now, so the log line written just before it is raised stands in
    // for it. The first two cases stop before that line.
    EXPECT_EQ(log.contains(log::Level::Info, kCommandsLog, "Triggering sync for: " + quote_text(h.folder().path().string())),
              c.flag_raised);
  }
}

// Another program holding index.db's write lock for longer than the busy
// timeout fails the sync while it holds it; the sync does not wait it out.
TEST(TriggerSync, AnotherProgramsWriteLockFailsTheSyncAfterTheBusyTimeout) {
  WatchHarness h;
  // Indexed, not yet on the service: the sync uploads it, then cannot mark it.
  const auto file = h.folder().write("a.md", "# A");
  {
    auto index = Indexer::open(h.state().db_path, h.folder().path());
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->index_file(file));
  }
  testing::OtherProgramsWriteLock lock(h.state().db_path);

  // Needs its own thread, as this one has to hold the lock and measure the wait.
  auto synced = std::async(std::launch::async, [&] { return trigger_sync(h.state()); });
  // Six busy timeouts.
  const bool answered_while_held = synced.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // Released before the assertion: the future of std::async waits for its task when destroyed, so
  // an early return needs a sync that can finish.
  lock.release();
  ASSERT_TRUE(answered_while_held);
  auto result = synced.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(reject(result.error()), testing::rejected("Sync failed: database is locked"));
  EXPECT_FALSE(h.state().is_syncing->get());
}

TEST(WatchCommands, AnsweredThroughTheDispatcher) {
  // A folder is bound by default, so only the missing sign-in can cause these replies.
  WatchHarness h({.signed_in = false});
  EXPECT_EQ(h.call("start_watch"), testing::rejected("Not authenticated"));
  EXPECT_EQ(h.call("trigger_sync"), testing::rejected("Not authenticated"));
  EXPECT_EQ(h.call("sync_project_structure"), testing::rejected("Not authenticated"));
}

// A manifest whose cursor leads to a new page every time: the listing gives
// up, so the orphan cleanup does, and the sync still answers.
TEST(TriggerSync, EndlessManifestCursorEndsTheCleanupNotTheSync) {
  WatchHarness h;
  h.folder().write("posts/a.md", "# A");
  // Counting from 0 to 1000 gives 1001 pages, one more than the limit in the warning, and each
  // names a different cursor, "page-0" to "page-1000". The listing therefore reaches the limit
  // before the scripted replies run out.
  for (int page = 0; page <= 1000; ++page) {
    h.service().script("GET", "/api/sync/manifest",
                       {.reply = tavio::testing::Reply{.body = R"({"success":true,"data":{"files":[{"path":"/x","size":1}],)"
                                                               R"("truncated":true,"cursor":"page-)" +
                                                               std::to_string(page) + "\"}}"}});
  }
  log::Capture log;
  EXPECT_TRUE(trigger_sync(h.state()));
  EXPECT_TRUE(log.contains(log::Level::Warn, kSyncerLog,
                           "Failed to clean up orphaned remote files: Manifest has more than 1000 pages"));
  EXPECT_TRUE(log.contains(log::Level::Info, kCommandsLog, "Sync completed: 1 files synced"));
}

TEST(TriggerSync, NothingToUploadStillRecordsTheSync) {
  WatchHarness h;
  log::Capture log;
  // An empty folder counts as a success with 0 files, so the time is recorded all the same.
  ASSERT_TRUE(trigger_sync(h.state()));
  EXPECT_TRUE(log.contains(log::Level::Info, kCommandsLog, "Sync completed: 0 files synced"));
  EXPECT_TRUE(h.state().last_sync->get());
  EXPECT_FALSE(h.state().is_syncing->get());
}

TEST(TriggerSync, UploadsTheFolderAndShowsTheSyncMeanwhile) {
  WatchHarness h;
  h.folder().write("posts/a.md", "# A");
  auto hold = std::make_shared<tavio::testing::Hold>();
  h.service().script("POST", "/api/sync/batch", {.hold = hold});
  // trigger_sync returns only after the upload is answered, so another thread has to check the
  // flag and then release the hold. It is started first, since the call below blocks this one.
  std::thread release([&] {
    ASSERT_TRUE(hold->wait_reached(1));
    EXPECT_TRUE(h.state().is_syncing->get());
    hold->release();
  });
  log::Capture log;
  EXPECT_TRUE(trigger_sync(h.state()));
  release.join();
  EXPECT_TRUE(log.contains(log::Level::Info, kCommandsLog, "Sync completed: 1 files synced"));
  // The service knows the file by its path from the folder's root with a leading slash.
  EXPECT_EQ(h.service().file("/posts/a.md")->content, "# A");
  EXPECT_FALSE(h.state().is_syncing->get());
}

}  // namespace
}  // namespace tavio::app
