/*
 * Runs the cached-page operations of Indexer against a real database file in a temporary folder.
 * Pages are written through the indexer and read back as single records, full lists, dirty lists
 * or summaries, so a test sees what was stored. Where a test needs a known write time, a changed
 * row or a malformed one, it edits the table through a second raw connection to the same index.db.
 */
#include <gtest/gtest.h>

#include "index_test_support.h"
#include "indexer/indexer.h"
#include "temp_dir.h"

namespace tavio {
namespace {

using testing::exec;
using testing::raw_connection;
using testing::TempDir;

class HtmlPagesTest : public ::testing::Test {
 protected:
  HtmlPagesTest() : indexer_(std::move(Indexer::open(dir_ / "index.db", dir_.path()).value())) {}

  // Declared before indexer_, so the folder exists when the constructor opens the database in it
  // and outlasts the connection.
  TempDir dir_;
  Indexer indexer_;
};

std::vector<std::string> paths_of(const std::vector<HtmlPageRecord>& pages) {
  std::vector<std::string> paths;
  for (const auto& page : pages) paths.push_back(page.path);
  return paths;
}

TEST_F(HtmlPagesTest, PageNeverCachedIsNone) { EXPECT_EQ(indexer_.html_page("pages", "/index.html").value(), std::nullopt); }

TEST_F(HtmlPagesTest, UpsertSetsContentAndDirtyFlag) {
  ASSERT_TRUE(indexer_.upsert_html_page("site", "/a.html", "<p>edit</p>", true));
  ASSERT_EQ(indexer_.dirty_html_pages("site").value().size(), 1u);

  ASSERT_TRUE(indexer_.upsert_html_page("site", "/a.html", "<p>saved</p>", false));
  auto page = indexer_.html_page("site", "/a.html").value();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->namespace_, "site");
  EXPECT_EQ(page->content, "<p>saved</p>");
  EXPECT_FALSE(page->dirty);
  // A lower bound in Unix seconds, which a zero or unset time would fail.
  EXPECT_GT(page->updated_at, 1'600'000'000);
  EXPECT_TRUE(indexer_.dirty_html_pages("site").value().empty());
}

TEST_F(HtmlPagesTest, ListsStayInTheirNamespaceInByteOrder) {
  for (const char* path : {"/b.html", "/B.html", "/a.html"}) ASSERT_TRUE(indexer_.upsert_html_page("pages", path, "x", true));
  ASSERT_TRUE(indexer_.upsert_html_page("site", "/a.html", "y", true));
  ASSERT_TRUE(indexer_.set_html_page_dirty("pages", "/b.html", false));
  // Marking a page that is not cached succeeds but must not create a row, as the last check of
  // this test confirms.
  ASSERT_TRUE(indexer_.set_html_page_dirty("pages", "/never-cached.html", true));

  // Byte order puts "B" (0x42) before "a" (0x61), so capitals come first.
  EXPECT_EQ(paths_of(indexer_.html_pages("pages").value()),
            (std::vector<std::string>{"/B.html", "/a.html", "/b.html"}));
  EXPECT_EQ(paths_of(indexer_.dirty_html_pages("pages").value()), (std::vector<std::string>{"/B.html", "/a.html"}));
  EXPECT_EQ(paths_of(indexer_.html_pages("site").value()), std::vector<std::string>{"/a.html"});
  EXPECT_EQ(indexer_.html_page("pages", "/never-cached.html").value(), std::nullopt);
}

TEST_F(HtmlPagesTest, SummaryLengthCountsCharacters) {
  // Four characters of two UTF-8 bytes each: the length must be 4, not 8.
  ASSERT_TRUE(indexer_.upsert_html_page("pages", "/u.html", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", false));
  auto summaries = indexer_.html_page_summaries("pages").value();
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].path, "/u.html");
  EXPECT_EQ(summaries[0].content_length, 4);
  EXPECT_FALSE(summaries[0].dirty);
}

TEST_F(HtmlPagesTest, AFetchedPageReplacesOnlyAnAbsentOrCleanRow) {
  ASSERT_TRUE(indexer_.store_fetched_html_page("site", "/new", "<p>served</p>"));
  ASSERT_TRUE(indexer_.upsert_html_page("site", "/clean", "<p>old</p>", false));
  ASSERT_TRUE(indexer_.store_fetched_html_page("site", "/clean", "<p>served</p>"));
  ASSERT_TRUE(indexer_.upsert_html_page("site", "/edited", "<p>edit</p>", true));
  auto conn = raw_connection(dir_ / "index.db");
  // A write time no real store would give, so the full record comparison below shows that the
  // refused store left the row untouched.
  exec(conn, "UPDATE html_pages SET updated_at = 7 WHERE path = '/edited'");
  ASSERT_TRUE(indexer_.store_fetched_html_page("site", "/edited", "<p>served</p>"));

  auto pages = indexer_.html_pages("site").value();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].path, "/clean");
  EXPECT_EQ(pages[0].content, "<p>served</p>");
  EXPECT_FALSE(pages[0].dirty);
  EXPECT_EQ(pages[1], (HtmlPageRecord{"site", "/edited", "<p>edit</p>", 7, true}));
  EXPECT_EQ(pages[2].content, "<p>served</p>");
  EXPECT_FALSE(pages[2].dirty);
}

TEST_F(HtmlPagesTest, AStaleMarkIsClearedOnlyWhileTheRowIsAsRead) {
  for (const char* path : {"/kept", "/longer", "/later", "/clean"}) {
    ASSERT_TRUE(indexer_.upsert_html_page("pages", path, "abc", std::string_view(path) != "/clean"));
  }
  auto conn = raw_connection(dir_ / "index.db");
  // One known time for all rows, so that a later change of time can only come from the steps
  // below.
  exec(conn, "UPDATE html_pages SET updated_at = 100");
  auto read = indexer_.html_page_summaries("pages").value();
  ASSERT_EQ(read.size(), 4u);
  // The summaries already read hold length 3 and time 100. This row now differs in length alone,
  // the next in time alone, and either must be enough to keep the mark.
  exec(conn, "UPDATE html_pages SET content = 'abcd' WHERE path = '/longer'");
  exec(conn, "UPDATE html_pages SET updated_at = 101 WHERE path = '/later'");
  for (const auto& summary : read) ASSERT_TRUE(indexer_.clear_html_page_dirty_if_unchanged("pages", summary));

  EXPECT_EQ(paths_of(indexer_.dirty_html_pages("pages").value()), (std::vector<std::string>{"/later", "/longer"}));
  auto cleared = indexer_.html_page("pages", "/kept").value();
  // Clearing a mark also renews the write time, while a row that was already clean keeps its 100.
  EXPECT_GT(cleared->updated_at, 100);
  EXPECT_EQ(indexer_.html_page("pages", "/clean").value()->updated_at, 100);
}

TEST_F(HtmlPagesTest, RowThatDoesNotConvertFailsTheWholeList) {
  ASSERT_TRUE(indexer_.upsert_html_page("pages", "/a.html", "x", false));
  auto conn = raw_connection(dir_ / "index.db");
  // Text in the time column, index 3 counted from zero. The good row "/a.html" sorts first, yet no
  // partial list comes back.
  exec(conn, "INSERT INTO html_pages VALUES ('pages', '/b.html', 'x', 'later', 0)");
  auto pages = indexer_.html_pages("pages");
  ASSERT_FALSE(pages);
  EXPECT_EQ(pages.error().message(), "Invalid column type Text at index: 3, name: updated_at");
  EXPECT_FALSE(indexer_.html_page_summaries("pages"));
}

}  // namespace
}  // namespace tavio
