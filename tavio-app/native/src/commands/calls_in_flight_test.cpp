#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "content_test_support.h"
#include "core/worker_pool.h"

namespace tavio::app::testing {
namespace {

using namespace std::chrono_literals;

std::size_t threads_of_this_process() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A page gone wild, or a script: a thousand calls in flight at once, each
// opening index.db and writing a row into it.
TEST(CallsInFlightTest, AThousandIndexWritesAllAnswerOnABoundedNumberOfThreads) {
  constexpr int kCalls = 1000;
  ContentHarness h;
  const std::size_t threads_before = threads_of_this_process();

  std::vector<std::future<Reply>> replies;
  for (int i = 0; i < kCalls; ++i) {
    json::Value args;
    args["path"] = "/page-" + std::to_string(i) + "/index.html";
    args["html"] = "<p>edit " + std::to_string(i) + "</p>";
    replies.push_back(h.send("cache_site_page", std::move(args)));
  }
  std::size_t peak = threads_before;
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  for (auto& reply : replies) {
    while (reply.wait_for(5ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
      peak = std::max(peak, threads_of_this_process());
    }
    ASSERT_EQ(reply.wait_for(0s), std::future_status::ready) << "a call was never answered";
  }

  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(replies[i].get(), ok("null")) << "call " << i;
    auto row = h.cached("site", "/page-" + std::to_string(i) + "/index.html");
    ASSERT_TRUE(row) << "call " << i;
    EXPECT_EQ(row->content, "<p>edit " + std::to_string(i) + "</p>");
  }
  EXPECT_LE(peak - threads_before, WorkerPool::default_max_workers());
}

}  // namespace
}  // namespace tavio::app::testing
