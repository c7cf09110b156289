/*
 * Drives the architect build trigger through a real Syncer against the fixture's service, with a
 * manual clock so that the quiet period passes without sleeping. Recording a change makes a build
 * pending, and polling requests it once thirty quiet seconds have gone by. The tests follow the
 * pending and deferred flags through a normal build, a deferral behind a running upload, a failed
 * request and simultaneous polls. Results are read from the returned job, the service's recorded
 * requests and the captured log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "sync_test_fixture.h"

namespace tavio {
namespace {

using namespace std::chrono_literals;

class BuildTriggerTest : public SyncTest {
 protected:
  // Must stay declared before syncer_: members are initialised in declaration order, and the
  // syncer is built from clock_.now().
  ManualClock clock_;
  std::shared_ptr<Syncer> syncer_ = make_syncer(root(), clock_.now());
};

TEST_F(BuildTriggerTest, RequestsOneBuildThirtyQuietSecondsAfterTheLastChange) {
  folder_.write("index.md", "# Home\n");
  log::Capture capture;
  auto nothing = syncer_->maybe_trigger_architect();
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);
  // With no change recorded, the poll returns before it logs anything.
  EXPECT_TRUE(capture.events().empty());

  syncer_->record_change();
  // The second change restarts the quiet period. At the early poll 49.9 s have passed since the
  // first change but only 29.9 s since the second, which truncates to 29 whole seconds and is
  // below 30. Another 100 ms makes it exactly 30, which is enough.
  clock_.advance(20s);
  syncer_->record_change();
  clock_.advance(29'900ms);
  auto early = syncer_->maybe_trigger_architect();
  ASSERT_TRUE(early);
  EXPECT_FALSE(*early);
  EXPECT_TRUE(service_.build_requests().empty());

  clock_.advance(100ms);
  auto due = syncer_->maybe_trigger_architect();
  ASSERT_TRUE(due) << due.error().chain();
  ASSERT_TRUE(*due);
  EXPECT_FALSE((*due)->empty());
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kSyncerLog, "Triggering architect (debounce period elapsed, no active uploads)"));
  ASSERT_EQ(service_.build_requests().size(), 1u);
  EXPECT_NE(service_.build_requests()[0].find(user_id_), std::string::npos);

  // The pending flag was cleared by the build, so time alone does not bring a second one.
  clock_.advance(60s);
  auto again = syncer_->maybe_trigger_architect();
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(service_.build_requests().size(), 1u);
}

TEST_F(BuildTriggerTest, DefersWhileUploadsRunAndBuildsRightAfterThem) {
  folder_.write("a.txt", "a");
  // The scan puts a.txt into the index, giving sync_all a file to upload.
  ASSERT_TRUE(open_index().full_scan());
  syncer_->record_change();
  clock_.advance(31s);
  auto hold = std::make_shared<testing::Hold>();
  // Holds the batch request open, so the upload still counts as in flight while the main thread
  // polls.
  service_.script("POST", "/api/sync/batch", {.hold = hold});
  log::Capture capture;

  std::thread run([&] { EXPECT_TRUE(syncer_->sync_all()); });
  const bool reached = hold->wait_reached();
  Result<std::optional<std::string>> deferred = std::nullopt;
  if (reached) {
    deferred = syncer_->maybe_trigger_architect();
  }
  // Release and join come before any fatal assertion: returning from the test with the thread
  // still joinable would end the process.
  hold->release();
  run.join();
  ASSERT_TRUE(reached);

  ASSERT_TRUE(deferred);
  EXPECT_FALSE(*deferred);
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kSyncerLog, "Deferring architect trigger: 0 pending uploads, 1 in-flight"));
  // The clock has not moved since the deferral reset the last change. The build is due all the
  // same, because the deferred trigger back-dates the change by 31 s.
  EXPECT_TRUE(capture.contains(log::Level::Info, kSyncerLog, "Uploads complete - triggering deferred architect build"));
  ASSERT_EQ(service_.build_requests().size(), 1u);
  auto messages = capture.messages(log::Level::Info, kSyncerLog);
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.starts_with("Deferred architect job triggered: "); }));
}

TEST_F(BuildTriggerTest, AFailedRequestIsNotRepeatedBeforeTheNextChange) {
  service_.script("POST", "/api/sync/build", {.reply = testing::Reply{.status = 500, .body = "queue full"}});
  syncer_->record_change();
  clock_.advance(30s);

  auto failed = syncer_->maybe_trigger_architect();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Request failed: 500 Internal Server Error - queue full");

  // A second quiet period passes, but the flag was cleared before the request was sent, so the
  // failure is not retried. Only the next record_change makes a build pending again.
  clock_.advance(30s);
  auto after = syncer_->maybe_trigger_architect();
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
  EXPECT_EQ(service_.journal("POST", "/api/sync/build").size(), 1u);

  syncer_->record_change();
  clock_.advance(30s);
  auto next = syncer_->maybe_trigger_architect();
  ASSERT_TRUE(next) << next.error().chain();
  EXPECT_TRUE(*next);
}

TEST_F(BuildTriggerTest, PollersThatFindTheChangeDueTogetherRequestOneBuild) {
  syncer_->record_change();
  clock_.advance(30s);

  // Lets the eight threads go at the same moment, so that their polls overlap. The due test and
  // the clearing of the flag share one lock: the first poller takes the change and the other seven
  // find nothing pending.
  std::latch start(8);
  std::atomic<int> triggered = 0;
  std::vector<std::thread> pollers;
  for (int i = 0; i < 8; ++i) {
    pollers.emplace_back([&] {
      start.arrive_and_wait();
      auto job = syncer_->maybe_trigger_architect();
      if (job && *job) ++triggered;
    });
  }
  for (auto& poller : pollers) poller.join();

  EXPECT_EQ(triggered.load(), 1);
  EXPECT_EQ(service_.build_requests().size(), 1u);
}

TEST_F(BuildTriggerTest, DeferredTriggerDoesNothingWithoutADeferral) {
  syncer_->record_change();
  // Capture starts after record_change, which logs a line of its own.
  log::Capture capture;
  // A change is pending but was never deferred, so the call must return without back-dating it;
  // otherwise the build would skip its quiet period.
  syncer_->trigger_deferred_architect();
  EXPECT_TRUE(capture.events().empty());
  EXPECT_TRUE(service_.journal("POST", "/api/sync/build").empty());
}

}  // namespace
}  // namespace tavio
