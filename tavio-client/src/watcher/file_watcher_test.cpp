/*
 * Tests the watcher against a real folder, from the file operation to the event that comes out.
 * Since events arrive later and in batches, a test names the events it needs and collects until
 * they are seen. To show that something is not reported, it writes a marker file and looks at what
 * came before it. The last tests call handle_debounced_events directly, with no watcher thread.
 */
#include "watcher/file_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "base/log.h"
#include "base/log_targets.h"
#include "inotify_watches.h"
#include "temp_dir.h"

namespace tavio {

// Found by GoogleTest through the namespace of WatchEvent, so it stands outside the unnamed
// namespace below.
void PrintTo(const WatchEvent& event, std::ostream* out) {
  // Indexed by the number behind kind, so the names must stay in the order of the enumerators.
  static constexpr const char* kNames[] = {"Changed", "Removed", "Structural"};
  *out << kNames[static_cast<int>(event.kind)] << " " << event.path;
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using Events = std::vector<WatchEvent>;

size_t count(const Events& events, const WatchEvent& wanted) { return std::ranges::count(events, wanted); }
WatchEvent changed(fs::path path) { return {WatchEventKind::Changed, std::move(path)}; }
WatchEvent removed(fs::path path) { return {WatchEventKind::Removed, std::move(path)}; }
WatchEvent structural(fs::path path) { return {WatchEventKind::Structural, std::move(path)}; }

class FileWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = FileWatcher::start(dir_.path());
    ASSERT_TRUE(started.has_value()) << started.error().chain();
    watcher_ = std::move(*started);
  }

  // Takes batches until every one of `wanted` has been seen, or a deadline
  // passes; returns everything seen.
  Events collect_until_seen(const Events& wanted) {
    Events seen;
    auto all_seen = [&] { return std::ranges::all_of(wanted, [&](const auto& w) { return count(seen, w) > 0; }); };
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!all_seen() && std::chrono::steady_clock::now() < deadline) {
      // The call that does not wait is used because next_events has no deadline and would hang a
      // test whose event never comes.
      if (auto batch = watcher_->try_next_events()) {
        EXPECT_FALSE(batch->empty());
        seen.insert(seen.end(), batch->begin(), batch->end());
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    // Names each event that is missing; as these are not fatal checks, the test goes on with what
    // was seen.
    for (const auto& w : wanted) EXPECT_GT(count(seen, w), 0u) << ::testing::PrintToString(w);
    return seen;
  }

  // Everything reported up to a fresh write of a marker file: whatever the
  // changes before it caused has been delivered by then.
  Events collect_until_marker() {
    // The marker is written after the changes under test and has to rest for the whole settle
    // time, so it falls due no earlier than they do. A call therefore takes about half a second at
    // least.
    fs::path marker = dir_.write("marker.md", "m");
    Events seen = collect_until_seen({changed(marker)});
    // Taken out so that callers can compare the rest with an empty list.
    std::erase(seen, changed(marker));
    return seen;
  }

  // Members are destroyed in reverse order, so the watcher's thread has ended before dir_ goes.
  TempDir dir_;
  std::unique_ptr<FileWatcher> watcher_;
};

TEST_F(FileWatcherTest, BurstOfWritesGivesOneChanged) {
  fs::path page = dir_ / "page.md";
  for (int i = 0; i < 5; ++i) dir_.write("page.md", "version " + std::to_string(i));

  Events seen = collect_until_seen({changed(page)});
  // The first collection stops as soon as the page is seen; going on to the marker would bring up
  // a second report of it.
  Events rest = collect_until_marker();
  seen.insert(seen.end(), rest.begin(), rest.end());
  EXPECT_EQ(seen, Events{changed(page)});
}

TEST_F(FileWatcherTest, PageFileIsStructuralWhenWrittenAndWhenDeleted) {
  fs::path page_file = dir_.write("blog/_page.txt", "title");
  // Taken before the removal; otherwise both changes could settle together and give one event for
  // the two.
  collect_until_seen({structural(page_file)});

  fs::remove(page_file);
  Events seen = collect_until_seen({structural(page_file)});
  // The structural event replaces the plain removal for this file instead of joining it.
  EXPECT_EQ(count(seen, removed(page_file)), 0u);
}

TEST_F(FileWatcherTest, FolderMovedInGivesStructuralPlusWhatItHolds) {
  // Filled outside the watched tree, so only a look inside can find its content.
  TempDir outside;
  outside.write("new/a.md", "a");
  outside.write("new/sub/b.md", "b");
  fs::rename(outside / "new", dir_ / "new");

  collect_until_seen({structural(dir_ / "new"), changed(dir_ / "new/a.md"), structural(dir_ / "new/sub"),
                      changed(dir_ / "new/sub/b.md")});

  // Its sub-folders are watched from now on.
  fs::path later = dir_.write("new/sub/c.md", "c");
  collect_until_seen({changed(later)});
}

TEST_F(FileWatcherTest, FolderCreatedAndFilledAtOnceGivesWhatItHolds) {
  // The folders and the file are made in quick succession, so the file may exist before its folder
  // is watched. It must be reported all the same.
  fs::path deep = dir_.write("x/y/z/page.md", "p");
  collect_until_seen({structural(dir_ / "x"), structural(dir_ / "x/y"), structural(dir_ / "x/y/z"), changed(deep)});
}

TEST_F(FileWatcherTest, RenameGivesRemovedAndChanged) {
  fs::path before = dir_.write("before.md", "b");
  collect_until_seen({changed(before)});

  fs::rename(before, dir_ / "after.md");
  // The new name counts as changed although its content was not written again.
  collect_until_seen({removed(before), changed(dir_ / "after.md")});
}

TEST_F(FileWatcherTest, FolderRenamedWithinTheTreeIsWatchedUnderItsNewName) {
  fs::create_directories(dir_ / "old/inner");
  // Once inner has been reported, the watcher knows of it, so the rename moves a sub-folder that
  // is already being followed.
  collect_until_seen({structural(dir_ / "old/inner")});

  fs::rename(dir_ / "old", dir_ / "new");
  collect_until_seen({removed(dir_ / "old"), structural(dir_ / "new")});

  fs::path page = dir_.write("new/inner/page.md", "p");
  Events seen = collect_until_seen({changed(page)});
  // An event under the old path would mean that the sub-folder's watch had kept its former name.
  EXPECT_EQ(count(seen, changed(dir_ / "old/inner/page.md")), 0u);
}

TEST_F(FileWatcherTest, FolderMovedOutIsNoLongerWatched) {
  fs::create_directories(dir_ / "leaving/inner");
  collect_until_seen({structural(dir_ / "leaving/inner")});

  TempDir outside;
  fs::rename(dir_ / "leaving", outside / "left");
  // An inotify watch follows the folder itself and not its path, so writes outside could still be
  // reported. Waiting for the removal lets the watcher deal with the move before they are made.
  collect_until_seen({removed(dir_ / "leaving")});

  outside.write("left/page.md", "p");
  outside.write("left/inner/page.md", "p");
  EXPECT_EQ(collect_until_marker(), Events{});
}

TEST_F(FileWatcherTest, DeletedFolderIsRemoved) {
  dir_.write("gone/page.md", "p");
  collect_until_seen({changed(dir_ / "gone/page.md")});

  fs::remove_all(dir_ / "gone");
  collect_until_seen({removed(dir_ / "gone"), removed(dir_ / "gone/page.md")});
}

TEST_F(FileWatcherTest, DotPathsAreSilent) {
  dir_.write(".git/config", "c");
  dir_.write(".git/objects/ab/cdef", "o");
  dir_.write("notes/.draft.md", "d");
  fs::create_directories(dir_ / "notes");
  // The folder notes is not hidden and is reported once; its event is taken here so that the list
  // at the end can be empty.
  collect_until_seen({structural(dir_ / "notes")});

  dir_.write(".git/objects/ab/cdef", "changed");
  dir_.write("notes/.draft.md", "changed");
  EXPECT_EQ(collect_until_marker(), Events{});
}

bool names_below(const Events& events, std::string_view name) {
  return std::ranges::any_of(events, [&](const WatchEvent& event) {
    // Compares whole path components, so "up" is found in pages/up/a.md but not in a name that
    // merely contains it.
    return std::ranges::find(event.path, fs::path(name)) != event.path.end();
  });
}

// "pages.en" links to "pages", and two links lead back up: each event below
// "pages" comes under both names, none through a link back, and the folder
// has one watch.
class FileWatcherLinksTest : public FileWatcherTest {
 protected:
  void SetUp() override {
    dir_.write("pages/a.md", "a");
    dir_.write("docs/x.md", "x");
    fs::create_directory_symlink("pages", dir_ / "pages.en");
    // Leads to the root, which holds pages again; following it, or docs/self below, would yield
    // ever longer names without end.
    fs::create_directory_symlink("..", dir_ / "pages/up");
    fs::create_directory_symlink(".", dir_ / "docs/self");
    // The watcher starts last, so it meets the links when it opens the tree and not through
    // notifications.
    FileWatcherTest::SetUp();
  }

  // The three links are not counted, as they lead to folders that are in the count already.
  static constexpr int kFolders = 3;  // the root, pages, docs
};

TEST_F(FileWatcherLinksTest, EventsBelowALinkedFolderComeUnderEachName) {
  EXPECT_EQ(testing::kernel_watch_count(), kFolders);

  dir_.write("pages.en/a.md", "edited under the link");
  dir_.write("pages/new.md", "new under the folder");
  Events seen = collect_until_seen({changed(dir_ / "pages/a.md"), changed(dir_ / "pages.en/a.md"),
                                    changed(dir_ / "pages/new.md"), changed(dir_ / "pages.en/new.md")});
  // Deletes the one file that both names lead to, so a single removal must be reported twice.
  fs::remove(dir_ / "pages.en/a.md");
  Events removals = collect_until_seen({removed(dir_ / "pages/a.md"), removed(dir_ / "pages.en/a.md")});
  seen.insert(seen.end(), removals.begin(), removals.end());
  EXPECT_FALSE(names_below(seen, "up")) << ::testing::PrintToString(seen);
  EXPECT_FALSE(names_below(seen, "self")) << ::testing::PrintToString(seen);
}

TEST_F(FileWatcherLinksTest, ALinkMadeWhileWatchingAddsItsNamesAndNoWatch) {
  fs::create_directory_symlink("docs", dir_ / "alias");
  // The file x.md is not written here; it is reported because the link gives it a new name.
  collect_until_seen({structural(dir_ / "alias"), changed(dir_ / "alias/x.md")});
  EXPECT_EQ(testing::kernel_watch_count(), kFolders);

  dir_.write("docs/x.md", "edited");
  collect_until_seen({changed(dir_ / "docs/x.md"), changed(dir_ / "alias/x.md")});
}

TEST_F(FileWatcherLinksTest, ALinkRemovedWhileWatchingTakesItsNames) {
  fs::remove(dir_ / "pages.en");
  collect_until_seen({removed(dir_ / "pages.en")});
  // Only the link is gone: pages is still watched under its own name, so the count does not drop.
  EXPECT_EQ(testing::kernel_watch_count(), kFolders);

  dir_.write("pages/a.md", "edited");
  Events seen = collect_until_seen({changed(dir_ / "pages/a.md")});
  // Gives a late event under the removed name the time to turn up before the check that there is
  // none.
  Events rest = collect_until_marker();
  seen.insert(seen.end(), rest.begin(), rest.end());
  EXPECT_FALSE(names_below(seen, "pages.en")) << ::testing::PrintToString(seen);
}

// The link stays and leads nowhere: its names are gone with the folder.
TEST_F(FileWatcherLinksTest, ALinkedFolderMovedAwayTakesTheLinksNames) {
  TempDir outside;
  fs::rename(dir_ / "pages", outside / "pages");
  collect_until_seen({removed(dir_ / "pages"), removed(dir_ / "pages.en")});

  outside.write("pages/a.md", "edited where it went");
  EXPECT_EQ(collect_until_marker(), Events{});
  // The root and docs remain; the watch on pages must not outlive its move out of the tree.
  EXPECT_EQ(testing::kernel_watch_count(), kFolders - 1);
}

// ~/.sites/blog: only the names below the watched folder decide what is hidden.
TEST(FileWatcherBelowADotFolder, ReportsSavedFiles) {
  TempDir dir;
  const fs::path folder = dir / ".sites" / "blog";
  fs::create_directories(folder);
  auto watcher = FileWatcher::start(folder);
  ASSERT_TRUE(watcher) << watcher.error().chain();

  // The path is given from dir, one level above the dot folder, but names a file directly inside
  // the watched folder.
  const fs::path post = dir.write(".sites/blog/post.md", "saved");
  Events seen;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (count(seen, changed(post)) == 0 && std::chrono::steady_clock::now() < deadline) {
    if (auto batch = (*watcher)->try_next_events()) {
      seen.insert(seen.end(), batch->begin(), batch->end());
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  EXPECT_EQ(count(seen, changed(post)), 1u) << ::testing::PrintToString(seen);
}

TEST_F(FileWatcherTest, StopIsPromptEvenWithChangesPending) {
  dir_.write("pending.md", "p");
  const auto before = std::chrono::steady_clock::now();
  // Returns only after the destructor has joined the watcher's thread, so the time measured covers
  // the whole stop.
  watcher_.reset();
  // Not waiting for the pending path to settle, nor for further notifications.
  EXPECT_LT(std::chrono::steady_clock::now() - before, kWatchSettleTime);
}

TEST(HandleDebouncedEvents, SendsTheClassifiedPathsAndDropsHiddenOnes) {
  TempDir dir;
  fs::path page = dir.write("page.md", "p");
  BatchChannel channel;
  log::Capture capture;

  // Neither .hidden nor gone.md exists, yet only gone.md is reported as removed; the hidden name
  // gives no event. The others keep the order they were passed in.
  handle_debounced_events(channel, dir.path(), std::vector<fs::path>{dir / ".hidden", page, dir / "gone.md"});

  EXPECT_EQ(channel.try_receive(), (Events{changed(page), removed(dir / "gone.md")}));
  EXPECT_TRUE(capture.contains(log::Level::Debug, kWatcherLog, "Sending 2 watch events"));
}

TEST(HandleDebouncedEvents, AllHiddenSendsAndLogsNothing) {
  TempDir dir;
  BatchChannel channel;
  log::Capture capture;

  handle_debounced_events(channel, dir.path(), std::vector<fs::path>{dir / ".git/config", dir / ".DS_Store"});

  // Nothing was queued at all, which is what keeps a receiver from ever getting an empty batch.
  EXPECT_EQ(channel.try_receive(), std::nullopt);
  EXPECT_TRUE(capture.events().empty());
}

TEST(HandleDebouncedEvents, ErrorIsLoggedAndNothingSent) {
  BatchChannel channel;
  log::Capture capture;

  // A failed delivery carries no paths, so the folder is not looked at and need not exist.
  handle_debounced_events(channel, "/site", fail("queue overflowed"));

  EXPECT_EQ(channel.try_receive(), std::nullopt);
  EXPECT_EQ(capture.messages(log::Level::Warn, kWatcherLog), std::vector<std::string>{"Watch error: queue overflowed"});
}

}  // namespace
}  // namespace tavio
