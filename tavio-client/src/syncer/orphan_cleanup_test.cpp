/*
 * Runs the orphan cleanup against a test service and a real folder and checks which remote files
 * it deletes. The fixture gives the service five files, of which two are provably absent locally,
 * and scans the folder into the index. Later tests disturb that state through a manifest page, the
 * bound folder, the keys or a delete request, then judge by the returned count and the delete
 * requests recorded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "base/log.h"
#include "base/log_targets.h"
#include "sync_test_fixture.h"

namespace tavio {
namespace {

class OrphanCleanupTest : public SyncTest {
 protected:
  static Result<std::size_t> cleanup_orphans(Syncer& syncer) {
    // Each call gets its own resolver, so no folder listing carries over from an earlier check.
    KeyResolver pass(syncer.root());
    return syncer.cleanup_orphans(pass);
  }

  OrphanCleanupTest() {
    // Five files at two a page take three manifest requests (2 + 2 + 1), so following the cursor
    // is covered too.
    service_.set_manifest_page_size(2);
    for (const char* path : {"/a.txt", "/docs/intro.md", "/gone.txt", "/notes", "/sub/x.txt"}) {
      service_.put_file(path, "remote");
    }
    folder_.write("a.txt", "a");
    // The remote path is lower case and must still resolve to this file, or a difference in case
    // alone would delete the remote copy.
    folder_.write("Docs/Intro.MD", "capitals on disk");
    std::filesystem::create_directory(folder_ / "notes");
    folder_.write("sub", "a file where the remote path needs a folder");
    // A full sync scans first; only indexed files show the folder is not empty.
    auto scanned = open_index().full_scan();
    EXPECT_TRUE(scanned) << scanned.error().chain();
  }
};

TEST_F(OrphanCleanupTest, DeletesOnlyWhatIsProvenAbsentOverEveryManifestPage) {
  log::Capture capture;
  auto deleted = cleanup_orphans(*make_syncer());
  ASSERT_TRUE(deleted) << deleted.error().chain();
  EXPECT_EQ(*deleted, 2u);

  auto pages = service_.journal("GET", "/api/sync/manifest");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].target, "/api/sync/manifest");
  EXPECT_TRUE(pages[1].target.starts_with("/api/sync/manifest?cursor="));
  EXPECT_TRUE(pages[2].target.starts_with("/api/sync/manifest?cursor="));
  EXPECT_EQ(deleted_paths(), (std::vector<std::string>{R"({"path":"/gone.txt"})", R"({"path":"/sub/x.txt"})"}));
  EXPECT_TRUE(service_.file("/docs/intro.md"));
  EXPECT_TRUE(service_.file("/notes"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kSyncerLog, "Deleting orphaned remote file: /gone.txt"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kSyncerLog, "Deleted 2 orphaned remote file(s)"));
}

TEST_F(OrphanCleanupTest, AFailedPageDeletesNothing) {
  service_.script("GET", "/api/sync/manifest", {});  // the first page as usual
  // The whole manifest is fetched before the first key is checked, so an error on page two ends
  // the run with no delete sent.
  service_.script("GET", "/api/sync/manifest", {.reply = testing::Reply{.status = 500, .body = "page lost"}});

  auto deleted = cleanup_orphans(*make_syncer());
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message(), "Request failed: 500 Internal Server Error - page lost");
  EXPECT_TRUE(deleted_paths().empty());
}

TEST_F(OrphanCleanupTest, AMissingOrEmptyFolderDeletesNothing) {
  std::filesystem::create_directory(root() / "empty-mount-point");
  // In turn: a path that does not exist, one that is a file, and an empty folder. The call still
  // succeeds, with a count of 0.
  for (const auto& unbound : {root() / "moved-away", root() / "a.txt", root() / "empty-mount-point"}) {
    SCOPED_TRACE(unbound.string());
    auto deleted = cleanup_orphans(*make_syncer(unbound));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, 0u);
  }
  EXPECT_TRUE(deleted_paths().empty());
  EXPECT_EQ(service_.files().size(), 5u);
}

// The folder's listings are read once per check, so the folder itself is
// looked at again before each delete: emptied meanwhile (an unmounted
// drive), it proves nothing more.
TEST_F(OrphanCleanupTest, AFolderEmptiedDuringTheCheckStopsTheDeletes) {
  auto hold = std::make_shared<testing::Hold>();
  service_.script("POST", "/api/sync/delete", {.hold = hold});
  auto syncer = make_syncer();

  Result<size_t> deleted = 0;
  std::thread run([&] { deleted = cleanup_orphans(*syncer); });
  const bool reached = hold->wait_reached();
  if (reached) {
    for (const auto& entry : std::filesystem::directory_iterator(root())) std::filesystem::remove_all(entry.path());
  }
  // Released even if no request came, and joined before the ASSERT: a failed ASSERT returns at
  // once, and destroying a joinable thread terminates the program.
  hold->release();
  run.join();
  ASSERT_TRUE(reached);

  ASSERT_TRUE(deleted);
  // The delete already under way counts; /sub/x.txt is held, because absence_unproven looks at the
  // folder again before its request.
  EXPECT_EQ(*deleted, 1u);
  EXPECT_EQ(deleted_paths(), (std::vector<std::string>{R"({"path":"/gone.txt"})"}));
  EXPECT_TRUE(service_.file("/sub/x.txt"));
}

// A key with ".." would name something outside the bound folder: it is never
// looked up there, and nothing is deleted on its grounds.
TEST_F(OrphanCleanupTest, KeysThatLeaveTheFolderAreNeverJoinedToIt) {
  service_.put_file("/../gone.txt", "outside");
  service_.put_file("/docs/../../x", "outside");

  ASSERT_TRUE(cleanup_orphans(*make_syncer()));
  for (const std::string& body : deleted_paths()) EXPECT_EQ(body.find(".."), std::string::npos) << body;
  EXPECT_TRUE(service_.file("/../gone.txt"));
}

TEST_F(OrphanCleanupTest, AFailedDeleteIsLoggedAndTheNextOrphanFollows) {
  // Only one request gets this reply: /gone.txt fails, /sub/x.txt is deleted as usual, and the
  // count covers successes alone.
  service_.script("POST", "/api/sync/delete", {.reply = testing::Reply{.status = 500, .body = "busy"}});
  log::Capture capture;

  auto deleted = cleanup_orphans(*make_syncer());
  ASSERT_TRUE(deleted);
  EXPECT_EQ(*deleted, 1u);
  EXPECT_TRUE(capture.contains(log::Level::Warn, kSyncerLog,
                               "Failed to delete /gone.txt: Request failed: 500 Internal Server Error - busy"));
  EXPECT_FALSE(service_.file("/sub/x.txt"));
}

}  // namespace
}  // namespace tavio
