/*
 * Drives a Syncer over a temporary folder, a real index and a scripted service, and checks how
 * single file changes, removals and source caching alter the index and the requests sent. Paths go
 * in with the letter case they have on disk, while rows and requests are looked up by their
 * lowercase keys. The removal tests change the disk first and report the path afterwards, because
 * a removal is honoured only once its key names nothing on disk. They also leave an indexed file
 * in place, which the deletion guard needs as proof that the folder is still the real one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "indexer/key_path.h"
#include "sync_test_fixture.h"

namespace tavio {
namespace {

TEST_F(SyncTest, IndexChangedFileTellsNewFromKnown) {
  auto syncer = make_syncer();
  const auto path = folder_.write("Posts/Hello.MD", "one");
  KeyResolver pass(root());

  auto first = syncer->index_changed_file(path, pass);
  ASSERT_TRUE(first) << first.error().chain();
  EXPECT_TRUE(first->needs_sync);
  EXPECT_TRUE(first->is_new);

  // The row, not the file, carries the synced state: once it is marked, indexing the same content
  // again reports nothing to send.
  ASSERT_TRUE(open_index().mark_synced("posts/hello.md"));
  auto unchanged = syncer->index_changed_file(path, pass);
  ASSERT_TRUE(unchanged);
  EXPECT_FALSE(unchanged->needs_sync);
  EXPECT_FALSE(unchanged->is_new);

  // The row already exists, so the edit brings back needs_sync but not is_new.
  folder_.write("Posts/Hello.MD", "two, longer");
  auto edited = syncer->index_changed_file(path, pass);
  ASSERT_TRUE(edited);
  EXPECT_TRUE(edited->needs_sync);
  EXPECT_FALSE(edited->is_new);

  // A folder yields no index record, which is a success with both flags false and not an error.
  auto folder = syncer->index_changed_file(root() / "Posts", pass);
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->needs_sync);
  EXPECT_FALSE(folder->is_new);

  // The first path component that differs from the root ends the call with an error, before the
  // index is opened.
  auto outside = syncer->index_changed_file(root().parent_path() / "elsewhere.md", pass);
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.error().message().starts_with("Path ")) << outside.error().message();
}

TEST_F(SyncTest, FolderDeletionTakesTheFilesBelowItByPrefix) {
  // The removal matches on the prefix "docs/", which "docsx/d.md" does not start with. That file
  // is also the guard's witness; without it both deletions would be held instead of sent.
  index_files({{"docs/a.md", "a"}, {"docs/b/c.md", "c"}, {"docsx/d.md", "d"}});
  std::filesystem::remove_all(folder_ / "docs");
  log::Capture capture;
  KeyResolver pass(root());

  ASSERT_TRUE(make_syncer()->handle_folder_deleted({"docs"}, pass));

  auto deleted = deleted_paths();
  // Requests go out in the order of the index rows, which this test does not depend on.
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{R"({"path":"/docs/a.md"})", R"({"path":"/docs/b/c.md"})"}));
  EXPECT_TRUE(capture.contains(log::Level::Info, kSyncerLog, "Folder deleted: docs - removing 2 files"));
  auto index = open_index();
  EXPECT_FALSE(*index.file_record("docs/a.md"));
  EXPECT_FALSE(*index.file_record("docs/b/c.md"));
  EXPECT_TRUE(*index.file_record("docsx/d.md"));
}

TEST_F(SyncTest, SingleFileDeletionRemovesTheRowEvenWhenTheServerRefuses) {
  // With keep.md on disk the guard lets the single loss through, as one file is well under the
  // limit of ten.
  index_files({{"Notes/Today.MD", "t"}, {"keep.md", "k"}});
  std::filesystem::remove(folder_ / "Notes/Today.MD");
  service_.script("POST", "/api/sync/delete", {.reply = testing::Reply{.status = 500, .body = "later"}});
  log::Capture capture;
  KeyResolver pass(root());

  ASSERT_TRUE(make_syncer()->handle_folder_deleted({"Notes/Today.MD"}, pass));

  EXPECT_EQ(deleted_paths(), (std::vector<std::string>{R"({"path":"/notes/today.md"})"}));
  EXPECT_TRUE(capture.contains(log::Level::Warn, kSyncerLog,
                               "Failed to delete from server: Request failed: 500 Internal Server Error - later"));
  // Rows are removed after all requests were tried, whatever their outcome, so the refusal is
  // logged and the row still goes.
  EXPECT_FALSE(*open_index().file_record("notes/today.md"));
}

// Renaming Docs to docs, or Index.MD to index.md, removes a path whose key
// still names a file on disk. The watch may handle the removal after the new
// name, so it must not take the remote copies and rows of files that are there.
TEST_F(SyncTest, RemovalKeepsFilesWhoseKeyStillNamesALocalFile) {
  index_files({{"Docs/a.md", "a"}, {"Docs/b/c.md", "c"}, {"Docs/gone.md", "g"}, {"Index.MD", "i"}});
  std::filesystem::rename(folder_ / "Docs", folder_ / "docs");
  std::filesystem::remove(folder_ / "docs/gone.md");
  std::filesystem::rename(folder_ / "Index.MD", folder_ / "index.md");
  auto syncer = make_syncer();
  KeyResolver pass(root());

  // All three rows below "docs/" match, but a.md and b/c.md still resolve on disk, so only gone.md
  // is taken.
  ASSERT_TRUE(syncer->handle_folder_deleted({"Docs"}, pass));
  // The key index.md still names a file, so no removal is left and the call returns before it
  // consults the guard.
  ASSERT_TRUE(syncer->handle_folder_deleted({"Index.MD"}, pass));

  EXPECT_EQ(deleted_paths(), (std::vector<std::string>{R"({"path":"/docs/gone.md"})"}));
  auto index = open_index();
  EXPECT_TRUE(*index.file_record("docs/a.md"));
  EXPECT_TRUE(*index.file_record("docs/b/c.md"));
  EXPECT_TRUE(*index.file_record("index.md"));
  EXPECT_FALSE(*index.file_record("docs/gone.md"));
}

TEST_F(SyncTest, SourceCacheKeepsTextSourcesUnderTheirKeys) {
  auto syncer = make_syncer();
  folder_.write("Posts/Hello.MD", "# Hello\n");
  folder_.write("img/logo.png", "png");
  KeyResolver pass(root());

  ASSERT_TRUE(syncer->cache_source_file("Posts/Hello.MD", pass));
  // A file that is not a text source, like one that is missing, is a success that stores no entry;
  // only the path leading out of the root fails.
  ASSERT_TRUE(syncer->cache_source_file("img/logo.png", pass));
  ASSERT_TRUE(syncer->cache_source_file("gone.md", pass));
  EXPECT_FALSE(syncer->cache_source_file("../outside.md", pass));

  auto index = open_index();
  auto entry = index.source_cache_entry("posts/hello.md");
  ASSERT_TRUE(entry && *entry);
  EXPECT_EQ((*entry)->content, "# Hello\n");
  EXPECT_EQ((*entry)->sha256_hash, sha256_hex("# Hello\n"));
  EXPECT_FALSE(*index.source_cache_entry("img/logo.png"));
  EXPECT_FALSE(*index.source_cache_entry("gone.md"));

  ASSERT_TRUE(syncer->uncache_source_file("Posts/Hello.MD"));
  EXPECT_FALSE(*index.source_cache_entry("posts/hello.md"));
  // Dropping an entry that was never cached succeeds too.
  EXPECT_TRUE(syncer->uncache_source_file("never/cached.md"));
}

TEST_F(SyncTest, SeedingCachesEveryReadableTextSource) {
  folder_.write("Notes.MD", "notes");
  folder_.write("readme.Txt", "readme");
  folder_.write("page.markdown", "no");
  // The bytes 0xFF and 0xFE never occur in valid UTF-8, so this file has a text extension but no
  // readable text.
  folder_.write("bad.md", std::string("\xff\xfe", 2));
  log::Capture capture;

  auto scanned = make_syncer()->seed_source_cache();
  ASSERT_TRUE(scanned) << scanned.error().chain();
  // The scan counts all four files, including the two that get no cache entry.
  EXPECT_EQ(scanned->size(), 4u);

  auto index = open_index();
  EXPECT_EQ((*index.source_cache_entry("notes.md"))->content, "notes");
  EXPECT_EQ((*index.source_cache_entry("readme.txt"))->content, "readme");
  EXPECT_FALSE(*index.source_cache_entry("page.markdown"));
  EXPECT_FALSE(*index.source_cache_entry("bad.md"));
  auto warnings = capture.messages(log::Level::Warn, kSyncerLog);
  // Only bad.md warns; page.markdown is passed over silently because its extension is not cached.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Failed to read bad.md for cache seed: ")) << warnings[0];
}

}  // namespace
}  // namespace tavio
