/*
 * Checks the sync status and the manifest against a real index in a temporary folder. The tests
 * bind the folder in the app state, index small files, then set the synced columns directly by
 * SQL, so no service is needed to reach a given state. The exact JSON is compared, which also
 * fixes the order of the reply's keys. The failure tests show the difference between the two
 * commands: the status falls back to zero counts, while the manifest answers with an error.
 */
#include "commands/status_commands.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/log_targets.h"
#include "command_test_support.h"
#include "indexer/indexer.h"

namespace tavio::app::testing {
namespace {

class StatusCommandsTest : public ::testing::Test {
 protected:
  // Indexes the files and marks the given ones synced at the given times.
  void index(const std::vector<std::string>& names) {
    auto indexer = Indexer::open(harness.state().db_path, site.path());
    ASSERT_TRUE(indexer);
    // Each file's content is its own name, which gives the sizes expected later: 6 bytes for
    // "new.md" and 8 for "never.md". A failed assertion leaves just this helper, and the calling
    // test goes on.
    for (const std::string& name : names) ASSERT_TRUE(indexer->index_file(site.write(name, name)));
  }
  // Changes the row behind the indexer's back. Without a time the row is synced but has a null
  // `synced_at`. The row must exist already, since an update that matches nothing changes nothing.
  void mark_synced(const std::string& key, std::optional<int64_t> at) {
    run_sql(harness.state().db_path, "UPDATE files SET synced = 1, synced_at = ?1 WHERE relative_path = ?2", at, key);
  }

  CommandHarness harness;
  tavio::testing::TempDir site;
};

TEST_F(StatusCommandsTest, WithoutAFolderEverythingIsZeroOrNull) {
  log::Capture capture;
  EXPECT_EQ(harness.call("get_sync_status"),
            ok(R"({"is_syncing":false,"is_watching":false,"pending_files":0,"synced_files":0,)"
               R"("last_sync":null,"folder_path":null,"deletion_held":null,"held_deletions":[]})"));
  // With no folder bound the manifest is an empty list and not an error, and the function returns
  // before its log line, as the next check confirms.
  EXPECT_EQ(harness.call("get_manifest"), ok("[]"));
  EXPECT_TRUE(capture.messages(log::Level::Info, kCommandsLog).empty());
}

// Five rows with two marked synced leave three pending; the synced count is the total less the
// unsynced rows, 5 - 3 = 2.
TEST_F(StatusCommandsTest, CountsPendingAndSyncedRowsAndReportsTheFlags) {
  harness.state().current_folder->set(site.path());
  index({"a.md", "b.md", "c.md", "d.md", "e.md"});
  mark_synced("a.md", 100);
  mark_synced("b.md", 200);
  harness.state().is_syncing->set(true);
  harness.state().last_sync->set(1700000000);
  EXPECT_EQ(harness.call("get_sync_status"),
            ok(R"({"is_syncing":true,"is_watching":false,"pending_files":3,"synced_files":2,)"
               R"("last_sync":1700000000,"folder_path":")" +
               site.path().string() + R"(","deletion_held":null,"held_deletions":[]})"));
}

// What the watch could not index is pending once, whether its row is
// unsynced, synced (then stale, so not counted as synced) or missing.
TEST_F(StatusCommandsTest, ChangesTheWatchCouldNotIndexArePending) {
  // One row is unsynced. "unsynced.md" is already among those, so the list adds just "stale.md"
  // and "new.md": 1 + 2 = 3 pending. Of the three rows, the unsynced one and the stale one are
  // taken off, which leaves 3 - 2 = 1 synced; "new.md" has no row and takes nothing off.
  harness.state().current_folder->set(site.path());
  index({"synced.md", "stale.md", "unsynced.md"});
  mark_synced("synced.md", 100);
  mark_synced("stale.md", 100);
  harness.state().unindexed_files->set({"stale.md", "unsynced.md", "new.md"});
  EXPECT_EQ(harness.call("get_sync_status"),
            ok(R"({"is_syncing":false,"is_watching":false,"pending_files":3,"synced_files":1,)"
               R"("last_sync":null,"folder_path":")" +
               site.path().string() + R"(","deletion_held":null,"held_deletions":[]})"));
}

TEST_F(StatusCommandsTest, AnIndexThatCannotBeOpenedCountsAsZero) {
  harness.state().current_folder->set(site.path());
  // The database's parent folder does not exist, so opening fails. The folder path is still
  // reported, because the status fills it in before it opens the index.
  harness.state().db_path = site / "missing-folder/index.db";
  Reply status = harness.call("get_sync_status");
  EXPECT_EQ(status, ok(R"({"is_syncing":false,"is_watching":false,"pending_files":0,"synced_files":0,)"
                       R"("last_sync":null,"folder_path":")" +
                       site.path().string() + R"(","deletion_held":null,"held_deletions":[]})"));
  Reply manifest = harness.call("get_manifest");
  EXPECT_FALSE(manifest.ok);
  EXPECT_TRUE(manifest.json.starts_with(R"("Internal error: Failed to open index: )")) << manifest.json;
}

// The files are indexed in another order than expected in the reply, so the order comes from the
// times: 300, then 100, then the row without one. "pending.md" was not marked and is left out.
TEST_F(StatusCommandsTest, TheManifestListsSyncedFilesNewestFirstWithoutTimesLast) {
  harness.state().current_folder->set(site.path());
  index({"old.md", "new.md", "never.md", "pending.md"});
  mark_synced("old.md", 100);
  mark_synced("new.md", 300);
  mark_synced("never.md", std::nullopt);
  std::string hash_of_new = *Indexer::hash_file(site / "new.md");
  std::string hash_of_old = *Indexer::hash_file(site / "old.md");
  std::string hash_of_never = *Indexer::hash_file(site / "never.md");
  log::Capture capture;
  EXPECT_EQ(harness.call("get_manifest"),
            ok(R"([{"path":"new.md","size":6,"hash":")" + hash_of_new + R"(","uploaded_at":300,"status":"synced"},)" +
               R"({"path":"old.md","size":6,"hash":")" + hash_of_old + R"(","uploaded_at":100,"status":"synced"},)" +
               R"({"path":"never.md","size":8,"hash":")" + hash_of_never +
               R"(","uploaded_at":null,"status":"synced"}])"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kCommandsLog, "Loaded 3 synced files from local index"));
}

TEST_F(StatusCommandsTest, RowsThatCannotBeReadFailTheManifestAndCountAsNoneWaiting) {
  harness.state().current_folder->set(site.path());
  index({"synced.md", "waiting.md", "other.md"});
  mark_synced("synced.md", 100);
  // Spoils one row for each query: "synced.md" makes the manifest's list unreadable and
  // "waiting.md" the list of unsynced files. Counting the rows does not read their sizes, so the
  // total remains 3 and, with no unsynced rows known, 3 - 0 = 3 are shown as synced.
  run_sql(harness.state().db_path, "UPDATE files SET size = 'big' WHERE relative_path IN ('synced.md', 'waiting.md')");
  Reply manifest = harness.call("get_manifest");
  EXPECT_FALSE(manifest.ok);
  EXPECT_TRUE(manifest.json.starts_with(R"("Internal error: Failed to read index: )")) << manifest.json;
  // The unsynced rows cannot be listed, so none counts as waiting; the total still counts.
  EXPECT_EQ(harness.call("get_sync_status"),
            ok(R"({"is_syncing":false,"is_watching":false,"pending_files":0,"synced_files":3,)"
               R"("last_sync":null,"folder_path":")" +
               site.path().string() + R"(","deletion_held":null,"held_deletions":[]})"));
}

}  // namespace
}  // namespace tavio::app::testing
