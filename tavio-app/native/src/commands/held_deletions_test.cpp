/*
 * Checks when the loss of local files may delete their copies on the service. The tests sync a
 * folder up, take files away, and then compare the delete requests in the service's journal with
 * the held deletions in the sync status. A held deletion must survive restarts and further syncs
 * until its key is confirmed, and a folder swapped in at the bound path must have its deletions
 * held until it is bound anew.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/folder_commands.h"
#include "commands/status_commands.h"
#include "commands/sync_commands.h"
#include "core/auto_start_handles.h"
#include "json/writer.h"
#include "watch/watch_start.h"
#include "watch_test_support.h"

namespace tavio::app {
namespace {

using testing::TestClock;
using testing::WatchHarness;

// With 20 of 24 files lost, 4 stay on disk. The message expected below quotes both numbers as
// text, so a change here has to be made there too.
constexpr int kFiles = 24;
constexpr int kLost = 20;  // a checkout of another branch

// Pads to two digits, so page(1) is "p01.md", the name that the expected delete body spells out.
std::string page(int i) { return fmt::format("p{:02}.md", i); }

// One start of the program over the same index.db: a new state, whose
// auto-start scans and syncs, then the watch stops again.
void start_program(const std::filesystem::path& folder) {
  // A failed ASSERT leaves this helper but not the test that called it, which goes on with its
  // next line.
  auto created = AppState::create();
  ASSERT_TRUE(created) << created.error().chain();
  AppState state = std::move(*created);
  // Set directly, because select_folder would also record the folder's identity again, and a
  // restart is not a new binding.
  state.current_folder->set(folder);
  // Counted before the watch starts, as the baseline that stop_watch_and_wait is given.
  const std::size_t threads_before = testing::thread_count();
  auto_start_watch(auto_start_handles(state), testing::quick_timing(std::make_shared<TestClock>()));
  ASSERT_TRUE(state.is_watching->get());
  ASSERT_TRUE(testing::stop_watch_and_wait(state, threads_before));
  ASSERT_TRUE(trigger_sync(state));
}

// Builds the argument object for confirm_held_deletions: the single key "p00.md" becomes an object
// whose "keys" array holds that one string.
std::string keys_args(const std::vector<std::string>& keys) {
  json::Writer w;
  w.begin_object();
  w.key("keys");
  w.begin_array();
  for (const std::string& key : keys) w.string(key);
  w.end_array();
  w.end_object();
  return w.take();
}

TEST(HeldDeletions, OnlyTheOwnersConfirmationCarriesThemOutAcrossRestarts) {
  WatchHarness h;
  for (int i = 0; i < kFiles; ++i) h.folder().write(page(i), "page");
  // Puts all 24 files on the service first; without that there would be no synced files to lose.
  ASSERT_TRUE(trigger_sync(h.state()));
  ASSERT_EQ(h.service().files().size(), static_cast<size_t>(kFiles));

  // The watch sees the files go and holds their deletion.
  const std::size_t threads_before = testing::thread_count();
  auto_start_watch(auto_start_handles(h.state()), testing::quick_timing(std::make_shared<TestClock>()));
  for (int i = 0; i < kLost; ++i) std::filesystem::remove(h.folder() / page(i));
  // The watch works in the background, so the test polls until all 20 losses are held before it
  // stops the watch.
  ASSERT_TRUE(testing::eventually([&] { return get_sync_status(h.state()).held_deletions.size() == static_cast<size_t>(kLost); }));
  ASSERT_TRUE(testing::stop_watch_and_wait(h.state(), threads_before));

  // Started twice, so that a hold which lasted through one restart but lapsed at the next would be
  // caught.
  start_program(h.folder().path());
  start_program(h.folder().path());
  EXPECT_TRUE(h.service().journal("POST", "/api/sync/delete").empty());
  EXPECT_EQ(h.service().files().size(), static_cast<size_t>(kFiles));
  const SyncStatus status = get_sync_status(h.state());
  ASSERT_EQ(status.held_deletions.size(), static_cast<size_t>(kLost));
  ASSERT_TRUE(status.deletion_held);
  EXPECT_NE(status.deletion_held->find("20 of the 24 synced files are gone"), std::string::npos)
      << *status.deletion_held;

  // What the page showed, confirmed after one of them came back.
  h.folder().write(page(0), "back");
  // All 20 held keys are passed, but page(0) exists again, so 19 deletions are carried out and
  // counted.
  EXPECT_EQ(h.call("confirm_held_deletions", keys_args(status.held_deletions)), (Reply{true, "19"}));
  EXPECT_EQ(h.service().journal("POST", "/api/sync/delete").size(), static_cast<size_t>(kLost - 1));
  // The key of the file that came back is no longer held either, although no delete request was
  // sent for it.
  EXPECT_TRUE(get_sync_status(h.state()).held_deletions.empty());
  ASSERT_TRUE(trigger_sync(h.state()));
  auto back = h.service().file("/" + page(0));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->content, "back");
  // 24 files less the 19 deleted leaves 5: the 4 never lost and the one that came back.
  EXPECT_EQ(h.service().files().size(), static_cast<size_t>(kFiles - kLost + 1));
}

// Returns the raw request bodies in journal order, so expectations must match the JSON text
// exactly.
std::vector<std::string> deleted(WatchHarness& h) {
  std::vector<std::string> bodies;
  for (const auto& request : h.service().journal("POST", "/api/sync/delete")) bodies.push_back(request.body);
  return bodies;
}

// A copy of the site put at the bound folder's path (restored from a backup,
// another drive mounted there) proves nothing until it is bound again.
TEST(HeldDeletions, AnotherFolderAtTheBoundPathProvesNothingUntilItIsBound) {
  WatchHarness h;
  for (int i = 0; i < kFiles; ++i) h.folder().write(page(i), "page");
  ASSERT_TRUE(trigger_sync(h.state()));
  // The copy is made while the original still exists, so the two are distinct directories. The
  // rename then gives the copy the bound path with the same contents.
  const std::filesystem::path copy = h.folder().path().string() + "-copy";
  std::filesystem::copy(h.folder().path(), copy, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(h.folder().path());
  std::filesystem::rename(copy, h.folder().path());

  // One file of 24 is gone here, and the message checked below gives the changed folder as the
  // reason, not the number of files lost.
  std::filesystem::remove(h.folder() / page(0));
  ASSERT_TRUE(trigger_sync(h.state()));
  EXPECT_TRUE(deleted(h).empty());
  SyncStatus status = get_sync_status(h.state());
  EXPECT_EQ(status.held_deletions, std::vector<std::string>{page(0)});
  ASSERT_TRUE(status.deletion_held);
  EXPECT_NE(status.deletion_held->find("is another folder than the one bound there"), std::string::npos);

  // Goes through the command itself, since that records the identity of the folder now at the
  // path.
  ASSERT_TRUE(select_folder(h.state(), h.folder().path().string()));
  std::filesystem::remove(h.folder() / page(1));
  ASSERT_TRUE(trigger_sync(h.state()));
  EXPECT_EQ(deleted(h), std::vector<std::string>{R"({"path":"/p01.md"})"});
  // Binding covers losses from then on: page(1), removed afterwards, is deleted on the service,
  // while page(0), missing before, stays held.
  EXPECT_EQ(get_sync_status(h.state()).held_deletions, std::vector<std::string>{page(0)});
}

TEST(HeldDeletions, ConfirmationNeedsASignInAndKeys) {
  WatchHarness signed_out({.signed_in = false});
  // The key list is empty, so the refusal comes from the missing sign-in; the same arguments give
  // 0 when signed in.
  EXPECT_EQ(signed_out.call("confirm_held_deletions", R"({"keys":[]})"), testing::rejected("Not authenticated"));
  WatchHarness h;
  EXPECT_EQ(h.call("confirm_held_deletions", R"({"keys":[]})"), (Reply{true, "0"}));
  // One element of the wrong type rejects the call, even with a valid key before it.
  EXPECT_EQ(h.call("confirm_held_deletions", R"({"keys":["a.md",1]})"),
            testing::rejected("invalid args `keys` for command `confirm_held_deletions`: invalid type: integer `1`, "
                              "expected a string"));
}

}  // namespace
}  // namespace tavio::app
