/*
 * Pins down the expiry arithmetic at its boundaries: lifetimes are added to fixed times, to the
 * real clock and to values near the top of the 64-bit range, and the refresh check is probed just
 * before and at its threshold. Most cases pass `now` explicitly, so their results do not depend on
 * when they run.
 */
#include "auth/token_pair.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavio {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(TokenPairWithExpiry, LifetimeFromNowSaturating) {
  struct Case {
    std::optional<uint64_t> expires_in;
    uint64_t now;
    uint64_t expected;
  };
  const uint64_t t = 1'700'000'000;
  // The last three rows reach the ceiling: two overflow and clamp, while kMax - t added to t lands
  // on kMax exactly.
  const Case cases[] = {
      {3600, t, t + 3600},
      {std::nullopt, t, t + 900},
      {0, t, t},
      {kMax, t, kMax},
      {std::nullopt, kMax - 10, kMax},
      {kMax - t, t, kMax},
  };
  for (const auto& c : cases) {
    TokenPair pair = TokenPair::with_expiry("access", "refresh", c.expires_in, "u-1", c.now);
    EXPECT_EQ(pair.access_token_expires_at, c.expected) << c.now << " + " << c.expires_in.value_or(900);
  }
  TokenPair pair = TokenPair::with_expiry("access", "refresh", 60, std::nullopt, t);
  EXPECT_EQ(pair.access_token, "access");
  EXPECT_EQ(pair.refresh_token, "refresh");
  EXPECT_EQ(pair.user_id, std::nullopt);
}

TEST(TokenPairWithExpiry, DefaultsToTheSystemClock) {
  // The clock may tick during the call, so it is read on both sides and the expiry has to fall
  // between the two readings plus 900.
  uint64_t before = unix_seconds_now();
  TokenPair pair = TokenPair::with_expiry("a", "r", std::nullopt, std::nullopt);
  uint64_t after = unix_seconds_now();
  ASSERT_TRUE(pair.access_token_expires_at);
  EXPECT_GE(*pair.access_token_expires_at, before + 900);
  EXPECT_LE(*pair.access_token_expires_at, after + 900);
  EXPECT_FALSE(pair.needs_refresh());
}

TEST(TokenPairNeedsRefresh, DueFromOneMinuteBeforeExpiry) {
  const uint64_t e = 1'700'000'000;
  TokenPair pair{"a", "r", e, std::nullopt};
  EXPECT_FALSE(pair.needs_refresh(e - 61));
  EXPECT_TRUE(pair.needs_refresh(e - 60));
  EXPECT_TRUE(pair.needs_refresh(e));
  EXPECT_TRUE(pair.needs_refresh(e + 1));
}

TEST(TokenPairNeedsRefresh, EdgesOfTheRange) {
  TokenPair without_expiry{"a", "r", std::nullopt, std::nullopt};
  EXPECT_FALSE(without_expiry.needs_refresh(0));
  EXPECT_FALSE(without_expiry.needs_refresh(kMax));

  // An expiry read from "expiresIn" as 900 lies in 1970: long due.
  EXPECT_TRUE((TokenPair{"a", "r", 900, std::nullopt}.needs_refresh()));
  // 0 + 60 >= 30 holds, so a lifetime shorter than the margin is due at once.
  EXPECT_TRUE((TokenPair{"a", "r", 30, std::nullopt}.needs_refresh(0)));

  // now + 60 must not wrap around to a small number.
  TokenPair far{"a", "r", kMax, std::nullopt};
  // kMax - 61 + 60 is kMax - 1, still below the expiry; one second later the sum is exactly kMax.
  EXPECT_FALSE(far.needs_refresh(kMax - 61));
  EXPECT_TRUE(far.needs_refresh(kMax - 60));
  EXPECT_TRUE(far.needs_refresh(kMax));
}

}  // namespace
}  // namespace tavio
