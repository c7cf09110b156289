/*
 * Tests the two documents of which the index holds at most one each: the chunk manifest and the
 * project structure. The fixture opens a fresh index for each test, and tests that need a damaged
 * or altered table change the same file through a raw connection. For the structure they follow
 * three values kept next to the JSON, the local version, the synced flag and the last server
 * version, as local saves, pulls and pushes change them.
 */
#include <gtest/gtest.h>

#include <future>

#include "base/log.h"
#include "base/log_targets.h"
#include "index_test_support.h"
#include "indexer/indexer.h"
#include "temp_dir.h"

namespace tavio {
namespace {

using log::Level;
using testing::exec;
using testing::raw_connection;
using testing::TempDir;

class StoredDocumentsTest : public ::testing::Test {
 protected:
  StoredDocumentsTest() : indexer_(std::move(Indexer::open(dir_ / "index.db", dir_.path()).value())) {}

  // A missing or unreadable row is recorded as a failure and a default value is returned, so a
  // test can go on to read fields of the result.
  StoredProjectStructure stored() {
    auto row = indexer_.project_structure();
    EXPECT_TRUE(row) << row.error().chain();
    EXPECT_TRUE(row && *row);
    return row && *row ? **row : StoredProjectStructure{};
  }

  // Members are destroyed in reverse order, so this folder object outlives the open database.
  TempDir dir_;
  Indexer indexer_;
};

TEST_F(StoredDocumentsTest, NewDatabaseHoldsNeither) {
  EXPECT_EQ(indexer_.project_structure().value(), std::nullopt);
  EXPECT_EQ(indexer_.chunk_manifest().value(), std::nullopt);
}

TEST_F(StoredDocumentsTest, ChunkManifestRoundTrip) {
  ChunkManifest manifest{3, "build-9", "2024-01-01T00:00:00Z", {}};
  manifest.chunks["intro"] = ChunkInfo{"docs/a.md", 0, 10, "# Intro"};
  ASSERT_TRUE(indexer_.save_chunk_manifest(manifest));
  // The second save replaces the first, so the document read back has both chunks.
  manifest.chunks["more"] = ChunkInfo{"docs/a.md", 10, 20, "text"};
  ASSERT_TRUE(indexer_.save_chunk_manifest(manifest));
  EXPECT_EQ(indexer_.chunk_manifest().value(), manifest);
}

TEST_F(StoredDocumentsTest, BrokenJsonFailsWithItsOwnText) {
  auto conn = raw_connection(dir_ / "index.db");
  // One text is cut off and the other is well-formed JSON that lacks a field, so a syntax error
  // and a missing field are both covered.
  exec(conn,
       "INSERT INTO chunk_manifest VALUES (1, '{\"version\":1', 5);"
       "INSERT INTO project_structure VALUES (1, '{\"version\":1}', 1, 5, 0, NULL)");
  auto manifest = indexer_.chunk_manifest();
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error().message(), "Failed to parse chunk manifest JSON");
  ASSERT_NE(manifest.error().cause(), nullptr);
  auto structure = indexer_.project_structure();
  ASSERT_FALSE(structure);
  EXPECT_EQ(structure.error().message(), "Failed to parse project structure JSON");
  EXPECT_NE(structure.error().chain().find("missing field `folders`"), std::string::npos) << structure.error().chain();
}

TEST_F(StoredDocumentsTest, VersionTransitions) {
  ProjectStructure document;
  document.globalInstructions = "Be brief";

  // Two local saves on an empty table.
  EXPECT_EQ(indexer_.save_local_structure(document).value(), 1);
  EXPECT_EQ(indexer_.save_local_structure(document).value(), 2);
  StoredProjectStructure row = stored();
  EXPECT_EQ(row.structure, document);
  EXPECT_EQ(row.version, 2);
  EXPECT_FALSE(row.synced);
  EXPECT_EQ(row.server_version, std::nullopt);

  // Pull: both versions the server's; the document's own version untouched.
  log::Capture capture;
  ASSERT_TRUE(indexer_.save_server_structure(document, 7));
  row = stored();
  EXPECT_EQ(row.version, 7);
  EXPECT_TRUE(row.synced);
  EXPECT_EQ(row.server_version, 7);
  EXPECT_EQ(row.structure.version, 1u);

  // Local save: one above, server version kept.
  document.ignorePatterns.push_back("*.tmp");
  EXPECT_EQ(indexer_.save_local_structure(document).value(), 8);
  row = stored();
  EXPECT_FALSE(row.synced);
  EXPECT_EQ(row.server_version, 7);
  EXPECT_EQ(row.structure, document);

  // Push: synced at the server's answer, local version kept.
  ASSERT_TRUE(indexer_.mark_structure_synced(9));
  row = stored();
  EXPECT_EQ(row.version, 8);
  EXPECT_TRUE(row.synced);
  EXPECT_EQ(row.server_version, 9);

  // The capture began after the first two saves, so the version 8 line comes from the save that
  // followed the pull.
  EXPECT_TRUE(capture.contains(Level::Info, kIndexerLog, "Updated project structure from server (version 7)"));
  EXPECT_TRUE(capture.contains(Level::Debug, kIndexerLog, "Updated project structure (version 8)"));
  EXPECT_TRUE(capture.contains(Level::Info, kIndexerLog, "Marked project structure as synced (server version 9)"));
}

TEST_F(StoredDocumentsTest, MarkSyncedWithoutARowCreatesNone) {
  ASSERT_TRUE(indexer_.mark_structure_synced(4));
  EXPECT_EQ(indexer_.project_structure().value(), std::nullopt);
}

TEST_F(StoredDocumentsTest, UnreadableVersionRestartsTheCount) {
  auto conn = raw_connection(dir_ / "index.db");
  // The text `five` cannot be read as a number, so the count starts over at 1, while
  // server_version 3 in the same row is kept.
  exec(conn, "INSERT INTO project_structure VALUES (1, '{}', 'five', 5, 1, 3)");
  EXPECT_EQ(indexer_.save_local_structure(ProjectStructure{}).value(), 1);
  EXPECT_EQ(stored().server_version, 3);
}

// The renamed column makes the read of the version fail. That failure must reach the caller: taken
// for a missing version, it would send the count from 41 back to 1.
TEST_F(StoredDocumentsTest, DatabaseErrorDoesNotRestartTheCount) {
  ASSERT_TRUE(indexer_.save_server_structure(ProjectStructure{}, 41));
  auto conn = raw_connection(dir_ / "index.db");
  exec(conn, "ALTER TABLE project_structure RENAME COLUMN version TO revision");
  auto saved = indexer_.save_local_structure(ProjectStructure{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "no such column: version");
}

TEST_F(StoredDocumentsTest, ConcurrentSavesWaitForEachOther) {
  // Each save reads, then writes: with the read still open the write would
  // fail at once instead of waiting for the other connections' locks.
  std::vector<std::future<Result<void>>> savers;
  for (int i = 0; i < 8; ++i) {
    // A connection per thread, so that the savers meet at the database's lock and not inside one
    // shared connection.
    savers.push_back(std::async(std::launch::async, [&]() -> Result<void> {
      auto indexer = TRY(Indexer::open(dir_ / "index.db", dir_.path()));
      for (int n = 0; n < 3; ++n) {
        TRY(indexer.save_local_structure(ProjectStructure{}));
      }
      return {};
    }));
  }
  for (auto& saver : savers) {
    auto saved = saver.get();
    EXPECT_TRUE(saved) << saved.error().chain();
  }
  EXPECT_GE(stored().version, 3);
}

}  // namespace
}  // namespace tavio
