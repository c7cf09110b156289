#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/unix_time.h"

namespace tavio {

// The account's tokens as kept in credentials.json.
struct TokenPair {
  std::string access_token;
  std::string refresh_token;
  std::optional<uint64_t> access_token_expires_at;  // Unix seconds
  std::optional<std::string> user_id;

  // The pair of a token answer: expires `expires_in` seconds after `now`,
  // 900 seconds when the answer gave no lifetime. Saturates at u64 max.
  static TokenPair with_expiry(std::string access_token, std::string refresh_token,
                               std::optional<uint64_t> expires_in, std::optional<std::string> user_id,
                               uint64_t now = unix_seconds_now());

  // Due from one minute before expiry on; never for a pair without expiry.
  bool needs_refresh(uint64_t now = unix_seconds_now()) const;

  bool operator==(const TokenPair&) const = default;
};

}  // namespace tavio
