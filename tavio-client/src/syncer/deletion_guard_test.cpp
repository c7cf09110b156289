#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "sync_test_fixture.h"
#include "unreadable_folder.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;

constexpr int kSiteFiles = 40;

void empty_folder(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
}

// What happens to the bound folder between two full syncs, and what the
// second one must then delete on the service.
struct FolderAccident {
  const char* name;
  std::function<void(const fs::path& root, const fs::path& db)> happen;
  // The engine that synced the site syncs again without a scan, as a running
  // watch does after each batch; otherwise a new engine scans first, as a
  // manual sync and a watch's start do.
  bool as_watch;
  std::vector<std::string> deleted;
  const char* held;  // part of the reason, or null when nothing is held
};

class FullSyncAfter : public SyncTest, public ::testing::WithParamInterface<FolderAccident> {};

// A site synced by one full sync, then the accident, then the next full sync.
TEST_P(FullSyncAfter, DeletesOnlyWhatTheFolderProvesGone) {
  for (int i = 0; i < kSiteFiles; ++i) folder_.write("posts/p" + std::to_string(i) + ".md", "post");
  auto first = make_syncer();
  ASSERT_TRUE(first->seed_source_cache());
  auto synced = first->sync_all();
  ASSERT_TRUE(synced) << synced.error().chain();
  ASSERT_EQ(*synced, static_cast<size_t>(kSiteFiles));
  service_.clear_journal();

  GetParam().happen(root(), db_path());
  auto syncer = GetParam().as_watch ? first : make_syncer();
  log::Capture capture;
  if (!GetParam().as_watch) {
    ASSERT_TRUE(syncer->seed_source_cache());
  }
  ASSERT_TRUE(syncer->sync_all());

  auto deleted = deleted_paths();
  std::ranges::sort(deleted);
  EXPECT_EQ(deleted, GetParam().deleted);
  auto posts = service_.files();
  std::erase_if(posts, [](const auto& file) { return !file.first.starts_with("/posts/"); });
  EXPECT_EQ(posts.size(), kSiteFiles - GetParam().deleted.size());
  auto warnings = capture.messages(log::Level::Warn, kSyncerLog);
  auto held = open_index().held_deletions();
  ASSERT_TRUE(held) << held.error().chain();
  if (GetParam().held == nullptr) {
    EXPECT_TRUE(held->empty());
    return;
  }
  ASSERT_FALSE(held->empty());
  const std::string& reason = held->back().reason;
  EXPECT_NE(reason.find(GetParam().held), std::string::npos) << reason;
  EXPECT_TRUE(std::ranges::any_of(warnings, [&](const std::string& w) { return w.find(reason) != w.npos; }));
  // Held: every synced post the folder no longer shows, and nothing else.
  std::vector<std::string> keys;
  for (const HeldDeletion& row : *held) keys.push_back(row.key);
  std::ranges::sort(keys);
  std::vector<std::string> gone;
  for (int i = 0; i < kSiteFiles; ++i) {
    const std::string key = "posts/p" + std::to_string(i) + ".md";
    if (!fs::exists(root() / key)) gone.push_back(key);
  }
  std::ranges::sort(gone);
  EXPECT_EQ(keys, gone);
}

INSTANTIATE_TEST_SUITE_P(
    Accidents, FullSyncAfter,
    ::testing::Values(
        // An unmounted drive leaves its mount point, which may hold a marker file.
        FolderAccident{"OnlyAKeepFileLeft",
                       [](const fs::path& root, const fs::path&) {
                         empty_folder(root);
                         std::ofstream(root / ".keep");
                       },
                       false,
                       {},
                       "holds no file to sync"},
        FolderAccident{"OnlyDotFoldersLeft",
                       [](const fs::path& root, const fs::path&) {
                         empty_folder(root);
                         fs::create_directories(root / ".git/objects");
                         std::ofstream(root / ".git/config") << "x";
                       },
                       false,
                       {},
                       "holds no file to sync"},
        FolderAccident{"OnlyIgnoredFilesLeft",
                       [](const fs::path& root, const fs::path& db) {
                         empty_folder(root);
                         fs::create_directories(root / "Drafts");
                         std::ofstream(root / "Drafts/next.md") << "x";
                         ProjectStructure structure;
                         structure.add_ignore_pattern("Drafts/**");
                         auto index = Indexer::open(db, root);
                         ASSERT_TRUE(index && index->save_local_structure(structure));
                       },
                       false,
                       {},
                       "holds no file to sync"},
        FolderAccident{"ReplacedByAnotherFolder",
                       [](const fs::path& root, const fs::path&) {
                         fs::remove_all(root);
                         fs::create_directory(root);
                         std::ofstream(root / "new.md") << "new";
                       },
                       true,
                       {},
                       "is another folder than when the sync began"},
        FolderAccident{"MostFilesGoneUnderAWatch",
                       [](const fs::path& root, const fs::path&) {
                         for (int i = 0; i < 30; ++i) fs::remove(root / ("posts/p" + std::to_string(i) + ".md"));
                       },
                       true,
                       {},
                       "30 of the 40 synced files are gone"},
        // The same files gone since the last start: the scan drops their
        // rows, so the proof is judged on the rows before it.
        FolderAccident{"MostFilesDeletedBeforeAManualSync",
                       [](const fs::path& root, const fs::path&) {
                         for (int i = 0; i < 30; ++i) fs::remove(root / ("posts/p" + std::to_string(i) + ".md"));
                       },
                       false,
                       {},
                       "30 of the 40 synced files are gone"},
        // Before a start: the path now leads to a folder that lacks the site.
        FolderAccident{"SwappedForALinkToAnotherFolder",
                       [](const fs::path& root, const fs::path& db) {
                         const fs::path other = db.parent_path() / "other-site";
                         fs::create_directories(other / "posts");
                         std::ofstream(other / "posts/p0.md") << "another site";
                         std::ofstream(other / "index.md") << "another site";
                         fs::remove_all(root);
                         fs::create_directory_symlink(other, root);
                       },
                       false,
                       {},
                       "is another folder than the one bound there"},
        FolderAccident{"ThreeFilesDeleted",
                       [](const fs::path& root, const fs::path&) {
                         for (const char* name : {"posts/p1.md", "posts/p2.md", "posts/p30.md"}) fs::remove(root / name);
                       },
                       true,
                       {R"({"path":"/posts/p1.md"})", R"({"path":"/posts/p2.md"})", R"({"path":"/posts/p30.md"})"},
                       nullptr}),
    [](const ::testing::TestParamInfo<FolderAccident>& accident) { return std::string(accident.param.name); });

// A folder that cannot be read, in the middle of the tree: the files around
// it are still indexed and uploaded, and its own files stay on the service
// and in the index.
TEST_F(SyncTest, UnreadableFolderIsSkippedAndItsFilesAreKept) {
  folder_.write("before.md", "b");
  folder_.write("locked/kept.md", "k");
  folder_.write("locked/deeper/also.md", "a");
  auto first = make_syncer();
  ASSERT_TRUE(first->seed_source_cache());
  ASSERT_TRUE(first->sync_all());
  ASSERT_TRUE(service_.file("/locked/kept.md"));
  std::vector<std::string> added;
  for (int i = 0; i < 20; ++i) added.push_back("added" + std::to_string(i) + ".md");
  for (const std::string& name : added) folder_.write(name, name);
  service_.clear_journal();

  log::Capture capture;
  {
    testing::UnreadableFolder locked(root() / "locked");
    if (!locked.refuses_listing()) GTEST_SKIP() << "no way to make a folder unreadable here";
    auto syncer = make_syncer();
    ASSERT_TRUE(syncer->seed_source_cache());
    auto synced = syncer->sync_all();
    ASSERT_TRUE(synced) << synced.error().chain();
    EXPECT_EQ(*synced, added.size());
  }

  for (const std::string& name : added) EXPECT_TRUE(service_.file("/" + name)) << name;
  EXPECT_TRUE(deleted_paths().empty());
  EXPECT_TRUE(service_.file("/locked/kept.md"));
  EXPECT_TRUE(is_synced("locked/kept.md"));
  EXPECT_TRUE(is_synced("locked/deeper/also.md"));
  auto warnings = capture.messages(log::Level::Warn, kIndexerLog);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find((root() / "locked").string() + ": Permission denied"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace tavio
