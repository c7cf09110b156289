// The road of one page's edits as a user walks it: signed in, the folder
// watched, the page built by the service; an edit saved in the editor, an
// edit of another part of the same Markdown file on disk, new text
// appended to it. Each reaches the service's page, and none takes another
// away: a real folder and inotify, index.db, the commands and HTTP to the
// service, whose builds render the pages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/log.h"
#include "core/reply.h"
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

class EditRoadTest : public ::testing::Test {
 protected:
  EditRoadTest() { h_.service().set_render_builds(true); }
  void TearDown() override { EXPECT_TRUE(testing::stop_watch_and_wait(h_.state(), watch_threads_)); }

  void start() {
    watch_threads_ =
        testing::threads_made_by([&] { ASSERT_TRUE(start_watch(h_.state(), testing::quick_timing(clock_))); });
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

}  // namespace
}  // namespace tavio::app
