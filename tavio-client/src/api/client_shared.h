#pragma once

#include <optional>
#include <string_view>

#include "api/client.h"
#include "auth/auth_error.h"
#include "base/log_targets.h"
#include "base/mutex.h"
#include "http/status_text.h"

namespace tavio::api {

// Locking: `credentials` is protected by `lock`; `refresh_gate` is taken
// before it, around a whole token refresh.
//
// What every copy of one client shares.
struct ApiClient::Shared {
  Shared(http::Client client, std::optional<StoredCredentials> stored)
      : http(std::move(client)), credentials(std::move(stored)) {}

  http::Client http;
  // Makes token refreshes single-flight: with rotating refresh tokens a
  // second, racing refresh would be refused and sign the user out.
  Mutex refresh_gate ACQUIRED_BEFORE(lock);
  // Over `credentials`; credentials.json is written and deleted only while
  // it is held for writing, so the file always matches memory.
  mutable SharedMutex lock;
  std::optional<StoredCredentials> credentials GUARDED_BY(lock);
};

// A refused authentication request: its status text and the answer's body.
inline Error auth_server_failure(const http::Response& response) {
  return AuthFailure::server(http::status_text(response.status) + std::string(": ") + response.body_excerpt()).to_error();
}

}  // namespace tavio::api
