/*
 * Turns a relative token lifetime into an absolute expiry and decides when that expiry is due,
 * both through one addition that clamps at the top of the range.
 */
#include "auth/token_pair.h"

#include <limits>

namespace tavio {
namespace {

constexpr uint64_t kDefaultLifetimeSeconds = 900;
constexpr uint64_t kRefreshMarginSeconds = 60;

uint64_t saturating_add(uint64_t a, uint64_t b) {
  // Compares against max - b because that subtraction cannot wrap, while a + b could.
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

TokenPair TokenPair::with_expiry(std::string access_token, std::string refresh_token,
                                 std::optional<uint64_t> expires_in, std::optional<std::string> user_id,
                                 uint64_t now) {
  return TokenPair{
      .access_token = std::move(access_token),
      .refresh_token = std::move(refresh_token),
      .access_token_expires_at = saturating_add(now, expires_in.value_or(kDefaultLifetimeSeconds)),
      .user_id = std::move(user_id),
  };
}

bool TokenPair::needs_refresh(uint64_t now) const {
  if (!access_token_expires_at) return false;
  // The margin is added to `now`, not taken from the expiry, so an expiry of 30 cannot underflow.
  return saturating_add(now, kRefreshMarginSeconds) >= *access_token_expires_at;
}

}  // namespace tavio
