/*
 * Tests the publish, build and force-rebuild commands by name through a `SiteHarness`, whose
 * scripted service records the requests it receives. A typical test arranges the folder or the
 * service's answers, makes the call, then compares the reply, the requests in order and the
 * captured log lines. The request lists matter as much as the replies, since they show how far a
 * command got before it failed. Starting without a stored user id adds GET /api/status to the
 * expected requests.
 */
#include "commands/build_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "indexer/indexer.h"
#include "schema/project_context.h"
#include "site_test_support.h"
#include "text/quote.h"

namespace tavio::app::testing {
namespace {

// Joins target and message, so one list shows the order of lines across several log targets.
std::vector<std::string> info_lines(const log::Capture& capture) {
  std::vector<std::string> lines;
  for (const auto& event : capture.events()) {
    if (event.level == log::Level::Info) lines.push_back(event.target + " " + event.message);
  }
  return lines;
}

BuildRequest sent_build(SiteHarness& h, std::size_t index = 0) {
  auto bodies = h.service().build_requests();
  // EXPECT and an explicit return are used because gtest's ASSERT macros need a function returning
  // void. On failure the caller gets an empty request, and the test is already marked failed.
  EXPECT_GT(bodies.size(), index);
  if (bodies.size() <= index) return {};
  auto request = json::decode<BuildRequest>(bodies[index]);
  EXPECT_TRUE(request) << bodies[index];
  return request ? *request : BuildRequest{};
}

// File lists are compared as sets, so the tests do not depend on the order in which a directory is
// listed.
std::set<std::string> as_set(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

std::set<std::string> child_names(const ProjectContextNode& node) {
  std::set<std::string> names;
  for (const auto& [name, child] : node.children) names.insert(name);
  return names;
}

TEST(PublishSite, AnswersTheServicesRecordInKeyOrderWithoutAFolder) {
  SiteHarness h;
  // Publishing needs a sign-in but no folder, so unbinding it must not change the outcome.
  h.state().current_folder->set(std::nullopt);
  // The answer has its keys out of order, an unknown `extra`, a null `built_at` and no `build_id`.
  // The reply must restore the record's order, drop `extra` and give null for both missing values.
  h.service().script("POST", "/api/sync/publish",
                     answer(200, R"({"success":true,"data":{"built_at":null,"files_deleted":-2,"extra":[1],)"
                                 R"("files_published":7,"published_at":"2026-01-01T00:00:00Z"}})"));
  log::Capture capture;
  EXPECT_EQ(h.call("publish_site"),
            ok(R"({"published_at":"2026-01-01T00:00:00Z","files_published":7,"files_deleted":-2,"build_id":null,"built_at":null})"));
  // The command and the client each log the start and the end, so the command's lines must enclose
  // the client's.
  EXPECT_EQ(info_lines(capture), (std::vector<std::string>{
                                     std::string(kCommandsLog) + " Publishing latest build",
                                     std::string(kApiLog) + " Publishing latest build",
                                     std::string(kApiLog) + " Publish completed: 7 files (deleted -2)",
                                     std::string(kCommandsLog) + " Publish completed: 7 files (deleted -2)",
                                 }));
  EXPECT_EQ(h.requests(), std::vector<std::string>{"POST /api/sync/publish"});
}

TEST(PublishSite, FailuresAreServerErrorsWithTheClientsText) {
  struct Case {
    int status;
    std::string body;
    std::string reply;
  };
  // Both decode cases stop at column 64 because 1.5 and "1" are each three characters wide,
  // filling columns 62 to 64. The third has no `error` text and falls back to "Unknown error"; the
  // last passes on the plain body of a 409.
  const Case cases[] = {
      {200, R"({"success":true,"data":{"published_at":"t","files_published":1.5,"files_deleted":0}})",
       "Server error: error decoding response body: invalid type: floating point `1.5`, expected i64 at line 1 column 64"},
      {200, R"({"success":true,"data":{"published_at":"t","files_published":"1","files_deleted":0}})",
       "Server error: error decoding response body: invalid type: string \"1\", expected i64 at line 1 column 64"},
      {200, R"({"success":false,"data":{"published_at":"t","files_published":1,"files_deleted":0}})",
       "Server error: API error: Unknown error"},
      {409, "no build yet", "Server error: Request failed: 409 Conflict - no build yet"},
  };
  for (const Case& c : cases) {
    SiteHarness h;
    h.service().script("POST", "/api/sync/publish", answer(c.status, c.body));
    log::Capture capture;
    EXPECT_EQ(h.call("publish_site"), rejected(c.reply)) << c.body;
    // The completion line is written after the client call succeeds, so a failure leaves the start
    // line alone.
    EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog), std::vector<std::string>{"Publishing latest build"});
  }
}

TEST(TriggerBuild, WithoutAFolderNothingIsSent) {
  SiteHarness h;
  h.state().current_folder->set(std::nullopt);
  EXPECT_EQ(h.call("trigger_build"), rejected("No folder selected"));
  // Checked for `force_rebuild` too, where a request sent before the folder test would already
  // have deleted something.
  EXPECT_EQ(h.call("force_rebuild"), rejected("No folder selected"));
  EXPECT_TRUE(h.requests().empty());
}

// The folder on disk is described as it is: the stored project structure
// (ignore rules, instructions) plays no part, dot names and _page.txt are
// left out, and a long file list is cut at 100.
TEST(TriggerBuild, DescribesTheFolderOnDiskWithoutTheStoredStructure) {
  SiteHarness h;
  const auto& f = h.folder();
  f.write("a.md", "a");
  f.write("about.md", "about");
  f.write("_page.txt", "  Site prompt \n");
  f.write(".env", "SECRET=1");
  f.write(".git/config", "[core]");
  f.write("docs/_page.txt", "\tDocs prompt\n");
  f.write("docs/b.md", "b");
  f.write("docs/.hidden.md", "h");
  f.write("docs/.cache/x", "x");
  std::filesystem::create_directory(f / "empty");
  std::set<std::string> many;
  // Names f0.md to f100.md, 101 files, one more than the list may hold.
  for (int i = 0; i < 101; ++i) {
    std::string name = "f" + std::to_string(i) + ".md";
    f.write("many/" + name, "m");
    many.insert(name);
  }
  // These three calls store rules that would change the result if they were used: about.md and the
  // other .md files would vanish, and docs would take its prompt from the structure.
  ASSERT_TRUE(h.call("ignore_file", R"({"path":"about.md"})").ok);
  ASSERT_TRUE(h.call("add_ignore_pattern", R"({"pattern":"*.md"})").ok);
  ASSERT_TRUE(h.call("set_folder_instructions", R"({"path":"docs","instructions":"From the structure"})").ok);

  log::Capture capture;
  Reply reply = h.call("trigger_build");
  ASSERT_TRUE(reply.ok) << reply.json;
  BuildRequest sent = sent_build(h);
  EXPECT_EQ(sent.user_id, "user-stored");
  const ProjectContextNode& root = sent.root;
  EXPECT_EQ(root.path, "/");
  EXPECT_EQ(as_set(root.files), (std::set<std::string>{"a.md", "about.md"}));
  // The file holds "  Site prompt \n"; surrounding blanks and the line end are trimmed.
  EXPECT_EQ(root.prompt, "Site prompt");
  // Absent because the list is complete; the `many` folder below shows the count given when a list
  // is cut.
  EXPECT_EQ(root.file_count, std::nullopt);
  ASSERT_EQ(child_names(root), (std::set<std::string>{"docs", "empty", "many"}));

  const ProjectContextNode& docs = root.children.at("docs");
  EXPECT_EQ(docs.path, "/docs");
  EXPECT_EQ(as_set(docs.files), std::set<std::string>{"b.md"});
  EXPECT_EQ(docs.prompt, "Docs prompt");
  EXPECT_TRUE(docs.children.empty());

  const ProjectContextNode& empty = root.children.at("empty");
  EXPECT_EQ(empty.path, "/empty");
  EXPECT_TRUE(empty.files.empty());
  // A folder without _page.txt has no prompt at all, as opposed to an empty one.
  EXPECT_EQ(empty.prompt, std::nullopt);

  const ProjectContextNode& cut = root.children.at("many");
  EXPECT_EQ(cut.files.size(), 100u);
  std::set<std::string> listed = as_set(cut.files);
  // The set is as large as the list, so no name appears twice among the 100.
  EXPECT_EQ(listed.size(), 100u);
  // Which file is left out is not fixed, so the test asks for a subset. std::includes needs sorted
  // ranges, which std::set provides.
  EXPECT_TRUE(std::includes(many.begin(), many.end(), listed.begin(), listed.end()));
  EXPECT_EQ(cut.file_count, 101u);

  auto parsed = json::Value::parse(reply.json);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(keys_of(*parsed), std::vector<std::string>{"job_id"});
  const std::string job_id = parsed->find("job_id")->as_string();
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Triggering build for folder: " + quote_text(f.path().native()),
                                      "Build triggered, job_id: " + job_id}));
  // The harness starts with a stored user id, so no GET /api/status comes before the build.
  EXPECT_EQ(h.requests(), std::vector<std::string>{"POST /api/sync/build"});
}

TEST(TriggerBuild, TheUserIdIsFetchedOnceAndStoredBeforeTheBuildIsAsked) {
  SiteHarness h(SiteAccount{.user_id = std::nullopt});
  auto gate = std::make_shared<tavio::testing::Hold>();
  // Holds the build request at the service, leaving time to look at the disk while the command is
  // still waiting for its answer.
  h.service().script("POST", "/api/sync/build", tavio::testing::Script{.hold = gate});
  // Runs on another thread because the call blocks until the gate is released.
  auto first = std::async(std::launch::async, [&] { return h.call("trigger_build"); });
  ASSERT_TRUE(gate->wait_reached());
  // Read between arrival and release: an id found here was stored before the build was answered,
  // not as a result of its success.
  const json::Value credentials = h.credentials_on_disk();
  const json::Value* stored_id = credentials.find("user_id");
  ASSERT_TRUE(stored_id && stored_id->is_string());
  gate->release();
  ASSERT_TRUE(first.get().ok);

  ASSERT_TRUE(h.call("trigger_build").ok);
  // Two builds but one status request: the second call takes the id from the first.
  EXPECT_EQ(h.requests(),
            (std::vector<std::string>{"GET /api/status", "POST /api/sync/build", "POST /api/sync/build"}));
  EXPECT_EQ(sent_build(h, 0).user_id, stored_id->as_string());
  EXPECT_EQ(sent_build(h, 1).user_id, stored_id->as_string());
}

TEST(TriggerBuild, FailuresOfEachStep) {
  struct Case {
    const char* name;
    std::function<void(SiteHarness&)> arrange;
    std::vector<std::string> requests;
    std::string reply;  // a prefix where the system's text follows
    bool exact;
  };
  // Ordered by the step that fails: user id, project context, then the build request. In the third
  // case column 33 is the brace closing `data`, where the decoder learns that `job_id` is missing.
  const Case cases[] = {
      {"status without user id",
       [](SiteHarness& h) {
         h.service().script("GET", "/api/status", answer(200, R"({"success":true,"data":{"connected":true}})"));
       },
       {"GET /api/status"},
       "Server error: Server did not return user_id. Your session may be invalid. Please run `tavio login` again.",
       true},
      {"folder gone from disk", [](SiteHarness& h) { h.state().current_folder->set(h.folder() / "gone"); },
       {"GET /api/status"}, "Internal error: Failed to build context: No such file or directory (os error 2)", true},
      {"build answer without job id",
       [](SiteHarness& h) {
         h.service().script("POST", "/api/sync/build", answer(200, R"({"success":true,"data":{"id":"j"}})"));
       },
       {"GET /api/status", "POST /api/sync/build"},
       "Server error: error decoding response body: missing field `job_id` at line 1 column 33", true},
      {"build refused",
       [](SiteHarness& h) {
         h.service().script("POST", "/api/sync/build", answer(200, R"({"success":false,"data":{"job_id":"j"},"error":"busy"})"));
       },
       {"GET /api/status", "POST /api/sync/build"}, "Server error: API error: busy", true},
  };
  for (const Case& c : cases) {
    // Without a stored id each case begins with the status request, so that step can fail as well.
    SiteHarness h(SiteAccount{.user_id = std::nullopt});
    c.arrange(h);
    log::Capture capture;
    Reply reply = h.call("trigger_build");
    EXPECT_FALSE(reply.ok) << c.name;
    if (c.exact) {
      EXPECT_EQ(reply, rejected(c.reply)) << c.name;
    } else {
      EXPECT_TRUE(reply.json.starts_with("\"" + c.reply)) << c.name << ": " << reply.json;
    }
    EXPECT_EQ(h.requests(), c.requests) << c.name;
    EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog).size(), 1u) << c.name;  // the start line only
  }
}

// Something of each kind generated on the service.
void fill_site(SiteHarness& h) {
  // The counts differ by kind (2 components, 1 craft page, 3 site pages, 5 baseline files), so a
  // count put in the wrong reply field would show.
  h.service().set_component("header.html", "<header>");
  h.service().set_component("footer.html", "<footer>");
  h.service().set_html_page("index.html", "<p>");
  h.service().set_site_page("a.html", "<a>");
  h.service().set_site_page("b.html", "<b>");
  h.service().set_site_page("c.html", "<c>");
  h.service().set_baseline_file_count(5);
}

TEST(ForceRebuild, DeletesInOrderThenBuildsAndAnswersTheCounts) {
  SiteHarness h(SiteAccount{.user_id = std::nullopt});
  fill_site(h);
  {
    // Puts one edited page and one unedited page in the local index, in a block of its own so that
    // this handle is closed before the command runs.
    auto index = Indexer::open(h.state().db_path, h.folder().path());
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->upsert_html_page("pages", "index.html", "<p>edited</p>", true));
    ASSERT_TRUE(index->upsert_html_page("site", "a.html", "<a>", false));
  }
  auto cached = [&] {
    // Opens the index anew each time, so the comparison sees what is stored and not what an
    // earlier handle remembered.
    auto index = Indexer::open(h.state().db_path, h.folder().path());
    EXPECT_TRUE(index);
    return std::pair{index->html_page("pages", "index.html").value(), index->html_page("site", "a.html").value()};
  };
  auto before = cached();
  log::Capture capture;

  Reply reply = h.call("force_rebuild");
  ASSERT_TRUE(reply.ok) << reply.json;
  auto parsed = json::Value::parse(reply.json);
  ASSERT_TRUE(parsed);
  // The reply starts with craft pages although components are deleted first; the requests below
  // show the order of the run.
  EXPECT_EQ(keys_of(*parsed), (std::vector<std::string>{"deleted_craft_pages", "deleted_site_pages",
                                                        "deleted_components", "deleted_baseline", "job_id"}));
  const std::string job_id = parsed->find("job_id")->as_string();
  EXPECT_EQ(reply, ok(R"({"deleted_craft_pages":1,"deleted_site_pages":3,"deleted_components":2,"deleted_baseline":5,)"
                      R"("job_id":")" + job_id + R"("})"));
  EXPECT_EQ(h.requests(), (std::vector<std::string>{"POST /api/sync/delete-components", "POST /api/sync/delete-craft-pages",
                                                    "POST /api/sync/delete-site-pages", "POST /api/sync/delete-baseline",
                                                    "GET /api/status", "POST /api/sync/build"}));
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Force rebuild: Starting for folder " + quote_text(h.folder().path().native()),
                                      "Force rebuild: Deleted 2 components", "Force rebuild: Deleted 1 craft pages",
                                      "Force rebuild: Deleted 3 site pages", "Force rebuild: Deleted 5 baseline files",
                                      "Force rebuild: Build triggered, job_id: " + job_id}));
  // The rebuild clears the service's content and must leave the local index as it was, the edited
  // page included.
  EXPECT_EQ(cached(), before);
  EXPECT_TRUE(h.service().components().empty());
  EXPECT_TRUE(h.service().site_pages().empty());
}

// Each step fails in turn: the requests before it were sent, none after it.
TEST(ForceRebuild, TheFirstFailingStepEndsTheCall) {
  // The complete run in order. A case expects the first `sent` entries of it, the failing request
  // included.
  const std::vector<std::string> all = {"POST /api/sync/delete-components", "POST /api/sync/delete-craft-pages",
                                        "POST /api/sync/delete-site-pages", "POST /api/sync/delete-baseline",
                                        "GET /api/status", "POST /api/sync/build"};
  struct Case {
    std::string route;  // "METHOD /path" scripted to fail; empty: the folder is gone
    tavio::testing::Script script;
    std::size_t sent;  // requests of `all` that reach the service
    std::string reply;  // a prefix where the system's text follows
  };
  // The third case answers a count of -1, which an unsigned field cannot take. The case with no
  // route sends 5 requests: four deletions and the status, before the missing folder stops the
  // context from being built.
  const Case cases[] = {
      {all[0], answer(500, "boom"), 1,
       "Server error: Failed to delete components: Request failed: 500 Internal Server Error - boom"},
      {all[1], answer(500, "boom"), 2,
       "Server error: Failed to delete craft pages: Request failed: 500 Internal Server Error - boom"},
      {all[2], answer(200, R"({"success":true,"data":{"deleted":-1}})"), 3,
       "Server error: Failed to delete site pages: error decoding response body"},
      {all[3], answer(200, R"({"success":false,"data":{"deleted":0}})"), 4,
       "Server error: Failed to delete baseline: API error: Unknown error"},
      {all[4], answer(503), 5, "Server error: Request failed: 503 Service Unavailable - "},
      {"", {}, 5, "Internal error: Failed to build context: No such file or directory (os error 2)"},
      {all[5], answer(500, "queue full"), 6, "Server error: Request failed: 500 Internal Server Error - queue full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // A fresh service for each case, so that requests and deletions from one do not count in the
    // next.
    SiteHarness h(SiteAccount{.user_id = std::nullopt});
    fill_site(h);
    if (c.route.empty()) {
      h.state().current_folder->set(h.folder() / "gone");
    } else {
      // Splits at the first blank: "POST /api/sync/build" becomes "POST" and "/api/sync/build".
      auto space = c.route.find(' ');
      h.service().script(c.route.substr(0, space), c.route.substr(space + 1), c.script);
    }

    Reply reply = h.call("force_rebuild");
    EXPECT_FALSE(reply.ok);
    // A rejection is a JSON string, hence the opening quote; the closing one is left out because
    // the cases may give just the start of the text.
    EXPECT_TRUE(reply.json.starts_with("\"" + c.reply)) << reply.json;
    EXPECT_EQ(h.requests(), std::vector<std::string>(all.begin(), all.begin() + c.sent));
    // Holds for the last case too, where the build request is sent but answered with 500.
    EXPECT_TRUE(h.service().build_requests().empty());
  }
}

}  // namespace
}  // namespace tavio::app::testing
