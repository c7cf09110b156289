/*
 * Checks the builder thread's properties, its overlap with the caller's work, and how failures are
 * reported. The lambdas write to locals by reference, which the tests read only after
 * build_on_context_thread has joined the thread.
 */
#include "context/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <thread>

namespace tavio::app {
namespace {

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  std::thread::id builder;
  std::size_t stack_size = 0;
  // Sixteen bytes is the Linux limit for a thread name, terminator included.
  char name[16] = {};
  auto built = build_on_context_thread([&]() -> Result<AppContext> {
    builder = std::this_thread::get_id();
    pthread_attr_t attr;
    // Asks for the attributes of the running thread, so the test sees the stack it really got, not
    // the one requested.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return build_app_context();
  });
  ASSERT_TRUE(built) << built.error().chain();
  EXPECT_NE(builder, std::this_thread::get_id());
  EXPECT_EQ(stack_size, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "create-context");
  EXPECT_EQ(built->config.product_name, "Tavio");
}

TEST(ContextThread, TheCallersWorkRunsOnItsThreadWhileTheContextIsBuilt) {
  std::promise<void> prepared;
  std::future<void> prepared_seen = prepared.get_future();
  bool build_saw_it = false;
  std::thread::id meanwhile_thread;
  auto built = build_on_context_thread(
      [&]() -> Result<AppContext> {
        // The build waits for the caller's signal. If that work ran only after the join, the wait
        // would time out after ten seconds and the test would fail instead of hanging.
        build_saw_it = prepared_seen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        return build_app_context();
      },
      [&] {
        meanwhile_thread = std::this_thread::get_id();
        prepared.set_value();
      });
  ASSERT_TRUE(built) << built.error().chain();
  EXPECT_TRUE(build_saw_it) << "the build waited for work that runs only after it";
  EXPECT_EQ(meanwhile_thread, std::this_thread::get_id());
}

TEST(ContextThread, AFailedOrThrowingBuildIsReportedWithItsCause) {
  // A returned error and a thrown one must end up in the same form: the fixed prefix, then the
  // cause.
  auto failed = build_on_context_thread([]() -> Result<AppContext> { return fail("Invalid version x"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().chain(), "The generated application context failed during its creation: Invalid version x");

  auto threw = build_on_context_thread([]() -> Result<AppContext> { throw std::runtime_error("broken table"); });
  ASSERT_FALSE(threw);
  EXPECT_EQ(threw.error().chain(), "The generated application context failed during its creation: broken table");

  // bad_alloc is caught as a std::exception, so its what() text becomes the cause.
  auto out_of_memory = build_on_context_thread([]() -> Result<AppContext> { throw std::bad_alloc(); });
  ASSERT_FALSE(out_of_memory);
  EXPECT_EQ(out_of_memory.error().chain(),
            "The generated application context failed during its creation: std::bad_alloc");
}

}  // namespace
}  // namespace tavio::app
