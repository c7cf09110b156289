/*
 * Checks `save_html_page` and `cache_site_page`, and how the page commands refuse bad arguments.
 * The first must reach the service before it touches the cache, so its tests break one step at a
 * time and look at what the others left behind. The second must store a dirty row and send
 * nothing. The argument tests go through the same command calls and show that a refusal comes
 * before any log line, request or row.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "base/log_targets.h"
#include "content_test_support.h"

namespace tavio::app::testing {
namespace {

using tavio::testing::Script;
using FakeReply = tavio::testing::Reply;

// Three characters, five bytes.
constexpr std::string_view kSaveArgs = R"({"path":"/p.html","html":"\u00e9\u00e8!"})";
// The decoded form of the escapes above: two bytes each for the accented letters and one for `!`.
// The log lines report this size of 5.
constexpr std::string_view kHtml = "\xC3\xA9\xC3\xA8!";

// Covers both statements because a write may insert a new row or update an existing one. Opening
// and reading the index still work, and the trigger's text is what the tests expect at the end of
// the error.
void refuse_cache_writes(ContentHarness& h) {
  for (const char* event : {"INSERT", "UPDATE"}) {
    run_sql(h.state().db_path, std::string("CREATE TRIGGER refuse_") + event + " BEFORE " + event +
                                   " ON html_pages BEGIN SELECT RAISE(ABORT, 'cache is read-only'); END");
  }
}

// The cached row starts dirty to show that a successful save overwrites a local edit and clears
// its mark, which a fetched page does not do.
TEST(SaveHtmlPageTest, SavesOnTheServiceThenCachesThePageClean) {
  ContentHarness h;
  h.cache("pages", "/p.html", "<p>local edit</p>", true);
  log::Capture capture;
  EXPECT_EQ(h.call("save_html_page", kSaveArgs), ok("null"));
  EXPECT_EQ(h.service().html_pages().at("/p.html"), kHtml);
  auto row = h.cached("pages", "/p.html");
  EXPECT_EQ(row->content, kHtml);
  EXPECT_FALSE(row->dirty);
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Saving HTML page: /p.html (5 bytes)", "Saved HTML page: /p.html"}));
}

// The script replaces the service's normal handling of the POST. The edit and its mark must
// survive, or the only copy of the refused change would be lost.
TEST(SaveHtmlPageTest, ARefusedSaveLeavesTheCachedCopyAsItWas) {
  ContentHarness h;
  h.cache("pages", "/p.html", "<p>local edit</p>", true);
  h.service().script("POST", "/api/sync/html-page", Script{.reply = FakeReply{.status = 500, .body = "down"}});
  EXPECT_EQ(h.call("save_html_page", kSaveArgs), rejected("Server error: Request failed: 500 Internal Server Error - down"));
  auto row = h.cached("pages", "/p.html");
  EXPECT_EQ(row->content, "<p>local edit</p>");
  EXPECT_TRUE(row->dirty);
}

// The command fails although the save took effect, because the index is opened only after the
// service has accepted the page.
TEST(SaveHtmlPageTest, AnIndexThatCannotBeOpenedFailsAfterTheServiceHasThePage) {
  ContentHarness h;
  h.state().db_path = h.state().db_path.parent_path() / "missing" / "index.db";
  Reply reply = h.call("save_html_page", kSaveArgs);
  EXPECT_TRUE(reply.json.starts_with(R"("Internal error: Failed to open indexer: )")) << reply.json;
  EXPECT_EQ(h.service().html_pages().at("/p.html"), kHtml);
}

TEST(SaveHtmlPageTest, ACacheWriteThatFailsIsLoggedAndTheSaveStillSucceeds) {
  ContentHarness h;
  refuse_cache_writes(h);
  log::Capture capture;
  EXPECT_EQ(h.call("save_html_page", kSaveArgs), ok("null"));
  EXPECT_EQ(capture.messages(log::Level::Warn, kCommandsLog),
            std::vector<std::string>{"Failed to cache HTML page /p.html: cache is read-only"});
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog).back(), "Saved HTML page: /p.html");
}

TEST(CacheSitePageTest, StoresTheEditDirtyOverACleanCopyAndSendsNothing) {
  ContentHarness h;
  h.cache("site", "/p.html", "<p>served</p>", false);
  log::Capture capture;
  // The text `first` is five bytes long, as is `kHtml`, so the two expected log lines are
  // identical. The second call also shows one edit replacing another.
  EXPECT_EQ(h.call("cache_site_page", R"({"path":"/p.html","html":"first"})"), ok("null"));
  EXPECT_EQ(h.call("cache_site_page", kSaveArgs), ok("null"));
  auto row = h.cached("site", "/p.html");
  EXPECT_EQ(row->content, kHtml);
  EXPECT_TRUE(row->dirty);
  EXPECT_EQ(h.cached("pages", "/p.html"), std::nullopt);
  EXPECT_TRUE(h.service().journal().empty());
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Caching site page: /p.html (5 bytes)", "Caching site page: /p.html (5 bytes)"}));
}

// Unlike in `save_html_page`, a failed write is an error here, since no other copy of the edit has
// been stored.
TEST(CacheSitePageTest, AnEditThatCannotBeStoredFailsTheCommand) {
  ContentHarness h;
  refuse_cache_writes(h);
  EXPECT_EQ(h.call("cache_site_page", kSaveArgs),
            rejected("Internal error: Failed to cache site page /p.html: cache is read-only"));
}

TEST(PageSaveSignInTest, SignedOutNothingIsSentOrCached) {
  ContentHarness h(false);
  for (const char* command : {"save_html_page", "cache_site_page"}) {
    EXPECT_EQ(h.call(command, kSaveArgs), rejected("Not authenticated")) << command;
  }
  EXPECT_TRUE(h.service().journal().empty());
  EXPECT_TRUE(h.index().html_pages("site").value().empty());
  EXPECT_TRUE(h.index().html_pages("pages").value().empty());
}

// `key` names the argument at fault, which is not always the first one: a missing `html` is
// reported under `html`.
struct BadPageArgs {
  const char* name;
  const char* command;
  const char* args;
  const char* refusal;  // after "invalid args `{key}` for command `{command}`: "
  const char* key;
};

const BadPageArgs kBadArgs[] = {
    {"ReadWithoutPath", "get_site_page", "{}", "command get_site_page missing required key path", "path"},
    {"ReadWithNullPath", "get_html_page", R"({"path":null})", "invalid type: null, expected a string", "path"},
    {"ReadWithNumberPath", "get_html_page", R"({"path":5})", "invalid type: integer `5`, expected a string", "path"},
    {"ReadWithNulInPath", "get_html_page", R"({"path":"/a\u0000.html"})", "page path contains NUL", "path"},
    {"SaveWithoutHtml", "cache_site_page", R"({"path":"/a.html"})", "command cache_site_page missing required key html",
     "html"},
    {"SaveWithEmptyPath", "cache_site_page", R"({"path":"","html":"x"})", "empty page path", "path"},
    {"SaveWithNulInPath", "save_html_page", R"({"path":"/a\u0000","html":"x"})", "page path contains NUL", "path"},
    {"SaveWithListHtml", "save_html_page", R"({"path":"/a.html","html":[]})", "invalid type: sequence, expected a string",
     "html"},
};

class BadPageArgsTest : public ::testing::TestWithParam<BadPageArgs> {};

// Both save functions log before they write, so an empty capture shows that the arguments are
// refused before those functions run.
TEST_P(BadPageArgsTest, IsRefusedBeforeAnythingIsLoggedSentOrCached) {
  const BadPageArgs& c = GetParam();
  ContentHarness h;
  log::Capture capture;
  EXPECT_EQ(h.call(c.command, c.args), rejected(std::string("invalid args `") + c.key + "` for command `" + c.command +
                                                "`: " + c.refusal));
  EXPECT_TRUE(capture.events().empty());
  EXPECT_TRUE(h.service().journal().empty());
  EXPECT_TRUE(h.index().html_pages("site").value().empty());
  EXPECT_TRUE(h.index().html_pages("pages").value().empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, BadPageArgsTest, ::testing::ValuesIn(kBadArgs),
                         CaseName());

TEST(BadPageHtmlTest, HtmlThatIsNotUtf8IsRefusedBeforeAnythingIsStored) {
  ContentHarness h;
  for (const char* command : {"cache_site_page", "save_html_page"}) {
    json::Value args;
    args["path"] = "/a.html";
    // The byte C3 opens a two-byte UTF-8 sequence, but `<` follows, which cannot continue it. The
    // arguments are passed as a value, so no JSON text has to carry the broken byte.
    args["html"] = std::string("<p>\xC3</p>");
    EXPECT_EQ(h.call_with(command, std::move(args)),
              rejected(std::string("invalid args `html` for command `") + command + "`: page HTML is not valid UTF-8"));
  }
  EXPECT_TRUE(h.service().journal().empty());
  EXPECT_TRUE(h.index().html_pages("site").value().empty());
  EXPECT_TRUE(h.index().html_pages("pages").value().empty());
}

}  // namespace
}  // namespace tavio::app::testing
