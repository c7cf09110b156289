/*
 * Checks how files on disk become index rows, when a stored hash is trusted instead of reading the
 * file, and what happens to sync state and stale rows. Each test starts with a new folder and a
 * new database. Where times matter they are set by hand, since trust depends on how a file's
 * second compares with the second its row was indexed in. States that the indexer would not
 * produce itself are written through a second, raw connection to the same database file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "index_test_support.h"
#include "indexer/indexer.h"
#include "temp_dir.h"

namespace tavio {
namespace {

using log::Level;
using testing::exec;
using testing::raw_connection;
using testing::set_mtime;
using testing::TempDir;

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : indexer_(open()) {}

  Indexer open() {
    auto indexer = Indexer::open(db_dir_ / "index.db", root_.path());
    // ASSERT macros return without a value, so a function that returns one has to use EXPECT.
    EXPECT_TRUE(indexer) << indexer.error().chain();
    return std::move(*indexer);
  }

  // Indexes a file that must give a record. An error or a none fails the test, and the caller then
  // goes on with an empty record.
  FileRecord index(const std::filesystem::path& path) {
    auto record = indexer_.index_file(path);
    EXPECT_TRUE(record) << record.error().chain();
    EXPECT_TRUE(record && *record) << path;
    return record && *record ? **record : FileRecord{};
  }

  // The order of these members matters: open() uses both directories, so they are constructed
  // before the indexer and destroyed after it.
  TempDir root_;
  TempDir db_dir_;
  Indexer indexer_;
};

TEST_F(FilesTest, HashReadsWholeFile) {
  // With the tail this is 100,004 bytes, more than the 65,536 that one read can take, so the tail
  // is hashed only if the reads go on to the end.
  std::string big(100'000, 'x');
  big += "tail";
  auto path = root_.write("big.bin", big);
  EXPECT_EQ(Indexer::hash_file(path).value(), sha256_hex(big));
  // This name was never written, so the open fails and its system error comes back unchanged.
  EXPECT_EQ(Indexer::hash_file(root_ / "empty").error().message(), "No such file or directory (os error 2)");
}

TEST_F(FilesTest, NotARegularFileGivesNoneAndWritesNothing) {
  std::filesystem::create_directories(root_ / "folder");
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  TempDir outside;
  // Missing paths and folders outside the root give none too, because the file type is looked at
  // before the root. The pipe must not be opened: opening it for reading would wait for a writer.
  for (const auto& path : {root_ / "folder", root_ / "missing.md", root_ / "pipe", outside / "missing.md",
                           outside.path()}) {
    auto record = indexer_.index_file(path);
    ASSERT_TRUE(record) << record.error().chain();
    EXPECT_FALSE(*record) << path;
  }
  EXPECT_EQ(indexer_.count_files().value(), 0);
}

TEST_F(FilesTest, FileOutsideRootFails) {
  TempDir outside;
  // The file has to exist: a missing one outside the root would give none instead of this error.
  auto path = outside.write("a.md", "x");
  auto record = indexer_.index_file(path);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().message(),
            "Path \"" + path.string() + "\" is not under root \"" + root_.path().string() + "\"");
}

TEST_F(FilesTest, ModificationTimeBefore1970Fails) {
  auto path = root_.write("old.md", "x");
  set_mtime(path, -100);
  auto record = indexer_.index_file(path);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().message(), "time is before the Unix epoch");
  // The time is refused before anything is hashed or written, so no row is left behind.
  EXPECT_EQ(indexer_.count_files().value(), 0);
}

// Of case twins the first name, byte by byte, is the key's file: the other
// one writes nothing.
TEST_F(FilesTest, KeysAreLowerCaseAndCaseTwinsShareARow) {
  auto upper = root_.write("Docs/Guide.MD", "one");
  auto lower = root_.write("docs/guide.md", "two");
  // The seconds and contents differ so that a row overwritten by the twin would show in the
  // comparison with the first record below.
  set_mtime(upper, 1'700'000'000);
  set_mtime(lower, 1'700'000'001);
  // "D" is byte 0x44 and "d" is 0x64, so "Docs/Guide.MD" comes first and owns the key.
  FileRecord record = index(upper);
  EXPECT_EQ(record.relative_path, "docs/guide.md");
  EXPECT_EQ(record.sha256_hash, sha256_hex("one"));
  auto twin = indexer_.index_file(lower);
  ASSERT_TRUE(twin) << twin.error().chain();
  // Losing to a twin is not an error: the result is a none, as for a path that is no regular file.
  EXPECT_EQ(*twin, std::nullopt);
  EXPECT_EQ(indexer_.count_files().value(), 1);
  EXPECT_EQ(indexer_.file_record("docs/guide.md").value(), record);
  // Keys are looked up as given.
  EXPECT_EQ(indexer_.file_record("Docs/Guide.MD").value(), std::nullopt);
}

TEST_F(FilesTest, UnchangedMtimeKeepsTheStoredHash) {
  auto path = root_.write("a.md", "first");
  // A second long past is older than the one the row is indexed in, which is what lets the row be
  // trusted later.
  set_mtime(path, 1'700'000'000);
  FileRecord first = index(path);
  ASSERT_TRUE(indexer_.mark_synced("a.md"));

  // New content of the same size within the same second goes unnoticed.
  root_.write("a.md", "other");
  set_mtime(path, 1'700'000'000);
  // Capturing starts after the first pass, so the messages can only come from the second one.
  log::Capture capture;
  FileRecord second = index(path);
  EXPECT_EQ(second.sha256_hash, first.sha256_hash);
  EXPECT_TRUE(second.synced);
  EXPECT_TRUE(capture.contains(Level::Debug, kIndexerLog, "File a.md unchanged (mtime match)"));
  EXPECT_TRUE(capture.contains(Level::Debug, kIndexerLog, "Indexed: a.md (size: 5, needs_sync: false)"));
}

// A row is trusted unread only when its file's second is older than the
// second it was indexed in: within that second a same-size write can still
// follow. Rows of older clients say nothing of when they were indexed.
TEST_F(FilesTest, RacilyCleanRowIsHashedAgain) {
  struct Case {
    const char* name;
    bool from_older_client;  // else the file's second is ahead of the clock
  };
  const Case cases[] = {{"indexed within the file's second", false}, {"row of an older client", true}};
  // A minute ahead, the file's second is not older than the indexing second, so the row stays
  // untrusted as long as the test takes less than that minute.
  const int64_t ahead = static_cast<int64_t>(::time(nullptr)) + 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t second = c.from_older_client ? 1'700'000'000 : ahead;
    auto path = root_.write("a.md", "first");
    set_mtime(path, second);
    index(path);
    ASSERT_TRUE(indexer_.mark_synced("a.md"));
    auto conn = raw_connection(db_dir_ / "index.db");
    // With no indexing second the row is not trusted, although its file's second is long past.
    if (c.from_older_client) exec(conn, "UPDATE files SET indexed_at = NULL");

    // Both contents are five bytes and the second is set back, so neither time nor size gives the
    // change away.
    root_.write("a.md", "other");
    set_mtime(path, second);
    log::Capture capture;
    FileRecord record = index(path);
    EXPECT_EQ(record.sha256_hash, sha256_hex("other"));
    EXPECT_FALSE(record.synced);
    EXPECT_FALSE(capture.contains(Level::Debug, kIndexerLog, "File a.md unchanged (mtime match)"));

    // Indexed again in a later second than its file's, the row is trusted.
    if (c.from_older_client) {
      // The pass above stored an indexing second in place of the NULL. The other case is left out,
      // since its file is still ahead of the clock.
      log::Capture again;
      EXPECT_EQ(index(path).sha256_hash, sha256_hex("other"));
      EXPECT_TRUE(again.contains(Level::Debug, kIndexerLog, "File a.md unchanged (mtime match)"));
    }
    // Both cases use the same key, so the row goes before the next one starts.
    ASSERT_TRUE(indexer_.remove_file("a.md"));
  }
}

TEST_F(FilesTest, SameMtimeButNewSizeIsHashedAgain) {
  auto path = root_.write("a.md", "first");
  set_mtime(path, 1'700'000'000);
  index(path);
  ASSERT_TRUE(indexer_.mark_synced("a.md"));

  root_.write("a.md", "longer content");
  // The second is the same again, so only the size, 14 against 5, shows that the content is new.
  set_mtime(path, 1'700'000'000);
  FileRecord record = index(path);
  EXPECT_EQ(record.sha256_hash, sha256_hex("longer content"));
  EXPECT_EQ(record.size, 14);
  EXPECT_FALSE(record.synced);
  EXPECT_EQ(record.synced_at, std::nullopt);
}

TEST_F(FilesTest, SyncStateFollowsTheContent) {
  auto path = root_.write("page.md", "same");
  set_mtime(path, 1'700'000'000);
  index(path);
  ASSERT_TRUE(indexer_.mark_synced("page.md"));
  // Read back from the database, because mark_synced returns no record.
  FileRecord synced = indexer_.file_record("page.md").value().value();
  ASSERT_TRUE(synced.synced_at);

  // Touched, same content: the sync state stays.
  set_mtime(path, 1'700'000'100);
  // The new second forces a read, the hash comes out equal, and so the row is rewritten with the
  // new time but the old sync state.
  FileRecord touched = index(path);
  EXPECT_EQ(touched.mtime, 1'700'000'100);
  EXPECT_TRUE(touched.synced);
  EXPECT_EQ(touched.synced_at, synced.synced_at);

  // New content: unsynced, no sync time.
  root_.write("page.md", "changed");
  set_mtime(path, 1'700'000'200);
  log::Capture capture;
  FileRecord changed = index(path);
  EXPECT_FALSE(changed.synced);
  EXPECT_EQ(changed.synced_at, std::nullopt);
  // The returned record and the stored row must agree, as callers use the one without reading the
  // other.
  EXPECT_EQ(indexer_.file_record("page.md").value(), changed);
  EXPECT_TRUE(capture.contains(Level::Debug, kIndexerLog, "Indexed: page.md (size: 7, needs_sync: true)"));
}

TEST_F(FilesTest, UnreadableStoredRowCountsAsAbsent) {
  auto path = root_.write("a.md", "content");
  set_mtime(path, 1'700'000'000);
  auto conn = raw_connection(db_dir_ / "index.db");
  // A text mtime does not convert; the stored hash must not be trusted.
  exec(conn, "INSERT INTO files (relative_path, mtime, sha256_hash, size, synced, synced_at) VALUES ('a.md', 'junk', 'stale-hash', 7, 1, 5)");
  // The failed conversion does not reach the caller. The row is replaced, and its synced flag and
  // time go with it, since there is no usable hash to compare.
  FileRecord record = index(path);
  EXPECT_EQ(record.sha256_hash, sha256_hex("content"));
  EXPECT_FALSE(record.synced);
  EXPECT_EQ(record.synced_at, std::nullopt);
}

TEST_F(FilesTest, DatabaseErrorsAreNotTakenForAMissingRow) {
  auto path = root_.write("a.md", "content");
  index(path);
  ASSERT_TRUE(indexer_.mark_synced("a.md"));
  auto conn = raw_connection(db_dir_ / "index.db");
  // The lookup names the old column, so it fails in SQLite itself, which is not the same as
  // finding no row.
  exec(conn, "ALTER TABLE files RENAME COLUMN size TO bytes");
  set_mtime(path, 1'700'000'000);
  auto record = indexer_.index_file(path);
  ASSERT_FALSE(record);
  // The wording is that of a failed SELECT, so the error comes from the lookup and not from a
  // later write.
  EXPECT_EQ(record.error().message(), "no such column: size");
}

TEST_F(FilesTest, QueriesAndUpdates) {
  auto conn = raw_connection(db_dir_ / "index.db");
  exec(conn,
       "INSERT INTO files (relative_path, mtime, sha256_hash, size, synced, synced_at) VALUES ('new.md', 1, 'h1', 1, 0, NULL), ('old.md', 1, 'h2', 2, 1, 100),"
       " ('recent.md', 1, 'h3', 3, 1, 200), ('legacy.md', 1, 'h4', 4, 1, NULL)");
  EXPECT_EQ(indexer_.count_files().value(), 4);
  EXPECT_EQ(indexer_.indexed_keys().value(), (std::vector<IndexedKey>{{"new.md", false}, {"old.md", true},
                                                                       {"recent.md", true}, {"legacy.md", true}}));

  auto unsynced = indexer_.unsynced_files().value();
  ASSERT_EQ(unsynced.size(), 1u);
  EXPECT_EQ(unsynced[0], (FileRecord{"new.md", 1, "h1", 1, false, std::nullopt}));

  std::vector<std::string> recent;
  auto recently_synced = indexer_.recently_synced_files();
  for (const auto& r : recently_synced.value()) recent.push_back(r.relative_path);
  // SQLite sorts NULL below every number, so descending order gives 200, 100 and then the row with
  // no sync time.
  EXPECT_EQ(recent, (std::vector<std::string>{"recent.md", "old.md", "legacy.md"}));

  log::Capture capture;
  ASSERT_TRUE(indexer_.mark_synced("new.md"));
  // A key with no row is no error: the update changes nothing, adds no row and is logged all the
  // same.
  ASSERT_TRUE(indexer_.mark_synced("nothing.md"));
  ASSERT_TRUE(indexer_.remove_file("old.md"));
  ASSERT_TRUE(indexer_.remove_file("nothing.md"));
  EXPECT_EQ(capture.messages(Level::Info, kIndexerLog),
            (std::vector<std::string>{"Marked synced: new.md", "Marked synced: nothing.md",
                                      "Removed from index: old.md", "Removed from index: nothing.md"}));
  // Four rows less old.md; the two calls for nothing.md left the count alone.
  EXPECT_EQ(indexer_.count_files().value(), 3);
  EXPECT_TRUE(indexer_.unsynced_files().value().empty());
  EXPECT_EQ(indexer_.all_files().value().size(), 3u);

  // Text does not convert to the integer flag. Unlike the lookup in index_file, these queries pass
  // that failure up, and one such row fails the whole list.
  exec(conn, "UPDATE files SET synced = 'yes' WHERE relative_path = 'recent.md'");
  EXPECT_FALSE(indexer_.all_files());
  EXPECT_FALSE(indexer_.indexed_keys());
  EXPECT_FALSE(indexer_.file_record("recent.md"));
}

TEST_F(FilesTest, CleanupStaleRemovesOnlyRowsWithNothingOnDisk) {
  auto kept = root_.write("Docs/ReadMe.md", "a");
  auto gone = root_.write("gone.md", "b");
  // Only creates the folder: the file in it is not indexed, and the row for the folder's own name
  // is added below.
  root_.write("becomes-folder/x.md", "c");
  index(kept);
  index(gone);
  auto conn = raw_connection(db_dir_ / "index.db");
  // The first key resolves to a folder, which is enough to keep its row. The other two are no
  // valid upload keys, so they go whatever is on disk.
  exec(conn,
       "INSERT INTO files (relative_path, mtime, sha256_hash, size, synced, synced_at) VALUES ('becomes-folder', 1, 'h', 1, 1, 5), ('../escape.md', 1, 'h', 1, 1, 5),"
       " ('/etc/hostname', 1, 'h', 1, 1, 5)");
  std::filesystem::remove(gone);

  log::Capture capture;
  // The three are gone.md, ../escape.md and /etc/hostname.
  EXPECT_EQ(indexer_.cleanup_stale().value(), 3);
  std::vector<std::string> keys;
  auto remaining = indexer_.all_files();
  for (const auto& r : remaining.value()) keys.push_back(r.relative_path);
  // The query promises no order, so the keys are sorted before they are compared.
  std::ranges::sort(keys);
  // The lower-case key still finds Docs/ReadMe.md on disk, so that row stays.
  EXPECT_EQ(keys, (std::vector<std::string>{"becomes-folder", "docs/readme.md"}));
  EXPECT_TRUE(capture.contains(Level::Debug, kIndexerLog, "Removing stale entry: gone.md"));
}

}  // namespace
}  // namespace tavio
