/*
 * Puts many calls in flight at once and checks two limits: the process gains no more threads than
 * the worker pool's maximum, and the window's short queries are answered while long calls are
 * stuck. Both tests send without waiting, keep the futures and collect the replies later, so the
 * load really overlaps. The thread count is read from /proc, which ties that measurement to Linux.
 */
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

// The kernel lists one entry per live thread of the process, the test's own included, so a count
// means something only against an earlier one.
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
  // Taken after the harness is built, so threads it has already started belong to the baseline.
  const std::size_t threads_before = threads_of_this_process();

  std::vector<std::future<Reply>> replies;
  for (int i = 0; i < kCalls; ++i) {
    json::Value args;
    args["path"] = "/page-" + std::to_string(i) + "/index.html";
    args["html"] = "<p>edit " + std::to_string(i) + "</p>";
    replies.push_back(h.send("cache_site_page", std::move(args)));
  }
  std::size_t peak = threads_before;
  // One deadline for the whole batch, not per reply: once 180 seconds are gone, the next
  // unanswered call fails at once.
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  for (auto& reply : replies) {
    // The 5 ms wait is also the sampling interval, so the peak covers the moments looked at and
    // may miss a shorter spike.
    while (reply.wait_for(5ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
      peak = std::max(peak, threads_of_this_process());
    }
    // Checked before get(), which would block without limit on a call that is never answered.
    ASSERT_EQ(reply.wait_for(0s), std::future_status::ready) << "a call was never answered";
  }

  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(replies[i].get(), ok("null")) << "call " << i;
    auto row = h.cached("site", "/page-" + std::to_string(i) + "/index.html");
    ASSERT_TRUE(row) << "call " << i;
    EXPECT_EQ(row->content, "<p>edit " + std::to_string(i) + "</p>");
  }
  // The peak starts at the baseline and can only grow, so this unsigned subtraction cannot wrap.
  EXPECT_LE(peak - threads_before, WorkerPool::default_max_workers());
}

// The window polls its status while a page, or a script, has thousands of
// long calls in flight: its own queries have a lane that those cannot fill,
// so they are answered while every long call still waits.
TEST(CallsInFlightTest, TheWindowsQueriesAreAnsweredWhileAFloodOfLongCallsWaits) {
  // Three times the pool's maximum leaves calls queued even when every worker is stuck: with a
  // maximum of 8, 24 calls are sent and at least 16 have no worker.
  const std::size_t kLongCalls = 3 * WorkerPool::default_max_workers();
  CommandHarness h(std::string{}, false);
  auto tokens = h.service().issue_tokens(kContentEmail);
  StoredCredentials account{.email = std::string(kContentEmail),
                            .tokens = TokenPair{tokens.access_token, tokens.refresh_token, std::nullopt, std::nullopt},
                            .user_id = "user-1"};
  // The account is saved before start(), and check_auth below expects this email and user id.
  ASSERT_TRUE(CredentialStore::save(credentials_file_path().value(), account));
  h.start();
  auto hold = std::make_shared<tavio::testing::Hold>();
  // kForever keeps the script in place for all the list requests, so a later one cannot slip past
  // the hold.
  h.service().script("GET", "/api/sync/components",
                     tavio::testing::Script{.hold = hold, .times = tavio::testing::Script::kForever});

  std::vector<std::future<Reply>> long_calls;
  for (std::size_t i = 0; i < kLongCalls; ++i) long_calls.push_back(h.send("get_components", json::Value::object()));
  struct Query {
    std::string command;
    std::string answer_starts;
  };
  const Query queries[] = {
      {"get_sync_status", R"({"is_syncing":false,"is_watching":false,"pending_files":0,"synced_files":0,)"},
      {"check_auth", R"({"email":"owner@example.com","user_id":"user-1"})"},
      {"get_current_folder", "null"},
      {"get_show_debug_logs", "false"},
      {"get_api_base_url", "\"" + h.service().url() + "\""},
  };
  for (const Query& query : queries) {
    std::future<Reply> reply = h.send(query.command, json::Value::object());
    ASSERT_EQ(reply.wait_for(tavio::testing::kWaitCeiling), std::future_status::ready) << query.command;
    Reply answer = reply.get();
    EXPECT_TRUE(answer.ok) << query.command << ": " << answer.json;
    EXPECT_TRUE(answer.json.starts_with(query.answer_starts)) << query.command << ": " << answer.json;
  }
  // Answered ahead of every long call.
  for (auto& call : long_calls) EXPECT_EQ(call.wait_for(0s), std::future_status::timeout);

  hold->release();
  for (auto& call : long_calls) {
    ASSERT_EQ(call.wait_for(tavio::testing::kWaitCeiling), std::future_status::ready);
    EXPECT_TRUE(call.get().ok);
  }
}

}  // namespace
}  // namespace tavio::app::testing
