/*
 * Takes one path through insert, overwrite and delete on a fresh index.
 */
#include <gtest/gtest.h>

#include "indexer/indexer.h"
#include "temp_dir.h"

namespace tavio {
namespace {

using testing::TempDir;

class SourceCacheTest : public ::testing::Test {
 protected:
  SourceCacheTest() : indexer_(std::move(Indexer::open(dir_ / "index.db", dir_.path()).value())) {}

  // Declared before indexer_, so the folder exists when the database is opened and the object
  // outlives it.
  TempDir dir_;
  Indexer indexer_;
};

TEST_F(SourceCacheTest, RoundTrip) {
  EXPECT_EQ(indexer_.source_cache_entry("docs/a.md").value(), std::nullopt);
  ASSERT_TRUE(indexer_.upsert_source_cache("docs/a.md", "one", "h1"));
  // The same path again replaces the row.
  ASSERT_TRUE(indexer_.upsert_source_cache("docs/a.md", "two", "h2"));
  auto entry = indexer_.source_cache_entry("docs/a.md").value();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->content, "two");
  EXPECT_EQ(entry->sha256_hash, "h2");
  ASSERT_TRUE(indexer_.delete_source_cache("docs/a.md"));
  // The second delete finds no row and still succeeds.
  ASSERT_TRUE(indexer_.delete_source_cache("docs/a.md"));
  EXPECT_EQ(indexer_.source_cache_entry("docs/a.md").value(), std::nullopt);
}

}  // namespace
}  // namespace tavio
