// A folder reached under two names, as a site that links "pages.en" to
// "pages" has it: the service holds each file under both names, and every
// change under the watch, made under either name, reaches both. A link made
// or removed while watching adds or takes away its names. A real folder and
// inotify, index.db and HTTP to the service.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "commands/status_commands.h"
#include "watch/watch_start.h"
#include "watch_test_support.h"

namespace tavio::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;

class FolderLinksUnderTheWatchTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(testing::stop_watch_and_wait(h_.state(), watch_threads_)); }

  void start() {
    auto clock = std::make_shared<testing::TestClock>();
    watch_threads_ =
        testing::threads_made_by([&] { ASSERT_TRUE(start_watch(h_.state(), testing::quick_timing(clock))); });
  }

  std::map<std::string, std::string> stored() {
    std::map<std::string, std::string> files;
    for (const auto& [remote, file] : h_.service().files()) files[remote] = file.content;
    return files;
  }

  // Waits until the service holds exactly `expected`, then for the sync
  // status to say that nothing is pending.
  void expect_stored(const std::map<std::string, std::string>& expected) {
    EXPECT_TRUE(eventually([&] { return stored() == expected; })) << ::testing::PrintToString(stored());
    EXPECT_TRUE(eventually([&] {
      const SyncStatus status = get_sync_status(h_.state());
      return !status.is_syncing && status.pending_files == 0 && status.synced_files == expected.size();
    }));
  }

  testing::WatchHarness h_;
  std::set<std::string> watch_threads_;
};

TEST_F(FolderLinksUnderTheWatchTest, ChangesUnderEitherNameReachBothAndLinksComeAndGo) {
  h_.folder().write("pages/a.md", "a");
  h_.folder().write("pages/b.md", "b");
  h_.folder().write("pages/sub/c.md", "c");
  h_.folder().write("docs/x.md", "x");
  fs::create_directory_symlink("pages", h_.folder() / "pages.en");
  // Cycles the scan does not follow.
  fs::create_directory_symlink("..", h_.folder() / "pages/up");
  fs::create_directory_symlink(".", h_.folder() / "pages/sub/self");
  start();
  std::map<std::string, std::string> expected{
      {"/pages/a.md", "a"},    {"/pages/b.md", "b"},    {"/pages/sub/c.md", "c"}, {"/pages.en/a.md", "a"},
      {"/pages.en/b.md", "b"}, {"/pages.en/sub/c.md", "c"}, {"/docs/x.md", "x"},
  };
  expect_stored(expected);

  // Edits.
  h_.folder().write("pages.en/a.md", "a, edited under the link");
  h_.folder().write("pages/b.md", "b, edited under the folder");
  expected["/pages/a.md"] = expected["/pages.en/a.md"] = "a, edited under the link";
  expected["/pages/b.md"] = expected["/pages.en/b.md"] = "b, edited under the folder";
  expect_stored(expected);

  // New files.
  h_.folder().write("pages.en/new.md", "new under the link");
  h_.folder().write("pages/sub/new.md", "new under the folder");
  expected["/pages/new.md"] = expected["/pages.en/new.md"] = "new under the link";
  expected["/pages/sub/new.md"] = expected["/pages.en/sub/new.md"] = "new under the folder";
  expect_stored(expected);

  // Removals.
  fs::remove(h_.folder() / "pages.en/a.md");
  fs::remove(h_.folder() / "pages/sub/c.md");
  for (const char* gone : {"/pages/a.md", "/pages.en/a.md", "/pages/sub/c.md", "/pages.en/sub/c.md"}) {
    expected.erase(gone);
  }
  expect_stored(expected);

  // A link made while watching, to a folder already watched; then an edit
  // under its target's name.
  fs::create_directory_symlink("docs", h_.folder() / "docs.alias");
  expected["/docs.alias/x.md"] = "x";
  expect_stored(expected);
  h_.folder().write("docs/x.md", "x, edited");
  expected["/docs/x.md"] = expected["/docs.alias/x.md"] = "x, edited";
  expect_stored(expected);

  // A link removed while watching: its names go, the folder's stay and are
  // still followed, and nothing comes back under the link's name.
  fs::remove(h_.folder() / "pages.en");
  std::erase_if(expected, [](const auto& file) { return file.first.starts_with("/pages.en/"); });
  expect_stored(expected);
  h_.folder().write("pages/b.md", "b, edited after the link went");
  expected["/pages/b.md"] = "b, edited after the link went";
  expect_stored(expected);
}

}  // namespace
}  // namespace tavio::app
