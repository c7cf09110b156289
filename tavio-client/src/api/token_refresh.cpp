/*
 * Renews the access token and looks up the user id when the stored credentials lack it. A refresh
 * holds refresh_gate from the check to the end of the exchange, so refreshes run one at a time,
 * while the credentials lock is not held by this code during a request. Credentials can therefore
 * change meanwhile, and the refresh token that was sent is compared with the stored one before
 * anything is replaced or removed. The gate is taken before the lock, and new code must keep that
 * order.
 */
#include "api/client.h"
#include "api/client_shared.h"
#include "api/received_tokens.h"
#include "auth/auth_error.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "http/status_text.h"

namespace tavio::api {

// The predicate is constantly true, so a caller that waited at the gate still makes its own
// exchange.
Result<void> ApiClient::refresh_token() const {
  return refresh_unless_done([](const StoredCredentials&) { return true; });
}

// The predicate is asked only once the gate is held. A caller that waited behind another refresh
// thus sees the new credentials and can return success without a request. It runs under the read
// lock, so it must not take the write lock.
Result<void> ApiClient::refresh_unless_done(const std::function<bool(const StoredCredentials&)>& still_needed) const {
  MutexLock gate(shared_->refresh_gate);
  std::string refresh_token;
  {
    // The token is copied so that this lock can end with the block; the exchange takes the write
    // lock on the same thread and would block on a read lock still held.
    ReaderLock read(shared_->lock);
    if (!shared_->credentials) return fail("Not authenticated");
    if (!still_needed(*shared_->credentials)) return {};
    refresh_token = shared_->credentials->tokens.refresh_token;
  }
  return exchange_refresh_token(refresh_token);
}

// Expects the gate to be held and the credentials lock to be free. Statuses 401, 403 and 410 drop
// the sign-in; other failures leave it in place, so a later call can try the same token again.
Result<void> ApiClient::exchange_refresh_token(const std::string& refresh_token) const {
  const std::string target = url("/api/auth/refresh");
  log::debug(kApiLog, "Refreshing access token");
  auto response = TRY(post_json(target, json::encode(RefreshRequest{refresh_token})));

  switch (response.status) {
    case 200: break;
    case 401:
    case 403:
      log::warn(kApiLog, "Refresh token rejected ({}), clearing credentials", http::status_text(response.status));
      return forget_refused_credentials(refresh_token);
    case 410:
      log::warn(kApiLog, "Refresh token expired, clearing credentials");
      return forget_refused_credentials(refresh_token);
    default:
      return fail(auth_server_failure(response));
  }

  auto answer = decode_response<AuthResponse>(response.body);
  if (!answer) return fail(decode_error(std::move(answer.error())));
  // A 200 can still carry a refusal in its body; the stored credentials are kept then.
  if (!answer->success) return fail(AuthFailure::server(answer->error.value_or("Unknown error")).to_error());
  AuthResponse& data = answer->data;
  TokenPair tokens = TRY(received_tokens(std::move(data.access_token), std::move(data.refresh_token), data.expires_in,
                                        std::move(data.user_id)));

  WriterLock write(shared_->lock);
  // The account may have signed out, or another one signed in, while the
  // request ran; their credentials must not get this account's tokens.
  if (shared_->credentials && shared_->credentials->tokens.refresh_token == refresh_token) {
    shared_->credentials->tokens = std::move(tokens);
    TRY(CredentialStore::save(credentials_path_, *shared_->credentials));
  }
  log::info(kApiLog, "Token refreshed successfully");
  return {};
}

Result<void> ApiClient::forget_refused_credentials(const std::string& refused_token) const {
  WriterLock write(shared_->lock);
  // A sign-in made while the refused request ran is not undone.
  if (shared_->credentials && shared_->credentials->tokens.refresh_token == refused_token) {
    // The file goes first: if it cannot be deleted, the early return leaves the credentials in
    // memory as well, so the two still agree.
    TRY(CredentialStore::remove(credentials_path_));
    shared_->credentials.reset();
  }
  return fail(FatalAuthError{}.to_error());
}

Result<StatusResponse> ApiClient::get_status() const {
  const std::string target = url("/api/status");
  log::debug(kApiLog, "Checking API status");
  if (is_authenticated()) return call<StatusResponse>(http::Method::Get, target);

  http::Request request;
  request.url = target;
  auto response = TRY(shared_->http.send(request));
  auto status = json::decode<StatusResponse>(response.body);
  if (!status) return fail(decode_error(std::move(status.error())));
  return std::move(*status);
}

Result<std::string> ApiClient::ensure_user_id() const {
  {
    // Released before get_status, so the network call does not hold up writers.
    ReaderLock read(shared_->lock);
    if (!shared_->credentials) return fail("Not authenticated");
    if (shared_->credentials->user_id) return *shared_->credentials->user_id;
  }
  log::debug(kApiLog, "user_id not in stored credentials, fetching from status endpoint");
  auto status = TRY(get_status());
  if (!status.user_id)
    return fail("Server did not return user_id. Your session may be invalid. Please run `tavio login` again.");

  const std::string user_id = *status.user_id;
  // The id is returned whether or not it was stored; only an error from the update ends the call.
  auto stored = TRY(update_stored([&](StoredCredentials& c) { c.user_id = user_id; }));
  if (stored) log::info(kApiLog, "Persisted user_id from status endpoint: {}", user_id);
  return user_id;
}

}  // namespace tavio::api
