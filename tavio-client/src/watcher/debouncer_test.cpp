/*
 * Drives the debouncer with invented times: at() adds an offset to a fixed start, so the tests
 * check exact due times without sleeping.
 */
#include "watcher/debouncer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavio {
namespace {

using namespace std::chrono_literals;
using Paths = std::vector<std::filesystem::path>;

class DebouncerTest : public ::testing::Test {
 protected:
  Debouncer::Clock::time_point at(std::chrono::milliseconds offset) const { return start_ + offset; }

  Debouncer debouncer_{500ms};
  Debouncer::Clock::time_point start_ = Debouncer::Clock::now();
};

TEST_F(DebouncerTest, PathFallsDueOnceQuietForTheSettleTime) {
  for (auto t : {0ms, 100ms, 300ms}) debouncer_.note("/w/a.md", at(t));

  // The last note came at 300 and the settle time is 500, so the path is due at 800 and not yet at
  // 799.
  EXPECT_EQ(debouncer_.next_due(20ms), at(800ms));
  EXPECT_EQ(debouncer_.take_due(at(799ms)), Paths{});
  EXPECT_EQ(debouncer_.take_due(at(800ms)), Paths{"/w/a.md"});
  EXPECT_EQ(debouncer_.take_due(at(5000ms)), Paths{}) << "a burst is delivered once";
  EXPECT_EQ(debouncer_.next_due(20ms), std::nullopt);
}

TEST_F(DebouncerTest, PathThatKeepsChangingIsDeliveredAboutEverySettleTime) {
  std::vector<std::chrono::milliseconds> deliveries;
  for (auto t = 0ms; t <= 1600ms; t += 100ms) {
    debouncer_.note("/w/log.txt", at(t));
    if (!debouncer_.take_due(at(t)).empty()) deliveries.push_back(t);
  }
  // The first run spans 0 to 500 and is taken at 500. The note at 600 starts a new one, which
  // reaches 500 ms of change at 1100. The third, from 1200 to 1600, is still short of that and
  // falls due at 1600 + 500.
  EXPECT_EQ(deliveries, (std::vector<std::chrono::milliseconds>{500ms, 1100ms}));
  // The writes after the last delivery still settle and are delivered.
  EXPECT_EQ(debouncer_.next_due(20ms), at(2100ms));
}

TEST_F(DebouncerTest, PathsDueTogetherComeTogether) {
  debouncer_.note("/w/a.md", at(0ms));
  debouncer_.note("/w/b.md", at(10ms));
  debouncer_.note("/w/c.md", at(400ms));

  EXPECT_EQ(debouncer_.next_due(20ms), at(510ms)) << "the batch waits for b, due within the window after a";
  Paths due = debouncer_.take_due(at(520ms));
  // The paths come out of an unordered map, so their order is not fixed.
  std::sort(due.begin(), due.end());
  EXPECT_EQ(due, (Paths{"/w/a.md", "/w/b.md"}));
  EXPECT_EQ(debouncer_.next_due(20ms), at(900ms));
}

}  // namespace
}  // namespace tavio
