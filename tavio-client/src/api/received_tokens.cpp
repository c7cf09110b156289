/*
 * Checks both tokens for control characters, the access token first, and builds the pair with its
 * expiry only when both pass.
 */
#include "api/received_tokens.h"

#include <fmt/format.h>

#include "auth/auth_error.h"
#include "text/control_chars.h"

namespace tavio::api {

Result<TokenPair> received_tokens(std::string access_token, std::string refresh_token,
                                  std::optional<std::uint64_t> expires_in, std::optional<std::string> user_id) {
  // The list holds pointers, so the strings are not copied and can still be moved below.
  for (const auto& [name, token] : {std::pair{"access", &access_token}, std::pair{"refresh", &refresh_token}}) {
    if (has_control_character(*token))
      return fail(
          AuthFailure::server(fmt::format("The {} token from the service holds a control character", name)).to_error());
  }
  return TokenPair::with_expiry(std::move(access_token), std::move(refresh_token), expires_in, std::move(user_id));
}

}  // namespace tavio::api
