/*
 * Checks `get_html_pages`, which merges the service's listing of pages with rows cached in the
 * `html_pages` table. Each test builds a fresh `ContentHarness`, fills the table with SQL, mostly
 * scripts the service's answer, then calls the command and compares the JSON reply, the rows left
 * behind and the log lines. Rows of the `pages` namespace take part, while a row of the `site`
 * namespace is planted in places to show that it is neither listed nor changed. The last test
 * pauses the service in mid-request so that the table can change under a running call.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "content_test_support.h"

namespace tavio::app::testing {
namespace {

using tavio::testing::Hold;
using tavio::testing::Script;
using FakeReply = tavio::testing::Reply;

constexpr std::string_view kRoute = "/api/sync/html-pages";

struct Row {
  std::string path;
  std::string content;
  std::int64_t updated_at;
  bool dirty;
};

// The values are bound by position, so their order must follow the table's columns: namespace,
// path, content, time, dirty mark. The namespace is fixed to `pages`.
void store(ContentHarness& h, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    run_sql(h.state().db_path, "INSERT INTO html_pages VALUES ('pages', ?1, ?2, ?3, ?4)", row.path, row.content,
            row.updated_at, std::int64_t{row.dirty});
  }
}

// `files_json` is spliced into the body unescaped, so it must be a complete JSON array. An
// argument of `[]` gives `{"success":true,"data":{"files":[]}}`.
void list_answers(ContentHarness& h, const std::string& files_json) {
  h.service().script("GET", std::string(kRoute),
                     Script{.reply = FakeReply{.body = R"({"success":true,"data":{"files":)" + files_json + "}}"}});
}

struct MergeCase {
  const char* name;
  std::vector<Row> rows;
  std::string listed;  // the service's `files`
  std::string reply;
  std::vector<std::string> dirty_after;
};

// A dirty mark falls only to a strictly newer listing: against a row of time 100, a listed 101
// clears it, while 100 or null keeps it. Listed entries keep the service's order and come first;
// dirty rows it did not list follow, sorted by path, so `/c` precedes `/y` although `/y` was
// stored first. Sizes of cached rows count characters, not bytes: the five bytes stored for `/y`
// are reported as 3.
const MergeCase kMergeCases[] = {
    {"EqualModificationTimeKeepsTheMark",
     {{"/a", "abc", 100, true}},
     R"([{"path":"/a","size":9,"modifiedAt":100}])",
     R"([{"path":"/a","size":9,"modified_at":100}])",
     {"/a"}},
    {"NewerModificationTimeClearsTheMark",
     {{"/a", "abc", 100, true}},
     R"([{"path":"/a","size":9,"modifiedAt":101}])",
     R"([{"path":"/a","size":9,"modified_at":101}])",
     {}},
    {"NoModificationTimeKeepsTheMark",
     {{"/a", "abc", 100, true}},
     R"([{"path":"/a","size":9,"modifiedAt":null}])",
     R"([{"path":"/a","size":9,"modified_at":null}])",
     {"/a"}},
    {"PathsDifferingInCaseDoNotMatch",
     {{"/A", "abc", 100, true}},
     R"([{"path":"/a","size":9,"modifiedAt":500}])",
     R"([{"path":"/a","size":9,"modified_at":500},{"path":"/A","size":3,"modified_at":100}])",
     {"/A"}},
    {"UnlistedDirtyRowsFollowInPathOrderCleanOnesNever",
     {{"/y", "\xC3\xA9t\xC3\xA9", 30, true}, {"/c", "cc", 40, true}, {"/m", "clean", 50, false}},
     R"([{"path":"/z","size":1},{"path":"/b","size":2,"modifiedAt":7}])",
     R"([{"path":"/z","size":1,"modified_at":null},{"path":"/b","size":2,"modified_at":7},)"
     R"({"path":"/c","size":2,"modified_at":40},{"path":"/y","size":3,"modified_at":30}])",
     {"/c", "/y"}},
    {"AnEmptyListLeavesOnlyTheDirtyRows",
     {{"/d", "dd", 10, true}, {"/c", "c", 20, false}},
     "[]",
     R"([{"path":"/d","size":2,"modified_at":10}])",
     {"/d"}},
};

class PageListMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(PageListMergeTest, ListsTheServiceThenItsUnlistedEdits) {
  const MergeCase& c = GetParam();
  ContentHarness h;
  store(h, c.rows);
  // This row is dirty and has a very old time, so a merge that ignored the namespace would list it
  // or clear its mark.
  run_sql(h.state().db_path, "INSERT INTO html_pages VALUES ('site', '/s', 'x', 1, 1)");
  list_answers(h, c.listed);
  log::Capture capture;
  Reply reply = h.call("get_html_pages");
  EXPECT_EQ(reply, ok(c.reply));
  std::vector<std::string> dirty;
  const std::vector<HtmlPageRecord> dirty_rows = h.index().dirty_html_pages("pages").value();
  for (const auto& row : dirty_rows) dirty.push_back(row.path);
  EXPECT_EQ(dirty, c.dirty_after);
  EXPECT_EQ(h.cached("site", "/s"), (HtmlPageRecord{"site", "/s", "x", 1, true}));
  // The logged count is that of the merged reply, not of the service's list: two listed pages plus
  // two unlisted edits are logged as 4.
  auto entries = json::Value::parse(reply.json).value().as_array().size();
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Fetching HTML pages list", "Fetched " + std::to_string(entries) + " HTML page files"}));
}

INSTANTIATE_TEST_SUITE_P(Pages, PageListMergeTest, ::testing::ValuesIn(kMergeCases),
                         CaseName());

// The bound lies far above both the row's 100 and the listing's 101, so neither of those can have
// been kept as the new time.
TEST(PageListTest, AClearedMarkTakesTheTimeOfTheCall) {
  ContentHarness h;
  store(h, {{"/a", "abc", 100, true}});
  list_answers(h, R"([{"path":"/a","size":9,"modifiedAt":101}])");
  ASSERT_TRUE(h.call("get_html_pages").ok);
  EXPECT_GT(h.cached("pages", "/a")->updated_at, 1'600'000'000);
}

// With no listing to merge, clean rows are answered as well as dirty ones, unlike in the merge,
// which drops unlisted clean rows. The rows are stored as b, a, c to show that the reply is
// sorted. No "Fetched" line is logged, and the dirty mark stays.
TEST(PageListTest, WhenTheServiceFailsEveryCachedRowAnswersInPathOrder) {
  ContentHarness h(true, std::string(kUnreachable));
  store(h, {{"/b", "bb", 20, false}, {"/a", "\xC3\xA9", 10, true}, {"/c", "c", 30, false}});
  log::Capture capture;
  EXPECT_EQ(h.call("get_html_pages"),
            ok(R"([{"path":"/a","size":1,"modified_at":10},{"path":"/b","size":2,"modified_at":20},)"
               R"({"path":"/c","size":1,"modified_at":30}])"));
  EXPECT_EQ(capture.messages(log::Level::Warn, kCommandsLog),
            std::vector<std::string>{"Failed to fetch HTML pages list from server: error sending request for url "
                                     "(http://127.0.0.1:1/api/sync/html-pages)"});
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog), std::vector<std::string>{"Fetching HTML pages list"});
  EXPECT_TRUE(h.cached("pages", "/a")->dirty);
}

TEST(PageListTest, WhenTheServiceFailsWithoutCachedRowsItsErrorIsTheReply) {
  ContentHarness h;
  // One 401 would not be enough, since the client recovers from a single one; the second makes the
  // failure final. The `site` row stored next must not count as a cached page to fall back on.
  h.service().script("GET", std::string(kRoute), Script{.reply = FakeReply{.status = 401}, .times = 2});
  run_sql(h.state().db_path, "INSERT INTO html_pages VALUES ('site', '/s', 'x', 1, 1)");
  EXPECT_EQ(h.call("get_html_pages"), rejected("Server error: Session expired. Please run `tavio login` again."));
}

TEST(PageListTest, ACacheThatCannotBeReadFailsBeforeAnyRequest) {
  ContentHarness h;
  // Text in the time column makes the row unreadable. The empty journal below shows that the cache
  // is read before the service is asked.
  run_sql(h.state().db_path, "INSERT INTO html_pages VALUES ('pages', '/a', 'x', 'later', 0)");
  Reply reply = h.call("get_html_pages");
  EXPECT_TRUE(reply.json.starts_with(R"("Internal error: Failed to read HTML cache: )")) << reply.json;
  EXPECT_TRUE(h.service().journal("GET", kRoute).empty());
}

TEST(PageListTest, SignedOutNothingIsOpenedOrSent) {
  ContentHarness h(false);
  // Opening an index in a directory that does not exist would fail with a different error, so the
  // exact refusal shows that sign-in is checked first.
  h.state().db_path = h.state().db_path.parent_path() / "missing" / "index.db";
  EXPECT_EQ(h.call("get_html_pages"), rejected("Not authenticated"));
  EXPECT_TRUE(h.service().journal().empty());
}

TEST(PageListTest, AnEditStoredWhileTheListIsInFlightKeepsItsMark) {
  ContentHarness h;
  store(h, {{"/a", "abc", 100, true}});
  auto hold = std::make_shared<Hold>();
  h.service().script("GET", std::string(kRoute),
                     Script{.reply = FakeReply{.body = R"({"success":true,"data":{"files":[)"
                                                       R"({"path":"/a","size":9,"modifiedAt":200}]}})"},
                            .hold = hold});
  auto listing = std::async(std::launch::async, [&] { return h.call("get_html_pages"); });
  // Once the request has reached the service, the command has already read the cache, so the
  // update below falls between that read and the merge.
  ASSERT_TRUE(hold->wait_reached());
  // The forward sync rewrites the page with the next edit meanwhile.
  run_sql(h.state().db_path, "UPDATE html_pages SET content = 'abcd', updated_at = 150 WHERE path = '/a'");
  hold->release();
  // The listed time 200 is newer than both 100 and 150, yet the mark survives because the row is
  // no longer the one read before the request. The reply still shows the service's entry.
  EXPECT_EQ(listing.get(), ok(R"([{"path":"/a","size":9,"modified_at":200}])"));
  EXPECT_EQ(h.cached("pages", "/a"), (HtmlPageRecord{"pages", "/a", "abcd", 150, true}));
}

}  // namespace
}  // namespace tavio::app::testing
