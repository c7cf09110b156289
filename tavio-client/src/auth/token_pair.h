#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/unix_time.h"
#include "json/record.h"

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

  // Each field also reads under the key of the service's answers; files are
  // written with the first key only.
  static constexpr std::string_view json_name = "TokenPair";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("access_token", &TokenPair::access_token).alt("accessToken"),
        json::field("refresh_token", &TokenPair::refresh_token).alt("refreshToken"),
        // Read as the instant itself, not as a lifetime.
        json::field("access_token_expires_at", &TokenPair::access_token_expires_at).alt("expiresIn"),
        json::field("user_id", &TokenPair::user_id).alt("userId"),
    };
  }
};

}  // namespace tavio
