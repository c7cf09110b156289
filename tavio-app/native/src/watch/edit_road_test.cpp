// The road of one page's edits as a user walks it: signed in, the folder
// watched, the page built by the service; an edit saved in the editor, an
// edit of another part of the same Markdown file on disk, new text
// appended to it. Each reaches the service's page, and none takes another
// away: a real folder and inotify, index.db, the commands and HTTP to the
// service, whose builds render the pages.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/log.h"
#include "core/reply.h"
#include "core/app_state.h"
#include "core/auto_start_handles.h"
#include "fake_service/site_render.h"
#include "html/dom.h"
#include "json/value.h"
#include "watch/watch_shutdown.h"
#include "watch/watch_start.h"
#include "watch_test_support.h"

namespace tavio::app {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

constexpr std::string_view kHome = "# Home\n\nFirst paragraph.\n\nSecond paragraph.\n";
constexpr std::string_view kEditorText = "First paragraph, <b>edited</b> in the editor.";

// A signed-in application with a watched folder, and a service whose builds
// render the pages.
class SiteRoad {
 public:
  SiteRoad() { h_.service().set_render_builds(true); }
  SiteRoad(const SiteRoad&) = delete;
  SiteRoad& operator=(const SiteRoad&) = delete;
  ~SiteRoad() { EXPECT_TRUE(testing::stop_watch_and_wait(h_.state(), watch_threads_)); }

  void start() {
    watch_threads_ =
        testing::threads_made_by([&] { ASSERT_TRUE(start_watch(h_.state(), testing::quick_timing(clock_))); });
  }
  void stop() { ASSERT_TRUE(testing::stop_watch_and_wait(h_.state(), watch_threads_)); }

  // The folder holds `text` as index.md, the service has it and has built
  // its page.
  void start_built(std::string_view text) {
    h_.folder().write("index.md", std::string(text));
    start();
    ASSERT_TRUE(service_file_holds(text));
    ASSERT_TRUE(h_.call("trigger_build").ok);
    ASSERT_TRUE(eventually([&] { return !service_page().empty(); }));
  }

  bool service_file_holds(std::string_view text) {
    return eventually([&] {
      auto file = h_.service().file("/index.md");
      return file && file->content == text;
    });
  }

  // Writes the file and waits until the service holds it.
  void edit_on_disk(std::string_view text) {
    h_.folder().write("index.md", std::string(text));
    ASSERT_TRUE(service_file_holds(text));
  }

  // What the editor does when it opens the page.
  void open_in_editor() { ASSERT_TRUE(h_.call("get_site_page", R"({"path":"index.html"})").ok); }

  // Lets the quiet time pass; whether a build was asked for.
  bool build_after_quiet_time() {
    const std::size_t builds = h_.service().build_requests().size();
    clock_->advance(31s);
    return eventually([&] { return h_.service().build_requests().size() > builds; });
  }

  std::string service_page() {
    auto pages = h_.service().site_pages();
    return pages.contains("index.html") ? pages["index.html"] : "";
  }
  bool service_page_holds(std::string_view text) {
    return eventually([&] { return service_page().find(text) != std::string::npos; });
  }

  // What the editor does: reads the page, keeps its edit as the page's
  // save, and asks for a sync that sends it.
  void save_in_editor(std::string_view from, std::string_view to) {
    Reply read = h_.call("get_site_page", R"({"path":"index.html"})");
    ASSERT_TRUE(read.ok) << read.json;
    std::string page = json::Value::parse(read.json)->as_string();
    const auto at = page.find(from);
    ASSERT_NE(at, std::string::npos) << page;
    page.replace(at, from.size(), to);
    json::Value args;
    args["path"] = "index.html";
    args["html"] = page;
    ASSERT_TRUE(h_.call_with("cache_site_page", std::move(args)).ok);
    ASSERT_TRUE(h_.call("trigger_sync").ok);
  }

  testing::WatchHarness h_;
  std::shared_ptr<testing::TestClock> clock_ = std::make_shared<testing::TestClock>();
  std::set<std::string> watch_threads_;
};

class EditRoadTest : public ::testing::Test, public SiteRoad {};

TEST_F(EditRoadTest, TheEditorsEditTheDiskEditAndNewTextAllReachTheServicesPage) {
  h_.folder().write("index.md", std::string(kHome));
  start();
  ASSERT_TRUE(eventually([&] { return h_.service().file("/index.md").has_value(); }));
  ASSERT_TRUE(h_.call("trigger_build").ok);
  ASSERT_TRUE(service_page_holds("<p>Second paragraph.</p>"));

  save_in_editor("First paragraph.", kEditorText);
  ASSERT_TRUE(service_page_holds(kEditorText));

  log::Capture log;
  h_.folder().write("index.md", "# Home\n\nFirst paragraph.\n\nSecond paragraph, changed on disk.\n");
  ASSERT_TRUE(service_page_holds("<p>Second paragraph, changed on disk.</p>"));
  EXPECT_NE(service_page().find(kEditorText), std::string::npos) << service_page();

  const std::size_t builds = h_.service().build_requests().size();
  h_.folder().write("index.md",
                    "# Home\n\nFirst paragraph.\n\nSecond paragraph, changed on disk.\n\nThird paragraph, new.\n");
  ASSERT_TRUE(eventually([&] {
    auto file = h_.service().file("/index.md");
    return file && file->content.find("Third paragraph") != std::string::npos;
  }));
  // The new text has no element to take it: the build after the quiet time brings it.
  clock_->advance(31s);
  ASSERT_TRUE(eventually([&] { return h_.service().build_requests().size() > builds; }));
  ASSERT_TRUE(service_page_holds("<p>Third paragraph, new.</p>"));

  const std::string page = service_page();
  EXPECT_NE(page.find(kEditorText), std::string::npos) << page;
  EXPECT_NE(page.find("<p>Second paragraph, changed on disk.</p>"), std::string::npos) << page;
  EXPECT_TRUE(log.messages(log::Level::Warn, "tavio_client::syncer").empty());
}

// An edit that only a build can bring, then one that the forward sync
// carries at once: the second is made on the page the build made, not on
// the copy that the editor opened before it.
TEST(EditRoad, AnEditAfterABuildKeepsWhatTheBuildBrought) {
  struct Case {
    std::string name;
    std::string slow_edit;  // text that no element of the built page takes
    std::string fast_edit;
    std::vector<std::string> shown;
  };
  const std::string home = "# Home\n\n- one\n- two\n\nFirst paragraph.\n";
  const Case cases[] = {
      {"an item added to the list, then the heading edited", "# Home\n\n- one\n- two\n- three\n\nFirst paragraph.\n",
       "# Welcome\n\n- one\n- two\n- three\n\nFirst paragraph.\n", {"<h1>Welcome</h1>", "<li>three</li>"}},
      {"a paragraph appended, then the first paragraph edited",
       "# Home\n\n- one\n- two\n\nFirst paragraph.\n\nLast paragraph.\n",
       "# Home\n\n- one\n- two\n\nFirst paragraph, edited.\n\nLast paragraph.\n",
       {"<p>First paragraph, edited.</p>", "<p>Last paragraph.</p>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiteRoad road;
    road.start_built(home);
    road.open_in_editor();

    road.edit_on_disk(c.slow_edit);
    ASSERT_TRUE(road.build_after_quiet_time());
    ASSERT_TRUE(road.service_page_holds(c.shown.back()));

    const std::size_t builds = road.h_.service().build_requests().size();
    road.edit_on_disk(c.fast_edit);
    ASSERT_TRUE(road.service_page_holds(c.shown.front()));
    EXPECT_EQ(road.h_.service().build_requests().size(), builds) << "the forward sync carries it at once";
    for (const std::string& text : c.shown) EXPECT_NE(road.service_page().find(text), std::string::npos) << text;

    // and the next build keeps both.
    ASSERT_TRUE(road.h_.call("trigger_build").ok);
    for (const std::string& text : c.shown) EXPECT_NE(road.service_page().find(text), std::string::npos) << text;
  }
}

// With no page cached, the forward sync has nothing to rewrite: each edit
// reaches the page through a build.
TEST_F(EditRoadTest, EditsOfAPageNeverOpenedReachItThroughABuild) {
  start_built("# Home\n\nFirst paragraph.\n\nSecond paragraph.\n");
  edit_on_disk("# Home\n\nFirst paragraph, edited.\n\nSecond paragraph.\n");
  ASSERT_TRUE(build_after_quiet_time());
  ASSERT_TRUE(service_page_holds("<p>First paragraph, edited.</p>"));

  edit_on_disk("# Home\n\nFirst paragraph, edited.\n\nSecond paragraph, edited.\n");
  ASSERT_TRUE(build_after_quiet_time());
  ASSERT_TRUE(service_page_holds("<p>Second paragraph, edited.</p>"));
  EXPECT_NE(service_page().find("<p>First paragraph, edited.</p>"), std::string::npos);
}

// Edits made while no watch ran are uploaded when the next one starts, at
// launch or by "Start Sync" after a sign-in, and a build brings them to the
// page.
TEST(EditRoad, EditsMadeWhileNoWatchRanReachThePage) {
  for (const bool at_launch : {true, false}) {
    SCOPED_TRACE(at_launch ? "auto-start at launch" : "Start Sync");
    SiteRoad road;
    road.start_built("# Home\n\nFirst paragraph.\n");
    road.open_in_editor();
    road.stop();
    road.h_.folder().write("index.md", "# Home\n\nFirst paragraph, edited while closed.\n");
    if (at_launch) {
      road.watch_threads_ = testing::threads_made_by(
          [&] { auto_start_watch(auto_start_handles(road.h_.state()), testing::quick_timing(road.clock_)); });
    } else {
      road.start();
    }
    ASSERT_TRUE(road.service_file_holds("# Home\n\nFirst paragraph, edited while closed.\n"));
    ASSERT_TRUE(road.build_after_quiet_time());
    ASSERT_TRUE(road.service_page_holds("<p>First paragraph, edited while closed.</p>"));
  }
}

// The cached page is read again before it is rewritten: an edit of a block
// on disk replaces no edit there, though the page was cached before the
// service built it again, unless the editor made one.
TEST_F(EditRoadTest, OnlyABlockEditedInTheEditorIsWarnedOfWhenItsSourceChanges) {
  const auto home = [](std::string_view heading, std::string_view items, std::string_view tail) {
    return fmt::format("# {} {{.text-4xl}}\n\n{}\n\nSee [the site](https://x.org/) ![logo](/logo-64.png){}.\n",
                       heading, items, tail);
  };
  start_built(home("Home", "- one\n- two", ""));
  open_in_editor();
  stop();
  h_.folder().write("index.md", home("Home", "- one\n- 2", ""));
  start();
  ASSERT_TRUE(service_file_holds(home("Home", "- one\n- 2", "")));
  ASSERT_TRUE(h_.call("trigger_build").ok);
  ASSERT_TRUE(service_page_holds("<li>2</li>"));

  log::Capture log;
  const std::size_t builds = h_.service().build_requests().size();
  edit_on_disk(home("Home, edited", "- one\n- 2", ""));
  ASSERT_TRUE(service_page_holds("Home, edited"));
  edit_on_disk(home("Home, edited", "- one, edited\n- 2", ""));
  ASSERT_TRUE(service_page_holds("<li>one, edited</li>"));
  edit_on_disk(home("Home, edited", "- one, edited\n- 2", ", edited"));
  ASSERT_TRUE(service_page_holds(", edited.</p>"));
  EXPECT_EQ(h_.service().build_requests().size(), builds) << "the forward sync carries the edits at once";
  EXPECT_TRUE(log.messages(log::Level::Warn, "tavio_client::syncer").empty());

  save_in_editor("<li>2</li>", "<li>2, in the editor</li>");
  ASSERT_TRUE(service_page_holds("2, in the editor"));
  edit_on_disk(home("Home, edited", "- one, on disk\n- 2", ", edited"));
  ASSERT_TRUE(service_page_holds("one, on disk"));
  EXPECT_EQ(log.messages(log::Level::Warn, "tavio_client::syncer").size(), 1u);
}

// Each element of the page mapped to a stretch of a source: its id, its
// source and the stretch as the editor counts it.
std::vector<std::string> source_mapping(std::string_view page) {
  auto document = html::parse_document(page);
  if (!document) return {document.error().message()};
  std::vector<std::string> mapped;
  html::visit_elements(**document, [&](html::Node& element) {
    const std::string* file = element.attribute("data-source-file");
    const std::string* start = element.attribute("data-source-start");
    const std::string* end = element.attribute("data-source-end");
    const std::string* id = element.attribute("id");
    if (file != nullptr && start != nullptr && end != nullptr) {
      mapped.push_back(fmt::format("{} {} {}-{}", id != nullptr ? *id : "", *file, *start, *end));
    }
    return false;
  });
  return mapped;
}

// A disk edit that the forward sync carries at once leaves the page mapped
// to the file as a build of the new text maps it, so that the editor finds
// each block's stretch of the Markdown where it now is.
TEST(EditRoad, ADiskEditMovesTheSourceStretchesOfTheBlocksAfterIt) {
  struct Case {
    std::string name;
    std::string before;
    std::string after;
    std::string shown;  // what the edit puts on the page
  };
  const Case cases[] = {
      {"the heading lengthened", "# Home\n\nFirst paragraph.\n\nSecond paragraph.\n",
       "# My Longer Home\n\nFirst paragraph.\n\nSecond paragraph.\n", "My Longer Home"},
      {"the first paragraph shortened", "# Home\n\nFirst paragraph, long.\n\nSecond paragraph.\n\n- one\n",
       "# Home\n\nFirst.\n\nSecond paragraph.\n\n- one\n", "<p>First.</p>"},
      {"as many bytes, fewer characters", "# Home\n\nFirst paragraph.\n", "# Ho\u00e9\n\nFirst paragraph.\n",
       "Ho\u00e9"},
      {"text outside ASCII before a later block", "# Home\n\n\u00dcber \U0001F600 uns.\n\nLast paragraph.\n",
       "# Our \u00e4\u00f6 Home\n\n\u00dcber \U0001F600 uns.\n\nLast paragraph.\n", "Our \u00e4\u00f6 Home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiteRoad road;
    road.start_built(c.before);
    road.open_in_editor();

    const std::size_t builds = road.h_.service().build_requests().size();
    road.edit_on_disk(c.after);
    ASSERT_TRUE(road.service_page_holds(c.shown));
    ASSERT_EQ(road.h_.service().build_requests().size(), builds) << "the forward sync carries it at once";

    const auto built = tavio::testing::fake::render_site({{"index.md", c.after}});
    EXPECT_EQ(source_mapping(road.service_page()), source_mapping(built.pages.at("index.html")));
  }
}

}  // namespace
}  // namespace tavio::app
