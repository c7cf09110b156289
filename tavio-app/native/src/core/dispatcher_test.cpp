/*
 * Drives the dispatcher through a real worker pool, so replies arrive on worker threads and in no
 * fixed order. Each test builds a small command table, dispatches invocations whose respond
 * function stores a tagged reply, and waits for the expected number of replies before it checks
 * them. The state is null throughout, which works because none of these bodies calls `state()`.
 */
#include "core/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "base/log.h"
#include "base/mutex.h"
#include "core/reply.h"

namespace tavio::app {
namespace {

using namespace std::chrono_literals;

// Replies of calls, awaited with a deadline so a fault fails instead of hanging.
class Replies {
 public:
  std::function<void(Reply)> channel(std::string tag) {
    // Captures this object by pointer, so it must outlive the calls given the channel; the tests
    // wait for their replies before it goes.
    return [this, tag](Reply reply) {
      MutexLock lock(mutex_);
      replies_.emplace_back(tag, std::move(reply));
      // Notified while the lock is held, so a waiter cannot return, and the test cannot destroy
      // the condition variable, until the notify is done.
      changed_.notify_all();
    };
  }
  bool wait_for_count(size_t count) {
    // Fixed once, so that repeated wake-ups do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    MutexLock lock(mutex_);
    while (replies_.size() < count && std::chrono::steady_clock::now() < deadline) lock.wait_until(changed_, deadline);
    // Judged by the count, not by the clock, so a reply that lands right at the deadline still
    // counts.
    return replies_.size() >= count;
  }
  std::vector<std::pair<std::string, Reply>> all() {
    MutexLock lock(mutex_);
    // A copy in order of arrival, which the caller can walk without the lock.
    return replies_;
  }

 private:
  Mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Reply>> replies_ GUARDED_BY(mutex_);
};

// A point that `n` calls must reach together; false when they never do.
class Rendezvous {
 public:
  explicit Rendezvous(int n) : waiting_for_(n) {}
  bool arrive_and_wait() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    MutexLock lock(mutex_);
    // The last arrival brings the count to zero and wakes the others instead of waiting itself.
    if (--waiting_for_ == 0) all_here_.notify_all();
    while (waiting_for_ > 0 && std::chrono::steady_clock::now() < deadline) lock.wait_until(all_here_, deadline);
    // With `n` of 2, the second arrival makes the count 0 and a third makes it -1; both pass at
    // once.
    return waiting_for_ <= 0;
  }

 private:
  Mutex mutex_;
  std::condition_variable all_here_;
  int waiting_for_ GUARDED_BY(mutex_);
};

Invocation call(std::string command, std::string_view args, std::function<void(Reply)> respond) {
  return Invocation{std::move(command), json::Value::parse(args).value(), std::move(respond)};
}

TEST(DispatcherTest, UnknownOrMiscasedNamesAreLeftUntouched) {
  WorkerPool pool;
  Dispatcher dispatcher({{"login", [](const CommandCall&) { return Reply{true, "null"}; }}}, nullptr, pool);
  for (const char* name : {"Login", "login ", " login", "logi", "loginx", ""}) {
    bool answered = false;
    Invocation invocation = call(name, "{}", [&](Reply) { answered = true; });
    EXPECT_FALSE(dispatcher.dispatch(invocation)) << name;
    EXPECT_EQ(invocation.command, name);
    // A dispatcher that moved the invocation before finding its entry would leave this function
    // empty.
    ASSERT_TRUE(invocation.respond);
    EXPECT_FALSE(answered);
  }
}

TEST(DispatcherTest, CommandsReadTheirArgumentsAndAnswer) {
  WorkerPool pool;
  Replies replies;
  Dispatcher dispatcher({{"echo_path",
                          [](const CommandCall& c) {
                            auto path = c.args().string("path");
                            if (!path) return reject(path.error());
                            return reply(AppResult<std::string>(*path));
                          }}},
                        nullptr, pool);
  // The argument is parsed to a"b and must be escaped again on its way out.
  Invocation good = call("echo_path", R"({"path":"a\"b"})", replies.channel("good"));
  Invocation bad = call("echo_path", R"({})", replies.channel("bad"));
  ASSERT_TRUE(dispatcher.dispatch(good));
  ASSERT_TRUE(dispatcher.dispatch(bad));
  ASSERT_TRUE(replies.wait_for_count(2));
  // The two calls may finish in either order, so the tag tells which reply is which.
  for (const auto& [tag, reply] : replies.all()) {
    if (tag == "good") {
      EXPECT_EQ(reply, (Reply{true, R"("a\"b")"}));
    } else {
      EXPECT_EQ(reply, (Reply{false, R"("invalid args `path` for command `echo_path`: )"
                                     R"(command echo_path missing required key path")"}));
    }
  }
}

TEST(DispatcherTest, AnEscapingExceptionBecomesAnInternalError) {
  log::Capture capture;
  WorkerPool pool;
  Replies replies;
  Dispatcher dispatcher({{"explode", [](const CommandCall&) -> Reply { throw std::runtime_error("boom"); }},
                         {"fine", [](const CommandCall&) { return Reply{true, "null"}; }}},
                        nullptr, pool);
  Invocation first = call("explode", "{}", replies.channel("explode"));
  ASSERT_TRUE(dispatcher.dispatch(first));
  // Awaited before the second dispatch, so that `all[0]` is certain to be the reply of the call
  // that threw.
  ASSERT_TRUE(replies.wait_for_count(1));
  Invocation second = call("fine", "{}", replies.channel("fine"));
  ASSERT_TRUE(dispatcher.dispatch(second));
  ASSERT_TRUE(replies.wait_for_count(2));
  auto all = replies.all();
  EXPECT_EQ(all[0].second, (Reply{false, R"("Internal error: boom")"}));
  EXPECT_EQ(all[1].second, (Reply{true, "null"}));
}

TEST(DispatcherTest, ManyCallsRunAtOnce) {
  constexpr int kCalls = 24;
  // The limit must be at least `kCalls`: each call holds its worker until all 24 have arrived, so
  // with 23 workers the last would stay queued and the others would time out with "false".
  WorkerPool pool(kCalls);
  Replies replies;
  Rendezvous together(kCalls);
  Dispatcher dispatcher({{"meet",
                          [&](const CommandCall&) {
                            return Reply{true, together.arrive_and_wait() ? "true" : "false"};
                          }}},
                        nullptr, pool);
  for (int i = 0; i < kCalls; ++i) {
    Invocation invocation = call("meet", "{}", replies.channel("meet"));
    ASSERT_TRUE(dispatcher.dispatch(invocation));
  }
  ASSERT_TRUE(replies.wait_for_count(kCalls));
  for (const auto& [tag, reply] : replies.all()) EXPECT_EQ(reply, (Reply{true, "true"}));
}

TEST(DispatcherTest, ALongCallDoesNotHoldUpOthers) {
  // Both commands use the default shared lane. The four slow calls hold four of its eight workers,
  // which leaves room for the quick one.
  WorkerPool pool(8);
  Replies replies;
  std::mutex mutex;
  std::condition_variable opened;
  bool gate_open = false;
  Dispatcher dispatcher({{"slow",
                          [&](const CommandCall&) {
                            std::unique_lock lock(mutex);
                            opened.wait(lock, [&] { return gate_open; });
                            return Reply{true, "\"slow\""};
                          }},
                         {"quick", [](const CommandCall&) { return Reply{true, "\"quick\""}; }}},
                        nullptr, pool);
  for (int i = 0; i < 4; ++i) {
    Invocation slow = call("slow", "{}", replies.channel("slow"));
    ASSERT_TRUE(dispatcher.dispatch(slow));
  }
  Invocation quick = call("quick", "{}", replies.channel("quick"));
  ASSERT_TRUE(dispatcher.dispatch(quick));
  ASSERT_TRUE(replies.wait_for_count(1));
  // No slow call can answer while the gate is shut, so the first reply has to be the quick one.
  EXPECT_EQ(replies.all()[0].first, "quick");
  {
    // Set under the mutex, or a slow call could find the gate shut, miss the notify and then wait
    // for good.
    std::lock_guard lock(mutex);
    gate_open = true;
  }
  opened.notify_all();
  // Four slow replies and one quick. The gate's mutex and condition variable go before the pool
  // joins its workers, so the slow calls must be through with them here.
  EXPECT_TRUE(replies.wait_for_count(5));
}

}  // namespace
}  // namespace tavio::app
