#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "auth/token_pair.h"
#include "base/error.h"

namespace tavio::api {

// The token pair of a sign-in, sign-up or refresh answer. A token that holds
// a control character is refused (AuthFailure Server) before anything is
// stored: it would become a header line of every later request.
Result<TokenPair> received_tokens(std::string access_token, std::string refresh_token,
                                  std::optional<std::uint64_t> expires_in, std::optional<std::string> user_id);

}  // namespace tavio::api
