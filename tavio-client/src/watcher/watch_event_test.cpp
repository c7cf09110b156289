/*
 * Checks how classify_watch_path sorts paths, using real files, folders and links in a temporary
 * folder. Each test builds its tree first, because the classification looks at the file system at
 * the moment of the call. The cases cover the kind given to each sort of entry, the hidden-name
 * rule below and above the watched folder, and which results write a debug message.
 */
#include "watcher/watch_event.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/log.h"
#include "base/log_targets.h"
#include "temp_dir.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(ClassifyWatchPath, KindsFromTheFileSystem) {
  TempDir dir;
  dir.write("page.md", "x");
  dir.write("docs/_page.txt", "x");
  fs::create_directories(dir / "empty");
  fs::create_directory_symlink(dir / "docs", dir / "docs-link");
  // The target is never created. The lookup follows the link and fails, so the link counts as
  // removed although it exists itself.
  fs::create_symlink(dir / "gone.md", dir / "dangling-link");

  struct Case {
    std::string relative;
    WatchEventKind kind;
  };
  const Case cases[] = {
      {"page.md", WatchEventKind::Changed},
      {"missing.md", WatchEventKind::Removed},
      {"dangling-link", WatchEventKind::Removed},
      {"empty", WatchEventKind::Structural},
      {"docs-link", WatchEventKind::Structural},
      {"docs/_page.txt", WatchEventKind::Structural},
      // Deleted: still structural, not removed.
      {"gone/_page.txt", WatchEventKind::Structural},
      // Only the exact name counts.
      {"docs/_Page.txt", WatchEventKind::Removed},
  };
  for (const auto& c : cases) {
    // The watched folder is the temporary one, so only the components of `relative` are tested for
    // a leading dot.
    auto event = classify_watch_path(dir.path(), dir / c.relative);
    ASSERT_TRUE(event.has_value()) << c.relative;
    EXPECT_EQ(event->kind, c.kind) << c.relative;
    EXPECT_EQ(event->path, dir / c.relative) << "the path moves into the event unchanged";
  }
}

TEST(ClassifyWatchPath, AnyComponentBeginningWithADotIsHidden) {
  TempDir dir;
  dir.write(".git/config", "x");
  dir.write(".site/page.md", "x");
  dir.write("notes/.draft.md", "x");
  dir.write("notes/page.md", "x");

  // Paths are compared as written, not normalized: "notes/./page.md" has the component "." and
  // "notes/../notes/page.md" has "..", and both begin with a dot.
  for (const char* relative : {".git/config", ".git", ".site/page.md", "notes/.draft.md", "notes/./page.md",
                               "notes/../notes/page.md"}) {
    EXPECT_EQ(classify_watch_path(dir.path(), dir / relative), std::nullopt) << relative;
  }
  EXPECT_NE(classify_watch_path(dir.path(), dir / "notes/page.md"), std::nullopt);
  // A name merely containing a dot is not hidden.
  EXPECT_NE(classify_watch_path(dir.path(), dir / "notes" / "a.b.c"), std::nullopt);
}

// The watched folder's own path is not looked at: ~/.sites/blog is watched
// like any other folder, while dot names below it stay hidden.
TEST(ClassifyWatchPath, DotNamesAboveTheWatchedFolderDoNotCount) {
  TempDir dir;
  const fs::path folder = dir / ".sites" / "blog";
  dir.write(".sites/blog/post.md", "x");
  dir.write(".sites/blog/.git/config", "x");

  // The second form ends in "/", which gives the path an empty last component. Were it kept, it
  // would not match "post.md", the path would count as outside the folder, and ".sites" would hide
  // it.
  for (const fs::path& watched : {folder, folder / ""}) {
    auto event = classify_watch_path(watched, folder / "post.md");
    ASSERT_TRUE(event.has_value()) << watched;
    EXPECT_EQ(event->kind, WatchEventKind::Changed);
    EXPECT_EQ(classify_watch_path(watched, folder / ".git/config"), std::nullopt) << watched;
  }
  // A path outside the watched folder counts whole.
  EXPECT_EQ(classify_watch_path(dir / "other", folder / "post.md"), std::nullopt);
}

TEST(ClassifyWatchPath, LogsStructuralChangesOnly) {
  TempDir dir;
  dir.write("page.md", "x");
  fs::create_directories(dir / "folder");
  log::Capture capture;

  classify_watch_path(dir.path(), dir / "page.md");
  classify_watch_path(dir.path(), dir / "missing.md");
  classify_watch_path(dir.path(), dir / "folder");
  // Never created here: the name alone makes it structural, so it is logged without the file
  // existing.
  classify_watch_path(dir.path(), dir / "_page.txt");

  EXPECT_EQ(capture.messages(log::Level::Debug, kWatcherLog),
            (std::vector<std::string>{"Structural change detected: " + (dir / "folder").string(),
                                      "Structural change detected: " + (dir / "_page.txt").string()}));
}

}  // namespace
}  // namespace tavio
