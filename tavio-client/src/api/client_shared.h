#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>

#include "api/client.h"
#include "auth/auth_error.h"
#include "http/status_text.h"

namespace tavio::api {

inline constexpr std::string_view kLog = "tavio_client::api::client";

// What every copy of one client shares.
struct ApiClient::Shared {
  explicit Shared(http::Client client) : http(std::move(client)) {}

  http::Client http;
  // Over `credentials`; credentials.json is written and deleted only while
  // it is held for writing, so the file always matches memory.
  mutable std::shared_mutex lock;
  std::optional<StoredCredentials> credentials;
  // Makes token refreshes single-flight: with rotating refresh tokens a
  // second, racing refresh would be refused and sign the user out.
  std::mutex refresh_gate;
};

// A refused authentication request: its status text and the answer's body.
inline Error auth_server_failure(const http::Response& response) {
  return AuthFailure::server(http::status_text(response.status) + std::string(": ") + response.text()).to_error();
}

}  // namespace tavio::api
