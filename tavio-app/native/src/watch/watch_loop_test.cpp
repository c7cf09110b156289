#include "watch/watch_loop.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "commands/status_commands.h"
#include "core/reply.h"
#include "file_size_limit.h"
#include "index_test_support.h"
#include "indexer/indexer.h"
#include "watch/watch_start.h"
#include "watch_test_support.h"

namespace tavio::app {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TestClock;
using testing::WatchHarness;

bool uploaded(const tavio::testing::FakeService& service, std::string_view path, std::string_view body) {
  auto uploads = service.uploads();
  return std::any_of(uploads.begin(), uploads.end(),
                     [&](const tavio::testing::ReceivedUpload& u) { return u.path == path && u.body == body; });
}

class WatchLoopTest : public ::testing::Test {
 protected:
  // Waits until the watch loop has recorded `n` changes in all.
  bool changes_recorded(long n) {
    return eventually([&] {
      auto messages = log_.messages(log::Level::Debug, "tavio_client::syncer");
      return std::count(messages.begin(), messages.end(), "Change recorded, architect trigger pending") >= n;
    });
  }
  void start() { start(testing::quick_timing(clock_)); }
  void start(const WatchTiming& timing) {
    watch_threads_ = testing::threads_made_by([&] { ASSERT_TRUE(start_watch(h_.state(), timing)); });
  }
  std::string status() { return h_.call("get_sync_status").json; }
  void TearDown() override { EXPECT_TRUE(testing::stop_watch_and_wait(h_.state(), watch_threads_)); }

  log::Capture log_;
  WatchHarness h_;
  std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
  std::set<std::string> watch_threads_;
};

TEST_F(WatchLoopTest, EditedMarkdownIsReindexedForwardedIntoCachedPagesAndUploaded) {
  h_.folder().write("post.md", "# Title\n\nOld text.\n");
  h_.service().set_chunk_manifest(
      R"({"version":1,"buildId":"b1","builtAt":"","chunks":)"
      R"({"intro":{"file":"post.md","start":9,"end":18,"content":"Old text."}}})");
  {
    // The service holds the page as cached.
    const std::string page = R"(<html><body><div id="intro">Old text.</div></body></html>)";
    h_.service().set_html_page("/index.html", page);
    auto index = Indexer::open(h_.state().db_path, h_.folder().path());
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->upsert_html_page("pages", "/index.html", page, false));
  }
  start();
  ASSERT_TRUE(eventually([&] { return uploaded(h_.service(), "/post.md", "# Title\n\nOld text.\n"); }));

  log::Capture log;
  h_.folder().write("post.md", "# Title\n\nNew words here.\n");
  ASSERT_TRUE(eventually([&] { return uploaded(h_.service(), "/post.md", "# Title\n\nNew words here.\n"); }));
  ASSERT_TRUE(eventually([&] {
    auto pages = h_.service().html_pages();
    return pages.contains("/index.html") && pages["/index.html"].find("New words here.") != std::string::npos;
  }));

  auto index = Indexer::open(h_.state().db_path, h_.folder().path());
  ASSERT_TRUE(index);
  auto row = index->file_record("post.md");
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->sha256_hash, sha256_hex("# Title\n\nNew words here.\n"));
  EXPECT_TRUE(eventually([&] {
    auto page = index->html_page("pages", "/index.html");
    return page && *page && !(*page)->dirty && (*page)->content.find("New words here.") != std::string::npos;
  }));
  // An edit of a known file is no change for the build trigger.
  EXPECT_FALSE(log.contains(log::Level::Debug, "tavio_client::syncer", "Change recorded, architect trigger pending"));
}

// Two saves of the same size that the file system stamps with one second,
// the first indexed within that second: the second save still travels. A
// stamp ahead of the clock makes "within that second" hold however slow the
// test machine is.
TEST_F(WatchLoopTest, SecondSaveInTheSecondOfTheFirstIsUploaded) {
  start();
  const int64_t second = static_cast<int64_t>(::time(nullptr)) + 60;
  const auto path = h_.folder().write("note.md", "first");
  tavio::testing::set_mtime(path, second);
  ASSERT_TRUE(eventually([&] { return uploaded(h_.service(), "/note.md", "first"); }));

  h_.folder().write("note.md", "other");
  tavio::testing::set_mtime(path, second);
  EXPECT_TRUE(eventually([&] {
    auto stored = h_.service().file("/note.md");
    return stored && stored->content == "other";
  }));
}

// Changes made while index.db has no room are owed: counted as pending, and
// uploaded once there is room again, with the next batch or, without one,
// after the retry time.
TEST_F(WatchLoopTest, ChangesThatCouldNotBeIndexedArriveOnceThereIsRoom) {
  struct Case {
    std::string name;
    bool next_batch;  // else no other change comes
  };
  for (const Case& c : {Case{"batch", true}, Case{"timer", false}}) {
    SCOPED_TRACE(c.name);
    const std::string known = c.name + "-known.md";
    const std::string made = c.name + "-made.md";
    WatchTiming timing = testing::quick_timing(clock_);
    timing.unindexed_retry = c.next_batch ? std::chrono::milliseconds(1h) : 300ms;
    h_.folder().write(known, "old text");
    start(timing);
    ASSERT_TRUE(eventually([&] { return uploaded(h_.service(), "/" + known, "old text"); }));

    {
      tavio::testing::FileSizeLimit full(1024);  // the index's next page does not fit
      h_.folder().write(known, "new text");
      h_.folder().write(made, "made");
      EXPECT_TRUE(eventually([&] { return status().contains(R"("pending_files":2,)"); })) << status();
    }
    if (c.next_batch) {
      std::this_thread::sleep_for(500ms);  // passes without a batch try nothing
      EXPECT_FALSE(h_.service().file("/" + made));
      h_.folder().write(c.name + "-later.md", "later");
    }
    EXPECT_TRUE(eventually([&] {
      auto stored = h_.service().file("/" + known);
      return stored && stored->content == "new text" && h_.service().file("/" + made);
    }));
    EXPECT_TRUE(eventually([&] { return status().contains(R"("pending_files":0,)"); })) << status();
    EXPECT_TRUE(testing::stop_watch_and_wait(h_.state(), watch_threads_));
  }
}

TEST_F(WatchLoopTest, NewFileIsUploadedAndOneBuildFollowsTheQuietTime) {
  start();
  h_.folder().write("notes.txt", "hello");
  ASSERT_TRUE(changes_recorded(1));
  EXPECT_TRUE(uploaded(h_.service(), "/notes.txt", "hello"));
  EXPECT_TRUE(h_.state().last_sync->get().has_value());
  EXPECT_TRUE(h_.service().build_requests().empty());

  clock_->advance(31s);
  ASSERT_TRUE(eventually([&] { return h_.service().build_requests().size() == 1; }));
  // Many more checks pass; none asks again.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(h_.service().build_requests().size(), 1u);
}

TEST_F(WatchLoopTest, ChangeDuringTheQuietTimePostponesTheBuild) {
  start();
  h_.folder().write("a.txt", "a");
  ASSERT_TRUE(changes_recorded(1));
  clock_->advance(20s);
  h_.folder().write("b.txt", "b");
  ASSERT_TRUE(changes_recorded(2));

  clock_->advance(15s);  // 35 s after the first change, 15 s after the second
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(h_.service().build_requests().empty());

  clock_->advance(16s);
  ASSERT_TRUE(eventually([&] { return h_.service().build_requests().size() == 1; }));
}

TEST_F(WatchLoopTest, FailedBuildRequestIsLoggedOnceAndNotRepeated) {
  h_.service().script("POST", "/api/sync/build", {.reply = tavio::testing::Reply{.status = 500, .body = "busy"},
                                                  .times = tavio::testing::Script::kForever});
  start();
  h_.folder().write("c.txt", "c");
  ASSERT_TRUE(changes_recorded(1));
  clock_->advance(31s);
  ASSERT_TRUE(eventually([&] { return !log_.messages(log::Level::Error, kCommandsLog).empty(); }));
  std::this_thread::sleep_for(200ms);  // many more checks
  auto errors = log_.messages(log::Level::Error, kCommandsLog);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Architect trigger error: Request failed: 500")) << errors[0];
  EXPECT_EQ(h_.service().journal("POST", "/api/sync/build").size(), 1u);
}

TEST_F(WatchLoopTest, RemovedFileIsDeletedOnTheServerAndInTheIndex) {
  h_.folder().write("old.txt", "bye");
  h_.folder().write("stays.txt", "here");  // a folder left empty proves nothing
  start();
  ASSERT_TRUE(eventually([&] { return h_.service().file("/old.txt").has_value(); }));

  std::filesystem::remove(h_.folder() / "old.txt");
  ASSERT_TRUE(eventually([&] { return !h_.service().file("/old.txt").has_value(); }));
  auto index = Indexer::open(h_.state().db_path, h_.folder().path());
  ASSERT_TRUE(index);
  EXPECT_TRUE(eventually([&] {
    auto row = index->file_record("old.txt");
    return row && !*row;
  }));
  // A removal is a change: the build follows its quiet time.
  ASSERT_TRUE(changes_recorded(1));
  clock_->advance(31s);
  EXPECT_TRUE(eventually([&] { return h_.service().build_requests().size() == 1; }));
}

// ~/.sites/blog: the dot name above the bound folder hides nothing.
TEST_F(WatchLoopTest, FolderBelowADotFolderUploadsSavedFiles) {
  const std::filesystem::path blog = h_.folder() / ".sites" / "blog";
  std::filesystem::create_directories(blog);
  h_.state().current_folder->set(blog);
  start();
  ASSERT_TRUE(h_.state().is_watching->get());

  h_.folder().write(".sites/blog/post.md", "saved");
  EXPECT_TRUE(eventually([&] { return uploaded(h_.service(), "/post.md", "saved"); }));
}

// What happens to a watched site, and what the watch must then delete on the
// service.
struct WatchAccident {
  const char* name;
  std::function<void(const std::filesystem::path& folder)> happen;
  std::vector<std::string> deleted;  // request bodies, sorted
  const char* held;                  // part of the reason shown in the status, or null
  bool still_watched = true;         // the folder the watch started on is still there
};

void empty_folder(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

class WatchedSite : public WatchLoopTest, public ::testing::WithParamInterface<WatchAccident> {
 protected:
  static constexpr int kTopFiles = 24;
  static constexpr int kFiles = kTopFiles + 3;

  // Both: the loop has handled the batch and run its full sync. The status
  // is read before the marker goes in: the marker is a file to sync, and the
  // sync after it judges the folder with it.
  bool settled() {
    // The first change is the start's: its sync uploaded the sources.
    if (!changes_recorded(2)) return false;
    // The command's own answer; through the dispatcher it would leave a
    // worker thread that the teardown's thread count does not expect.
    status_ = to_json_reply(get_sync_status(h_.state()));
    if (!GetParam().still_watched) return true;
    // Batches are handled in order: once a later file is uploaded, every
    // batch of the accident has been.
    h_.folder().write("marker.md", "m");
    return eventually([&] { return uploaded(h_.service(), "/marker.md", "m"); });
  }
  // The paths asked for, each once: when the accident's events come in two
  // batches, the first batch's full sync deletes the rest as orphans, and
  // the second batch's handler asks for them again (the orphan step leaves
  // the index as it is).
  std::vector<std::string> deleted() {
    std::set<std::string> bodies;
    for (const auto& request : h_.service().journal("POST", "/api/sync/delete")) bodies.insert(request.body);
    return {bodies.begin(), bodies.end()};
  }

  std::string status_;  // once the accident's batch was handled
};

TEST_P(WatchedSite, DeletesOnlyWhatTheFolderProvesGone) {
  for (int i = 0; i < kTopFiles; ++i) h_.folder().write(fmt::format("p{:02}.md", i), "post");
  for (const char* name : {"docs/a.md", "docs/b.md", "docs/deep/c.md"}) h_.folder().write(name, "doc");
  start();
  ASSERT_EQ(h_.service().files().size(), static_cast<size_t>(kFiles));
  h_.service().clear_journal();

  GetParam().happen(h_.folder().path());
  ASSERT_TRUE(settled());

  EXPECT_EQ(deleted(), GetParam().deleted);
  EXPECT_EQ(h_.service().files().size(), kFiles - GetParam().deleted.size() + (GetParam().still_watched ? 1 : 0));
  const std::string& status = status_;
  if (GetParam().held == nullptr) {
    EXPECT_NE(status.find(R"("deletion_held":null)"), std::string::npos) << status;
    return;
  }
  EXPECT_NE(status.find(R"("deletion_held":")"), std::string::npos) << status;
  EXPECT_NE(status.find(GetParam().held), std::string::npos) << status;
  auto warnings = log_.messages(log::Level::Warn, "tavio_client::syncer");
  EXPECT_TRUE(std::ranges::any_of(
      warnings, [held = GetParam().held](const std::string& w) { return w.find(held) != w.npos; }));
  // Held deletions keep their rows until the owner confirms them.
  auto index = Indexer::open(h_.state().db_path, h_.folder().path());
  ASSERT_TRUE(index);
  EXPECT_TRUE(*index->file_record("p00.md"));
}

INSTANTIATE_TEST_SUITE_P(
    Accidents, WatchedSite,
    ::testing::Values(
        WatchAccident{"ReplacedByAnEmptyFolder",
                      [](const std::filesystem::path& folder) {
                        std::filesystem::remove_all(folder);
                        std::filesystem::create_directory(folder);
                      },
                      {},
                      "is another folder than when the sync began",
                      false},
        WatchAccident{"Emptied", empty_folder, {}, "holds no file to sync"},
        WatchAccident{"MostFilesDeleted",
                      [](const std::filesystem::path& folder) {
                        for (int i = 0; i < 20; ++i) std::filesystem::remove(folder / fmt::format("p{:02}.md", i));
                      },
                      {},
                      "20 of the 27 synced files are gone"},
        WatchAccident{"TwoFilesDeleted",
                      [](const std::filesystem::path& folder) {
                        std::filesystem::remove(folder / "p00.md");
                        std::filesystem::remove(folder / "docs/deep/c.md");
                      },
                      {R"({"path":"/docs/deep/c.md"})", R"({"path":"/p00.md"})"},
                      nullptr},
        // Each file below it, none of the folders themselves.
        WatchAccident{"FolderRemoved",
                      [](const std::filesystem::path& folder) { std::filesystem::remove_all(folder / "docs"); },
                      {R"({"path":"/docs/a.md"})", R"({"path":"/docs/b.md"})", R"({"path":"/docs/deep/c.md"})"},
                      nullptr}),
    [](const ::testing::TestParamInfo<WatchAccident>& accident) { return std::string(accident.param.name); });

TEST(RelativeEventPath, ComparesWholeComponents) {
  struct Case {
    const char* folder;
    const char* path;
    std::optional<std::string> relative;
  };
  const Case cases[] = {
      {"/site", "/site/posts/a.md", "posts/a.md"},
      {"/site/", "/site/A.md", "A.md"},
      {"/site", "/site2/a.md", std::nullopt},
      {"/site", "/other/a.md", std::nullopt},
      {"/site", "/site/back\\slash.md", "back/slash.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relative_event_path(c.folder, c.path), c.relative) << c.folder << " " << c.path;
  }
}

}  // namespace
}  // namespace tavio::app
