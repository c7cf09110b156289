/*
 * Checks the two page reads against a fake service and a real index. The matrix test crosses both
 * page kinds with every way the service can answer and every state of the cached copy, then checks
 * reply, row, requests and log lines together. `PageReadTest` runs the cases that need their own
 * setup once per kind: signed out, an edit arriving in mid-read, unreadable rows, an index that
 * cannot be opened and unusual paths. The remaining tests pin the exact failure texts and the
 * separation of the two namespaces.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <tuple>

#include "base/file_limits.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "content_test_support.h"

namespace tavio::app::testing {
namespace {

using tavio::testing::FakeService;
using tavio::testing::Hold;
using tavio::testing::Script;
using FakeReply = tavio::testing::Reply;

// The slashes matter: in the request's query they must appear as `%2F`, which the expected targets
// and URLs below spell out.
constexpr std::string_view kPath = "/docs/index.html";
// Its length is 13 bytes, which the matrix test expects literally in the "Fetched" log line.
constexpr std::string_view kServed = "<p>served</p>";

// Ties a command to the namespace its rows are stored under, the route it requests and the fake
// service's setter for that kind of page. The four must belong together, or the tests would check
// the wrong row or journal.
struct PageKind {
  const char* command;
  const char* ns;
  const char* route;
  const char* noun;  // as the log lines name the page
  void (FakeService::*set_page)(std::string_view, std::string_view);
};

const PageKind kKinds[] = {
    {"get_html_page", "pages", "/api/sync/html-page", "HTML page", &FakeService::set_html_page},
    {"get_site_page", "site", "/api/sync/site-page", "site page", &FakeService::set_site_page},
};

// How the service meets the read; `failure` is the client's message of a
// read that fails, empty for one that ends with the service's page, and
// `cause` what the page is told after it (none: libcurl's own words).
struct Condition {
  const char* name;
  // When set, the harness gets an address that does not answer in place of the fake service's own,
  // so `script` has nothing to prepare.
  bool unreachable;
  std::function<void(FakeService&, const std::string& route)> script;
  std::function<std::string(const std::string& route)> failure;
  // The cause appears only in the reply. When a clean copy is served instead, the logged warning
  // ends with the `failure` text alone.
  std::optional<std::string> cause = "";
};

// The lambda copies its arguments, since the table that holds it outlives this call. `times` is
// how many requests get the scripted answer before the service serves its page again: a 401 given
// once is recovered from, given twice it ends the read.
std::function<void(FakeService&, const std::string&)> answer(int status, std::string body, int times = 1) {
  return [=](FakeService& service, const std::string& route) {
    service.script("GET", route, Script{.reply = FakeReply{.status = status, .body = body}, .times = times});
  };
}

std::function<std::string(const std::string&)> text(std::string message) {
  return [=](const std::string&) { return message; };
}

// `data` is required even in a refusal. With it, `success: false` yields the service's own error
// text; without it, the answer counts as undecodable and "no build yet" is lost. Column 40 in that
// case is the closing brace, the last character of the 40-character body. Of the failing statuses
// only the 401 is tried again.
const Condition kConditions[] = {
    {"Unreachable", true, [](FakeService&, const std::string&) {},
     [](const std::string& route) {
       return "error sending request for url (" + std::string(kUnreachable) + route + "?path=%2Fdocs%2Findex.html)";
     },
     std::nullopt},
    {"NotFound", false, answer(404, "no such page"), text("Request failed: 404 Not Found - no such page")},
    {"RefreshedAfter401", false, answer(401, ""), text("")},
    {"Refused401Twice", false, answer(401, "", 2), text("Session expired. Please run `tavio login` again.")},
    {"First403", false, answer(403, "forbidden"), text("Request failed: 403 Forbidden - forbidden")},
    {"RefusedWithData", false, answer(200, R"({"success":false,"error":"no build yet","data":{"html":"x"}})"),
     text("API error: no build yet")},
    {"RefusedWithoutErrorText", false, answer(200, R"({"success":false,"data":{"html":"x"}})"),
     text("API error: Unknown error")},
    {"RefusedWithoutData", false, answer(200, R"({"success":false,"error":"no build yet"})"),
     text("error decoding response body"), ": missing field `data` at line 1 column 40"},
    {"Undecodable", false, answer(200, "<html>busy</html>"), text("error decoding response body"),
     ": expected value at line 1 column 1"},
};

// `matrix_name` uses these values as indexes into its array of names, so the order here and there
// must match.
enum class Cached { None, Clean, Dirty };

// Two kinds, nine conditions and three cache states make 54 cases.
class PageReadMatrixTest : public ::testing::TestWithParam<std::tuple<PageKind, Condition, Cached>> {};

// Three outcomes are checked in turn: a dirty copy wins whatever the condition, a successful read
// replaces the row, and a failed read answers the clean copy or else the error.
TEST_P(PageReadMatrixTest, AnswersTheServiceTheCachedCopyOrTheFailure) {
  const auto& [kind, condition, cached] = GetParam();
  ContentHarness h(true, condition.unreachable ? std::string(kUnreachable) : std::string());
  (h.service().*kind.set_page)(kPath, kServed);
  condition.script(h.service(), kind.route);
  if (cached != Cached::None) {
    h.cache(kind.ns, kPath, "<p>cached</p>", cached == Cached::Dirty);
    // A fixed old time tells the outcomes apart: a row written by the fetch has a time above 5,
    // while an untouched one still equals `before`.
    run_sql(h.state().db_path, "UPDATE html_pages SET updated_at = 5");
  }
  // This is empty when nothing was cached, so the comparison after a failed read also shows that
  // the failure stored no row.
  const std::optional<HtmlPageRecord> before = h.cached(kind.ns, kPath);
  const std::string failure = condition.failure(kind.route);
  const std::string fetching = std::string("Fetching ") + kind.noun + ": " + std::string(kPath);

  log::Capture capture;
  Reply reply = h.call(kind.command, R"({"path":"/docs/index.html"})");

  if (cached == Cached::Dirty) {
    EXPECT_EQ(reply, ok(R"("<p>cached</p>")"));
    // The empty journal shows that the dirty copy was not merely preferred over the service's
    // answer: no request was made at all.
    EXPECT_TRUE(h.service().journal("GET", kind.route).empty());
    EXPECT_EQ(h.cached(kind.ns, kPath), before);
    EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog), std::vector<std::string>{fetching});
    EXPECT_TRUE(capture.messages(log::Level::Warn, kCommandsLog).empty());
    return;
  }
  if (failure.empty()) {
    EXPECT_EQ(reply, ok(R"("<p>served</p>")"));
    auto row = h.cached(kind.ns, kPath);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->content, kServed);
    EXPECT_FALSE(row->dirty);
    EXPECT_GT(row->updated_at, 5);
    EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
              (std::vector<std::string>{fetching, std::string("Fetched ") + kind.noun + ": " + std::string(kPath) +
                                                      " (13 bytes)"}));
    // The 401 case sends more than one request to this route, so the last one is checked rather
    // than the only one.
    auto sent = h.service().journal("GET", kind.route);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().target, std::string(kind.route) + "?path=%2Fdocs%2Findex.html");
    return;
  }
  EXPECT_EQ(h.cached(kind.ns, kPath), before);
  if (cached == Cached::Clean) {
    EXPECT_EQ(reply, ok(R"("<p>cached</p>")"));
    EXPECT_EQ(capture.messages(log::Level::Warn, kCommandsLog),
              std::vector<std::string>{std::string("Falling back to cached ") + kind.noun + " " + std::string(kPath) +
                                       ": " + failure});
  } else {
    // With a known cause the whole reply is compared. Without one, only the part up to the cause
    // can be.
    if (condition.cause) {
      EXPECT_EQ(reply, rejected("Server error: " + failure + *condition.cause)) << reply.json;
    } else {
      // `rejected` yields a quoted JSON string. Its closing quote is cut off so that the rest can
      // be a prefix of a reply that goes on with libcurl's text.
      const std::string quoted = rejected("Server error: " + failure + ": ").json;
      EXPECT_FALSE(reply.ok);
      EXPECT_TRUE(reply.json.starts_with(quoted.substr(0, quoted.size() - 1))) << reply.json;
    }
    EXPECT_TRUE(capture.messages(log::Level::Warn, kCommandsLog).empty());
  }
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog), std::vector<std::string>{fetching});
}

// Joins namespace, condition and cache state, for example `pages_NotFound_CleanCopy`. GoogleTest
// needs these names to be unique and made of letters, digits and underscores.
std::string matrix_name(const ::testing::TestParamInfo<PageReadMatrixTest::ParamType>& info) {
  const auto& [kind, condition, cached] = info.param;
  const char* cache_names[] = {"NoCopy", "CleanCopy", "DirtyCopy"};
  return std::string(kind.ns) + "_" + condition.name + "_" + cache_names[static_cast<int>(cached)];
}

INSTANTIATE_TEST_SUITE_P(Pages, PageReadMatrixTest,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kConditions),
                                            ::testing::Values(Cached::None, Cached::Clean, Cached::Dirty)),
                         matrix_name);

class PageReadTest : public ::testing::TestWithParam<PageKind> {};

// The copy is dirty because a signed-in read would answer it without any request, so only the
// sign-in check can refuse here. That check runs before the first log line, hence no events.
TEST_P(PageReadTest, SignedOutReadsNothingEvenWithACachedCopy) {
  ContentHarness h(false);
  h.cache(GetParam().ns, kPath, "<p>cached</p>", true);
  log::Capture capture;
  EXPECT_EQ(h.call(GetParam().command, R"({"path":"/docs/index.html"})"), rejected("Not authenticated"));
  EXPECT_TRUE(capture.events().empty());
  EXPECT_TRUE(h.service().journal().empty());
}

TEST_P(PageReadTest, AnEditCachedWhileTheReadIsInFlightKeepsItsContentAndMark) {
  const PageKind& kind = GetParam();
  ContentHarness h;
  (h.service().*kind.set_page)(kPath, kServed);
  h.cache(kind.ns, kPath, "<p>old</p>", false);
  auto hold = std::make_shared<Hold>();
  // Only a hold is scripted, no reply, so after the release the service answers with the page set
  // above.
  h.service().script("GET", kind.route, Script{.hold = hold});

  auto read = std::async(std::launch::async, [&] { return h.call(kind.command, R"({"path":"/docs/index.html"})"); });
  // Waiting here ensures that the command has already seen the clean row and sent its request
  // before the edit is stored. An earlier edit would be found dirty and answered directly.
  ASSERT_TRUE(hold->wait_reached());
  // The editor's save, or the forward sync, stores the page dirty meanwhile.
  run_sql(h.state().db_path, "UPDATE html_pages SET content = '<p>edit</p>', dirty = 1, updated_at = 5");
  hold->release();
  // The running read still answers what it fetched. Only its write to the cache gives way to the
  // edit, which the next read returns.
  EXPECT_EQ(read.get(), ok(R"("<p>served</p>")"));

  EXPECT_EQ(h.cached(kind.ns, kPath), (HtmlPageRecord{kind.ns, std::string(kPath), "<p>edit</p>", 5, true}));
  // Without this, the first read's request would still be in the journal and the check for no new
  // request would fail.
  h.service().clear_journal();
  EXPECT_EQ(h.call(kind.command, R"({"path":"/docs/index.html"})"), ok(R"("<p>edit</p>")"));
  EXPECT_TRUE(h.service().journal("GET", kind.route).empty());
}

// Text in the time column makes the row unreadable. The read warns once, fetches as if nothing
// were cached, and its result overwrites the bad row.
TEST_P(PageReadTest, ACachedRowThatCannotBeReadIsPassedOverAndReplaced) {
  const PageKind& kind = GetParam();
  ContentHarness h;
  (h.service().*kind.set_page)(kPath, kServed);
  run_sql(h.state().db_path, "INSERT INTO html_pages VALUES (?1, ?2, 'x', 'later', 0)", kind.ns, kPath);
  log::Capture capture;
  EXPECT_EQ(h.call(kind.command, R"({"path":"/docs/index.html"})"), ok(R"("<p>served</p>")"));
  auto warnings = capture.messages(log::Level::Warn, kCommandsLog);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with(std::string("Failed to read ") + (kind.ns == std::string("site") ? "site" : "HTML") +
                                      " cache for /docs/index.html: "))
      << warnings[0];
  EXPECT_EQ(h.cached(kind.ns, kPath)->content, kServed);
}

// The directory does not exist, so the index cannot be created either. Unlike an unreadable row,
// this ends the read.
TEST_P(PageReadTest, AnIndexThatCannotBeOpenedFailsBeforeAnyRequest) {
  ContentHarness h;
  h.state().db_path = h.state().db_path.parent_path() / "missing" / "index.db";
  Reply reply = h.call(GetParam().command, R"({"path":"/docs/index.html"})");
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(reply.json.starts_with(R"("Internal error: Failed to open indexer: )")) << reply.json;
  EXPECT_TRUE(h.service().journal("GET", GetParam().route).empty());
}

// The path is sent as percent-encoded UTF-8: `é` becomes `%C3%A9` and the space `%20`, while the
// cache key keeps the plain path. The page is empty on purpose, as an empty page is a valid answer
// that gets its own row.
TEST_P(PageReadTest, WithoutABoundFolderThePageIsCachedAllTheSame) {
  const PageKind& kind = GetParam();
  ContentHarness h;
  (h.service().*kind.set_page)("/caf\xC3\xA9 menu.html", "");
  EXPECT_EQ(h.call(kind.command, "{\"path\":\"/caf\xC3\xA9 menu.html\"}"), ok(R"("")"));
  EXPECT_EQ(h.service().journal("GET", kind.route).back().target,
            std::string(kind.route) + "?path=%2Fcaf%C3%A9%20menu.html");
  auto row = h.cached(kind.ns, "/caf\xC3\xA9 menu.html");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->content, "");
  EXPECT_FALSE(row->dirty);
}

// A read passes the empty path on as `?path=` and uses it as a cache key, whereas
// `cache_site_page` refuses it as an argument.
TEST_P(PageReadTest, TheEmptyPathIsAskedForAndItsAnswerCached) {
  const PageKind& kind = GetParam();
  ContentHarness h;
  (h.service().*kind.set_page)("", kServed);
  EXPECT_EQ(h.call(kind.command, R"({"path":""})"), ok(R"("<p>served</p>")"));
  EXPECT_EQ(h.service().journal("GET", kind.route).back().target, std::string(kind.route) + "?path=");
  auto row = h.cached(kind.ns, "");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->content, kServed);
  EXPECT_FALSE(row->dirty);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageReadTest, ::testing::ValuesIn(kKinds),
                         [](const auto& param_info) { return std::string(param_info.param.ns); });

// What the page is told when a read fails: the fixed text and what caused
// it, the answer's body only by its start.
TEST(PageReadFailureTest, SaysWhatWentWrong) {
  using namespace std::chrono_literals;
  const std::string url_of_page = "/api/sync/site-page?path=%2Fdocs%2Findex.html";
  // A case with a `hold` never gets an answer in time, so its `reply` is ignored. `expected` takes
  // the base URL because each pass starts its own service.
  struct Case {
    const char* name;
    FakeReply reply;
    std::shared_ptr<Hold> hold;
    std::function<std::string(const std::string& base)> expected;
  };
  // Short only where the case waits for it; a large answer takes its time.
  const Case cases[] = {
      {"held past the timeout", {}, std::make_shared<Hold>(),
       [&](const std::string& base) {
         return "Server error: error sending request for url (" + base + url_of_page +
                "): the request timed out after 300 ms";
       }},
      {"missing data", FakeReply{.body = R"({"success":true})"}, nullptr,
       [](const std::string&) {
         return std::string("Server error: error decoding response body: missing field `data` at line 1 column 16");
       }},
      {"wrong type", FakeReply{.body = R"({"success":true,"data":{"html":7}})"}, nullptr,
       [](const std::string&) {
         return std::string(
             "Server error: error decoding response body: invalid type: integer `7`, expected a string at line 1 "
             "column 32");
       }},
      {"long error page", FakeReply{.status = 502, .body = std::string(1 << 20, 'e')}, nullptr,
       [](const std::string&) {
         // Of the 1,048,576 bytes sent, the message keeps the first 256 and an ellipsis.
         return "Server error: Request failed: 502 Bad Gateway - " + std::string(256, 'e') + "\u2026";
       }},
      {"page past its limit", FakeReply{.body = std::string(65 * kMiB, ' ')}, nullptr,
       [&](const std::string& base) {
         return "Server error: error reading response body for url (" + base + url_of_page +
                "): the answer is larger than 64 MiB, the limit for page answers";
       }},
  };
  for (const Case& c : cases) {
    ContentHarness h;
    // A new client is the way to choose the timeout: 300 ms for the held case, 30 s for the
    // others. It reuses the harness's credentials path so that the command still counts as signed
    // in.
    auto client = api::ApiClient::create(h.service().url(), h.state().api_client->credentials_path(),
                                         c.hold ? std::chrono::milliseconds(300) : std::chrono::milliseconds(30s));
    ASSERT_TRUE(client) << client.error().chain();
    h.state().api_client = std::make_shared<api::ApiClient>(std::move(*client));
    h.service().script("GET", "/api/sync/site-page",
                       Script{.reply = c.hold ? std::nullopt : std::optional<FakeReply>(c.reply), .hold = c.hold});
    Reply reply = h.call("get_site_page", R"({"path":"/docs/index.html"})");
    // The reply came from the timeout, so the service is still holding its answer. It is let go
    // before the harness is destroyed at the end of this pass.
    if (c.hold) c.hold->release();
    EXPECT_EQ(reply, rejected(c.expected(h.service().url()))) << c.name << ": " << reply.json.substr(0, 400);
  }
}

// The `site` row has the same path and is dirty, so a lookup by path alone would answer it without
// a request. Afterwards both rows exist side by side.
TEST(PageNamespaceTest, APageCachedUnderOneNamespaceIsNeverAnsweredForTheOther) {
  ContentHarness h;
  h.cache("site", kPath, "<p>site edit</p>", true);
  h.service().set_html_page(kPath, kServed);
  EXPECT_EQ(h.call("get_html_page", R"({"path":"/docs/index.html"})"), ok(R"("<p>served</p>")"));
  EXPECT_EQ(h.cached("site", kPath)->content, "<p>site edit</p>");
  EXPECT_EQ(h.cached("pages", kPath)->content, kServed);
}

}  // namespace
}  // namespace tavio::app::testing
