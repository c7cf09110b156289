// Each pass over a folder of many files reads it once: a sync's orphan
// cleanup and uploads, and the handling of one watch batch, whose files
// share the folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folder_reads.h"
#include "sync_test_fixture.h"

namespace tavio {
namespace {

constexpr int kFiles = 10;  // more than one batch group of uploads

// Mixed case on disk, lower case as a key: post(3) is "Posts/Post-3.md" here but
// "/posts/post-3.md" on the service.
std::string post(int i) { return "Posts/Post-" + std::to_string(i) + ".md"; }

TEST_F(SyncTest, TheUploadsOfASyncReadTheirFolderOnce) {
  for (int i = 0; i < kFiles; ++i) folder_.write(post(i), "# Post " + std::to_string(i) + "\n");
  auto syncer = make_syncer();
  ASSERT_TRUE(syncer->seed_source_cache());

  // Counting starts after the seeding scan, so the single read expected below belongs to sync_all
  // alone.
  testing::FolderReads reads(root() / "Posts");
  auto synced = syncer->sync_all();
  ASSERT_TRUE(synced) << synced.error().chain();
  EXPECT_EQ(*synced, static_cast<std::size_t>(kFiles));
  EXPECT_EQ(service_.file("/posts/post-3.md").value().content, "# Post 3\n");
  EXPECT_EQ(reads.take(), 1);
}

TEST_F(SyncTest, TheHandlersOfOneWatchBatchReadTheFolderOnce) {
  // Leaves a row in the index whose file is gone from disk, for handle_folder_deleted to remove.
  index_files({{"Posts/Gone.md", "gone"}});
  std::filesystem::remove(root() / "Posts/Gone.md");
  for (int i = 0; i < kFiles; ++i) folder_.write(post(i), "# Post " + std::to_string(i) + "\n");
  service_.put_file("/posts/orphan.md", "no longer on disk");
  auto syncer = make_syncer();

  testing::FolderReads reads(root() / "Posts");
  // Every handler and the final sync must get this same resolver; sync_all() without an argument
  // would build its own and share nothing read here.
  KeyResolver batch(root());
  for (int i = 0; i < kFiles; ++i) {
    auto indexed = syncer->index_changed_file(root() / post(i), batch);
    ASSERT_TRUE(indexed) << indexed.error().chain();
    EXPECT_TRUE(indexed->is_new);
    ASSERT_TRUE(syncer->cache_source_file(post(i), batch));
  }
  ASSERT_TRUE(syncer->handle_folder_deleted({"Posts/Gone.md"}, batch));
  auto synced = syncer->sync_all(batch);
  ASSERT_TRUE(synced) << synced.error().chain();
  EXPECT_EQ(*synced, static_cast<std::size_t>(kFiles));
  // One read covers ten index calls, ten cache calls, the deletion and the sync with its orphan
  // cleanup.
  EXPECT_EQ(reads.take(), 1);

  auto cached = open_index().source_cache_entry("posts/post-3.md");
  ASSERT_TRUE(cached && *cached);
  EXPECT_EQ((*cached)->content, "# Post 3\n");
  // The dereference unwraps the result, so this checks that the lookup succeeded and found no row.
  EXPECT_FALSE(*open_index().file_record("posts/gone.md"));
  EXPECT_FALSE(service_.file("/posts/orphan.md"));
  EXPECT_EQ(service_.file("/posts/post-3.md").value().content, "# Post 3\n");
}

}  // namespace
}  // namespace tavio
