/*
 * Checks what opening an index does to its database file, whether that file is new, from an older
 * layout or no database at all. The tests for older layouts build one by hand through a raw
 * connection, close it, run Indexer::open on the same path and look at the tables through a second
 * raw connection, so they compare what really lies in the file. The last two tests are about opens
 * and writes that overlap in time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>

#include "db/sqlite.h"
#include "index_test_support.h"
#include "indexer/indexer.h"
#include "temp_dir.h"

namespace tavio {
namespace {

using testing::exec;
using testing::raw_connection;
using testing::TempDir;

// Names each object by type and name, for example `index idx_synced`, so indexes sort ahead of
// tables in the result. The filter drops SQLite's own objects, such as the sqlite_autoindex
// entries it makes for a TEXT PRIMARY KEY. A failed query is recorded as a test failure and yields
// an empty list.
std::vector<std::string> schema_objects(db::Connection& conn) {
  auto names = conn.query_all("SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY 1",
                              [](const db::Statement& s) { return s.text(0); });
  EXPECT_TRUE(names) << names.error().chain();
  return names.value_or(std::vector<std::string>{});
}

// The part of a `files` row that shows which of several rivals survived: the hash still tells them
// apart once their keys have been folded into one.
struct FileRow {
  std::string key;
  std::string hash;
  std::optional<int64_t> synced_at;
  bool operator==(const FileRow&) const = default;
};

std::vector<FileRow> file_rows(db::Connection& conn) {
  auto rows = conn.query_all("SELECT relative_path, sha256_hash, synced_at FROM files ORDER BY relative_path",
                             [](const db::Statement& s) -> Result<FileRow> {
                               return FileRow{s.text(0).value(), s.text(1).value(), s.optional_integer(2).value()};
                             });
  EXPECT_TRUE(rows) << rows.error().chain();
  return rows.value_or(std::vector<FileRow>{});
}

TEST(IndexSchema, NewDatabaseHasEveryTableAndIndex) {
  TempDir dir;
  auto indexer = Indexer::open(dir / "index.db", dir.path());
  ASSERT_TRUE(indexer) << indexer.error().chain();
  EXPECT_EQ(indexer->root(), dir.path());

  auto conn = raw_connection(dir / "index.db");
  const std::vector<std::string> expected = {
      "index idx_html_pages_dirty", "index idx_source_cache_hash", "index idx_synced",
      "table bound_folders",        "table chunk_manifest",        "table files",
      "table held_deletions",       "table html_pages",            "table project_structure",
      "table source_cache"};
  // The whole list is compared, so a table or index added to the schema has to be added here as
  // well, at its sorted place.
  EXPECT_EQ(schema_objects(conn), expected);
  auto columns = conn.query_all("SELECT name FROM pragma_table_info('files')",
                                [](const db::Statement& s) { return s.text(0); });
  ASSERT_TRUE(columns);
  EXPECT_EQ(*columns,
            (std::vector<std::string>{"relative_path", "mtime", "sha256_hash", "size", "synced", "synced_at",
                                      "indexed_at"}));
}

TEST(IndexSchema, ReopeningChangesNothing) {
  TempDir dir;
  ASSERT_TRUE(Indexer::open(dir / "index.db", dir.path()));
  {
    // The block closes this connection before the next open, which then finds the row committed
    // and the file free.
    auto conn = raw_connection(dir / "index.db");
    exec(conn, "INSERT INTO files (relative_path, mtime, sha256_hash, size, synced, synced_at) VALUES ('a.md', 5, 'h', 1, 1, 9)");
  }
  ASSERT_TRUE(Indexer::open(dir / "index.db", dir.path()));
  auto conn = raw_connection(dir / "index.db");
  EXPECT_EQ(file_rows(conn), (std::vector<FileRow>{{"a.md", "h", 9}}));
}

TEST(IndexSchema, OldTableWithoutSyncedAtGainsTheColumn) {
  TempDir dir;
  {
    auto conn = raw_connection(dir / "index.db");
    exec(conn,
         "CREATE TABLE files (relative_path TEXT PRIMARY KEY, mtime INTEGER NOT NULL, sha256_hash TEXT NOT NULL,"
         " size INTEGER NOT NULL, synced INTEGER DEFAULT 0);"
         "INSERT INTO files VALUES ('a.md', 5, 'ha', 1, 1), ('b.md', 6, 'hb', 2, 0);");
  }
  ASSERT_TRUE(Indexer::open(dir / "index.db", dir.path()));
  auto conn = raw_connection(dir / "index.db");
  // a.md was marked synced, yet its new synced_at is NULL: the time of that sync is unknown and is
  // not made up from mtime or the clock.
  EXPECT_EQ(file_rows(conn), (std::vector<FileRow>{{"a.md", "ha", std::nullopt}, {"b.md", "hb", std::nullopt}}));
  // This also proves that indexed_at was added, since the query would fail without the column.
  // Neither old row has a value there, hence 2.
  auto indexed = conn.query_all("SELECT COUNT(*) FROM files WHERE indexed_at IS NULL",
                                [](const db::Statement& s) { return s.integer(0); });
  ASSERT_TRUE(indexed) << indexed.error().chain();
  EXPECT_EQ(*indexed, std::vector<int64_t>{2});
}

// A database as the client left it before the cached hashes got an index
// of their own: the rows stay as they were and read back the same.
TEST(IndexSchema, SourceCacheWithoutTheHashIndexKeepsItsRows) {
  TempDir dir;
  const std::string text(5000, 'x');  // longer than a page, as many sources are
  {
    auto conn = raw_connection(dir / "index.db");
    exec(conn,
         "CREATE TABLE source_cache (path TEXT PRIMARY KEY, content TEXT NOT NULL, sha256_hash TEXT NOT NULL,"
         " updated_at INTEGER NOT NULL);"
         "INSERT INTO source_cache VALUES ('a.md', 'short', 'ha', 7), ('b/c.md', '" + text + "', 'hc', 8);");
  }
  auto indexer = Indexer::open(dir / "index.db", dir.path());
  ASSERT_TRUE(indexer) << indexer.error().chain();

  auto conn = raw_connection(dir / "index.db");
  const std::vector<std::string> objects = schema_objects(conn);
  EXPECT_NE(std::ranges::find(objects, "index idx_source_cache_hash"), objects.end());
  // The length stands in for the text: 5000 shows that the long row was not cut, and 7 and 8 show
  // that updated_at was not renewed.
  auto rows = conn.query_all("SELECT path || ' ' || length(content) || ' ' || sha256_hash || ' ' || updated_at"
                             " FROM source_cache ORDER BY path",
                             [](const db::Statement& s) { return s.text(0); });
  ASSERT_TRUE(rows) << rows.error().chain();
  EXPECT_EQ(*rows, (std::vector<std::string>{"a.md 5 ha 7", "b/c.md 5000 hc 8"}));
  auto hashes = indexer->source_cache_hashes();
  ASSERT_TRUE(hashes) << hashes.error().chain();
  EXPECT_EQ(*hashes, (std::unordered_map<std::string, std::string>{{"a.md", "ha"}, {"b/c.md", "hc"}}));
  auto entry = indexer->source_cache_entry("b/c.md");
  ASSERT_TRUE(entry && *entry);
  EXPECT_EQ((*entry)->content, text);
}

struct TwinCase {
  const char* name;
  std::string rows;  // VALUES list for (relative_path, mtime, sha256_hash, size, synced, synced_at)
  std::vector<FileRow> expected;
};

// Keys that are equal once lower-cased become one row, chosen by synced_at first, with NULL below
// a number, and then by mtime. In the first case the capitalised row has the later mtime, 9
// against 1, and still loses because the other has synced_at 50. In the third both synced_at are
// NULL, so mtime 7 beats 3 and the hash `late` survives under `a.md`, though its row was stored as
// `A.md`.
TEST(IndexSchema, CaseTwinsKeepOneLowerCasedRow) {
  const TwinCase cases[] = {
      {"synced_at beats NULL", "('Docs/A.md', 9, 'upper', 1, 0, NULL), ('docs/a.md', 1, 'lower', 1, 1, 50)",
       {{"docs/a.md", "lower", 50}}},
      {"later synced_at wins", "('A.md', 1, 'old', 1, 1, 10), ('a.MD', 1, 'new', 1, 1, 20)",
       {{"a.md", "new", 20}}},
      {"equal synced_at: later mtime wins", "('A.md', 7, 'late', 1, 0, NULL), ('a.md', 3, 'early', 1, 0, NULL)",
       {{"a.md", "late", std::nullopt}}},
      {"single capitalised key is lower-cased", "('Blog/Post.md', 1, 'h', 1, 1, 5), ('other.md', 1, 'o', 1, 0, NULL)",
       {{"blog/post.md", "h", 5}, {"other.md", "o", std::nullopt}}},
      // LOWER only folds A to Z: the older key keeps its non-ASCII capital.
      {"non-ASCII capitals stay", "('\xC3\x84rger.md', 1, 'h', 1, 0, NULL)", {{"\xC3\x84rger.md", "h", std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      auto conn = raw_connection(dir / "index.db");
      exec(conn,
           "CREATE TABLE files (relative_path TEXT PRIMARY KEY, mtime INTEGER NOT NULL, sha256_hash TEXT NOT NULL,"
           " size INTEGER NOT NULL, synced INTEGER DEFAULT 0, synced_at INTEGER);"
           "INSERT INTO files VALUES " + c.rows);
    }
    ASSERT_TRUE(Indexer::open(dir / "index.db", dir.path()));
    auto conn = raw_connection(dir / "index.db");
    EXPECT_EQ(file_rows(conn), c.expected);
  }
}

// Three spellings fold to `a.md` with the same mtime and synced_at, so neither value ranks one
// above the others. The test demands that one row is left and leaves open which hash it carries.
TEST(IndexSchema, TwinsEqualInEverythingLeaveExactlyOne) {
  TempDir dir;
  {
    auto conn = raw_connection(dir / "index.db");
    exec(conn,
         "CREATE TABLE files (relative_path TEXT PRIMARY KEY, mtime INTEGER NOT NULL, sha256_hash TEXT NOT NULL,"
         " size INTEGER NOT NULL, synced INTEGER DEFAULT 0, synced_at INTEGER);"
         "INSERT INTO files VALUES ('A.md', 1, 'x', 1, 1, 5), ('a.md', 1, 'y', 1, 1, 5), ('a.Md', 1, 'z', 1, 1, 5)");
  }
  ASSERT_TRUE(Indexer::open(dir / "index.db", dir.path()));
  auto conn = raw_connection(dir / "index.db");
  auto rows = file_rows(conn);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].key, "a.md");
}

// Three ways for an open to fail: a file that is no database, a folder that does not exist and a
// name that is not valid UTF-8. The last two must leave nothing behind on disk.
TEST(IndexSchema, OpenFailures) {
  TempDir dir;
  {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the open below.
    std::ofstream(dir / "not-a-db") << std::string(4096, 'x');
  }
  auto not_db = Indexer::open(dir / "not-a-db", dir.path());
  ASSERT_FALSE(not_db);
  // Opening succeeds; the first schema statement reports SQLite's own text.
  EXPECT_EQ(not_db.error().chain(), "file is not a database");

  auto missing_folder = Indexer::open(dir / "missing" / "index.db", dir.path());
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error().message(),
            "Failed to open database at " + (dir / "missing" / "index.db").string());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

  auto invalid = Indexer::open(dir / "bad\xff.db", dir.path());
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().message().starts_with("Failed to open database at ")) << invalid.error().chain();
  EXPECT_FALSE(std::filesystem::exists(dir / "bad\xff.db"));
}

// Two threads race to create the same schema. Neither may fail because the other holds the lock or
// has already made a table.
TEST(IndexSchema, TwoOpensAtOnceBothWork) {
  TempDir dir;
  auto open_one = [&] { return Indexer::open(dir / "index.db", dir.path()); };
  auto first = std::async(std::launch::async, open_one);
  auto second = std::async(std::launch::async, open_one);
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a) << a.error().chain();
  ASSERT_TRUE(b) << b.error().chain();
}

// A full sync of this process can hold the write lock for a while, far
// longer than the busy timeout; a command that opens the index and writes to
// it meanwhile waits its turn rather than failing "database is locked".
// (Written ahead, the index lets the open itself read at once.)
TEST(IndexSchema, AnOpenAndItsWriteWaitForAWriterThatHoldsTheFileForSeconds) {
  TempDir dir;
  // The schema is made before the lock is taken, so the open in the second thread has nothing left
  // to create.
  ASSERT_TRUE(Indexer::open(dir / "index.db", dir.path()));
  auto writer = raw_connection(dir / "index.db");
  writer.take_write_turns();
  auto held = db::Transaction::begin(writer);
  ASSERT_TRUE(held);
  // The thread opens a connection of its own, as the waiting is between connections. `written` is
  // declared after `dir` and its destructor waits for the thread, so the folder object outlives
  // the thread even when a check returns early.
  auto written = std::async(std::launch::async, [&]() -> Result<int64_t> {
    auto index = TRY(Indexer::open(dir / "index.db", dir.path()));
    return index.save_local_structure(ProjectStructure{});
  });
  // Held well past a few seconds: the write is still waiting.
  EXPECT_EQ(written.wait_for(std::chrono::seconds(12)), std::future_status::timeout);
  ASSERT_TRUE(held->commit());
  ASSERT_EQ(written.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  auto version = written.get();
  EXPECT_TRUE(version) << version.error().chain();
}

}  // namespace
}  // namespace tavio
