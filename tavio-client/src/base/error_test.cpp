/*
 * Exercises the early-return macros and payload-carrying context on small functions whose failures
 * are chosen by flags. Side effects are recorded along the way, in a list of steps run and a
 * counter of messages built, so the tests can check what was evaluated as well as which error came
 * back.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavio {
namespace {

// The value is move-only, so TRY on this result compiles only because it moves the value out.
Result<std::unique_ptr<int>> boxed(bool ok) {
  if (!ok) return fail("no box");
  return std::make_unique<int>(7);
}

Result<void> step(bool ok, std::vector<std::string>& ran) {
  // Recorded before the failure check, so a failing step still shows up in the list.
  ran.push_back("step");
  if (!ok) return fail("step failed");
  return {};
}

// A move-only value passes through; a failure returns before the rest runs.
Result<int> unbox_then_step(bool box_ok, bool step_ok, std::vector<std::string>& ran) {
  std::unique_ptr<int> box = TRY(boxed(box_ok));
  TRY(step(step_ok, ran));
  ran.push_back("after");
  return *box;
}

Result<int> with_context(bool ok, int& messages_built) {
  // Counts its calls: the macro places its message argument inside the failure branch, so a
  // success leaves the count at 0.
  auto make_message = [&] {
    ++messages_built;
    return std::string("Failed to open box");
  };
  std::unique_ptr<int> box = TRY_CONTEXT(boxed(ok), make_message());
  return *box + 1;
}

struct TryCase {
  bool box_ok;
  bool step_ok;
  std::string outcome;  // value, or the error chain
  std::vector<std::string> ran;
};

class TryTest : public ::testing::TestWithParam<TryCase> {};

TEST_P(TryTest, GivesTheValueOrReturnsTheError) {
  const TryCase& c = GetParam();
  std::vector<std::string> ran;
  Result<int> r = unbox_then_step(c.box_ok, c.step_ok, ran);
  // Folds value and error into one string, so a single column of the table covers both outcomes.
  EXPECT_EQ(r ? std::to_string(*r) : r.error().chain(), c.outcome);
  EXPECT_EQ(ran, c.ran);
}

// A failed box records nothing; a failed step records "step" but not "after", which shows where
// each return happened.
INSTANTIATE_TEST_SUITE_P(Cases, TryTest,
                         ::testing::Values(TryCase{true, true, "7", {"step", "after"}},
                                           TryCase{false, true, "no box", {}},
                                           TryCase{true, false, "step failed", {"step"}}));

TEST(TryContextTest, WrapsTheErrorAndBuildsTheMessageOnlyOnFailure) {
  int messages_built = 0;
  Result<int> good = with_context(true, messages_built);
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 8);
  EXPECT_EQ(messages_built, 0);

  Result<int> bad = with_context(false, messages_built);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().chain(), "Failed to open box: no box");
  EXPECT_EQ(messages_built, 1);
}

// The payload marks the new error alone; the one it wraps keeps its own.
TEST(ContextWithPayloadTest, MarksTheNewErrorAndKeepsTheCause) {
  enum class Side { Index, Service };
  // Both errors carry the same payload type, so the lookup must give Index on the outer one and
  // Service on its cause.
  Error inner = Error::with_payload("Request failed: 503", Side::Service);
  Error outer = std::move(inner).context("Failed to save", Side::Index);
  EXPECT_EQ(outer.chain(), "Failed to save: Request failed: 503");
  ASSERT_NE(outer.payload<Side>(), nullptr);
  EXPECT_EQ(*outer.payload<Side>(), Side::Index);
  ASSERT_NE(outer.cause(), nullptr);
  ASSERT_NE(outer.cause()->payload<Side>(), nullptr);
  EXPECT_EQ(*outer.cause()->payload<Side>(), Side::Service);
}

}  // namespace
}  // namespace tavio
