#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sync_test_fixture.h"

namespace tavio {
namespace {

constexpr int kPosts = 40;
constexpr int kLost = 30;  // a checkout of another branch, say

std::string post(int i) { return "posts/p" + std::to_string(i) + ".md"; }

class HeldDeletions : public SyncTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < kPosts; ++i) folder_.write(post(i), "post");
    auto syncer = make_syncer();
    ASSERT_TRUE(syncer->seed_source_cache());
    ASSERT_TRUE(syncer->sync_all());
    ASSERT_EQ(service_.files().size(), static_cast<size_t>(kPosts));
  }

  void lose_posts() {
    for (int i = 0; i < kLost; ++i) std::filesystem::remove(root() / post(i));
  }

  // A start of the program: a new connection and engine that scan, then sync.
  void start_and_sync() {
    auto syncer = make_syncer();
    auto seeded = syncer->seed_source_cache();
    ASSERT_TRUE(seeded) << seeded.error().chain();
    auto synced = syncer->sync_all();
    ASSERT_TRUE(synced) << synced.error().chain();
  }

  std::vector<std::string> held() {
    auto rows = open_index().held_deletions();
    EXPECT_TRUE(rows) << rows.error().chain();
    std::vector<std::string> keys;
    for (const HeldDeletion& row : rows.value_or(std::vector<HeldDeletion>{})) keys.push_back(row.key);
    std::ranges::sort(keys);
    return keys;
  }

  static std::vector<std::string> lost_keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < kLost; ++i) keys.push_back(post(i));
    std::ranges::sort(keys);
    return keys;
  }
};

// Held by a running watch's engine, which syncs without a scan; then the
// program starts again, twice, and the files stay on the service.
TEST_F(HeldDeletions, AHoldOfTheWatchSurvivesRestarts) {
  auto watch = make_syncer();
  lose_posts();
  ASSERT_TRUE(watch->sync_all());
  watch.reset();
  ASSERT_EQ(held(), lost_keys());

  start_and_sync();
  start_and_sync();
  EXPECT_TRUE(deleted_paths().empty());
  EXPECT_EQ(service_.files().size(), static_cast<size_t>(kPosts));
  EXPECT_EQ(held(), lost_keys());

  // An ordinary deletion meanwhile still goes.
  std::filesystem::remove(root() / post(35));
  start_and_sync();
  EXPECT_EQ(deleted_paths(), std::vector<std::string>{R"({"path":"/posts/p35.md"})"});
  EXPECT_EQ(held(), lost_keys());
}

// Found by a start whose own cleanup then cannot reach the service: the
// scan has dropped the rows, yet the next start still deletes nothing.
TEST_F(HeldDeletions, AHoldFoundBeforeAScanSurvivesAFailedCleanup) {
  lose_posts();
  service_.script("GET", "/api/sync/manifest", {.reply = testing::Reply{.status = 500, .body = "down"}});
  start_and_sync();
  start_and_sync();

  EXPECT_TRUE(deleted_paths().empty());
  EXPECT_EQ(held(), lost_keys());
  auto row = open_index().file_record(post(0));
  ASSERT_TRUE(row);
  EXPECT_FALSE(*row);  // the scan did drop it
}

TEST_F(HeldDeletions, ConfirmationDeletesOnlyTheGivenKeysStillGone) {
  lose_posts();
  start_and_sync();
  folder_.write(post(1), "back again");

  auto syncer = make_syncer();
  const std::vector<std::string> confirmed = {post(0), post(1), post(2), post(2), post(35), "unknown.md"};
  auto deleted = syncer->confirm_held_deletions(confirmed);
  ASSERT_TRUE(deleted) << deleted.error().chain();
  EXPECT_EQ(*deleted, 2u);
  EXPECT_EQ(deleted_paths(), (std::vector<std::string>{R"({"path":"/posts/p0.md"})", R"({"path":"/posts/p2.md"})"}));
  EXPECT_TRUE(service_.file("/posts/p35.md"));
  std::vector<std::string> still = lost_keys();
  std::erase_if(still, [](const std::string& key) { return key == post(0) || key == post(1) || key == post(2); });
  EXPECT_EQ(held(), still);

  // The file that came back is simply uploaded.
  start_and_sync();
  auto back = service_.file("/posts/p1.md");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->content, "back again");
  EXPECT_EQ(deleted_paths().size(), 2u);
}

}  // namespace
}  // namespace tavio
