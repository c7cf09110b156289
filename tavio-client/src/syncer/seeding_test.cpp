#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "sync_test_fixture.h"
#include "text/keys.h"

namespace tavio {
namespace {

struct CachedRow {
  std::string content;
  std::string hash;
  int64_t updated_at = 0;
  bool operator==(const CachedRow&) const = default;
};

class SeedingTest : public SyncTest {
 protected:
  std::map<std::string, CachedRow> cache() {
    auto db = open_db();
    std::map<std::string, CachedRow> rows;
    auto stmt = db.prepare("SELECT path, content, sha256_hash, updated_at FROM source_cache");
    EXPECT_TRUE(stmt);
    while (stmt && stmt->step().value_or(false)) {
      rows[stmt->text(0).value()] = {stmt->text(1).value(), stmt->text(2).value(), stmt->integer(3).value()};
    }
    return rows;
  }

  // Rows that seeding writes get the current time; this marks the others.
  void date_every_row(int64_t at) { ASSERT_TRUE(open_db().execute("UPDATE source_cache SET updated_at = ?", at)); }

  static CachedRow written(const std::string& content) { return {content, sha256_hex(content), 0}; }
};

// What seeding must leave: every readable text source with its text and
// hash; rows of unchanged sources untouched (their date kept); rows of
// files that are gone kept as they were.
TEST_F(SeedingTest, ReseedingWritesOnlyWhatChanged) {
  folder_.write("a.md", "alpha");
  folder_.write("Docs/B.md", "bravo");
  folder_.write("c.txt", "charlie");
  folder_.write("d.md", "delta");
  folder_.write("logo.png", "png");
  // Older than the second it is indexed in, so that its row is trusted.
  std::filesystem::last_write_time(folder_ / "a.md",
                                   std::filesystem::last_write_time(folder_ / "a.md") - std::chrono::hours(1));
  auto syncer = make_syncer();
  ASSERT_TRUE(syncer->seed_source_cache());
  date_every_row(1);
  const auto before = cache();
  ASSERT_EQ(before.size(), 4u);

  folder_.write("Docs/B.md", "bravo, edited");
  folder_.write("new.md", "new");
  std::filesystem::remove(folder_ / "c.txt");
  // A row that does not match the index (left by an older run) is replaced.
  ASSERT_TRUE(open_db().execute("UPDATE source_cache SET content = 'stale', sha256_hash = 'x' WHERE path = 'd.md'"));
  // Same size and time as before: the scan keeps the old hash, which the
  // cached row has, so the file must not even be read (it would warn).
  const auto a = folder_ / "a.md";
  const auto a_time = std::filesystem::last_write_time(a);
  folder_.write("a.md", std::string("\xff\xfe\xfd\xfc\xfb", 5));
  std::filesystem::last_write_time(a, a_time);
  log::Capture capture;

  ASSERT_TRUE(syncer->seed_source_cache());

  auto after = cache();
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after["a.md"], before.at("a.md"));
  EXPECT_EQ(after["c.txt"], before.at("c.txt"));
  for (const auto& [key, content] :
       std::map<std::string, std::string>{{"docs/b.md", "bravo, edited"}, {"new.md", "new"}, {"d.md", "delta"}}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(after[key].content, content);
    EXPECT_EQ(after[key].hash, sha256_hex(content));
    EXPECT_GT(after[key].updated_at, 1);
  }
  EXPECT_TRUE(capture.messages(log::Level::Warn, kSyncerLog).empty());
}

// More sources than one write holds: every one is cached, in groups.
TEST_F(SeedingTest, ManySourcesAreAllCached) {
  std::map<std::string, CachedRow> expected;
  for (int i = 0; i < 600; ++i) {
    const std::string name = "part" + std::to_string(i % 7) + "/Page" + std::to_string(i) + ".md";
    const std::string content = "# Page " + std::to_string(i) + "\n" + std::string(static_cast<size_t>(i) * 20, 'x');
    folder_.write(name, content);
    expected[normalize_path_key(name)] = written(content);
  }
  ASSERT_TRUE(make_syncer()->seed_source_cache());

  auto rows = cache();
  for (auto& [key, row] : rows) row.updated_at = 0;
  EXPECT_EQ(rows, expected);
}

// The first failed write ends the seeding: the sources before it are
// cached, the ones after it are not, and the error is returned.
TEST_F(SeedingTest, AFailedWriteKeepsTheRowsBeforeIt) {
  for (const char* name : {"a.md", "b.md", "c.md", "d.md", "e.md"}) folder_.write(name, name);
  auto order = open_index().full_scan();
  ASSERT_TRUE(order && order->size() == 5);
  const std::string third = (*order)[2].relative_path;
  ASSERT_TRUE(open_db().execute("CREATE TRIGGER refuse BEFORE INSERT ON source_cache WHEN NEW.path = '" + third +
                                "' BEGIN SELECT RAISE(ABORT, 'cache refused'); END"));

  auto seeded = make_syncer()->seed_source_cache();
  ASSERT_FALSE(seeded);
  EXPECT_NE(seeded.error().chain().find("cache refused"), std::string::npos) << seeded.error().chain();

  auto rows = cache();
  for (size_t i = 0; i < order->size(); ++i) {
    EXPECT_EQ(rows.contains((*order)[i].relative_path), i < 2) << (*order)[i].relative_path;
  }
}

}  // namespace
}  // namespace tavio
