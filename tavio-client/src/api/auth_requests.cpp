/*
 * Signs accounts in, up and out against the service and keeps the stored account in step. Sign-in
 * and sign-up post the email and password without a bearer token, map refusals to AuthFailure, and
 * turn a good answer into a fresh account that is stored before the tokens are returned. Sign-in
 * then looks up the subdomain with the account just stored. Sign-out tells the service first,
 * while the token is still held, and then drops the file and the shared copy.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/client_shared.h"
#include "api/received_tokens.h"
#include "auth/auth_error.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "http/status_text.h"

namespace tavio::api {
namespace {

// Decodes a token answer of sign-in or sign-up into the new account.
Result<StoredCredentials> new_account(std::string_view email, std::string_view body) {
  auto answer = decode_response<AuthResponseData>(body);
  if (!answer) return fail(decode_error(std::move(answer.error())));
  // A 200 answer can still be a refusal: the envelope's success flag decides, and its error text
  // becomes the message.
  if (!answer->success) return fail(AuthFailure::server(answer->error.value_or("Unknown error")).to_error());
  AuthResponseData& data = answer->data;
  // Built from an empty record, so a subdomain or custom domain of the previously signed-in
  // account is not carried over.
  StoredCredentials credentials;
  credentials.email = std::string(email);
  credentials.user_id = data.user_id;
  // Tokens holding a control character are refused here, before the caller has stored anything.
  credentials.tokens =
      TRY(received_tokens(std::move(data.access_token), std::move(data.refresh_token), data.expires_in, data.user_id));
  return credentials;
}

}  // namespace

Result<TokenPair> ApiClient::login(std::string_view email, std::string_view password) const {
  const std::string target = url("/api/auth/login");
  log::debug(kApiLog, "Logging in user: {}", email);
  auto response = TRY(post_json(target, json::encode(AuthRequest{std::string(email), std::string(password)})));
  if (response.status == 401) return fail(AuthFailure::invalid_credentials().to_error());
  if (response.status != 200) return fail(auth_server_failure(response));

  auto credentials = TRY(new_account(email, response.body));
  // Has to come before the subdomain lookup, which sends the bearer token of the held account.
  TRY(store_new_account(credentials));

  auto subdomain = get_subdomain();
  // The account is already stored at this point, so a failed lookup costs only the subdomain and
  // the sign-in still succeeds.
  if (!subdomain) {
    log::warn(kApiLog, "Failed to fetch subdomain: {}", subdomain.error().message());
  } else if (!*subdomain) {
    log::debug(kApiLog, "No subdomain claimed for this user");
  } else {
    // Set on the held account rather than on this call's copy, whose tokens
    // a refresh during the lookup may already have replaced.
    TRY(update_stored([&](StoredCredentials& c) { c.subdomain = **subdomain; }));
    log::info(kApiLog, "Restored subdomain from server: {}", **subdomain);
  }
  log::info(kApiLog, "Logged in successfully as {}", email);
  return std::move(credentials.tokens);
}

Result<TokenPair> ApiClient::signup(std::string_view email, std::string_view password) const {
  const std::string target = url("/api/auth/signup");
  log::debug(kApiLog, "Signing up user: {}", email);
  auto response = TRY(post_json(target, json::encode(AuthRequest{std::string(email), std::string(password)})));

  if (response.status == 400) {
    auto refusal = json::decode<AuthError>(response.body);
    // A body that is not a valid AuthError, for example "not json" or one without "error", is
    // treated as the code bad_request with no message.
    AuthError reason = refusal ? std::move(*refusal) : AuthError{"bad_request", std::nullopt};
    // The search is case-sensitive and accepts the word anywhere in the code: "weak_password" and
    // "password_short" match, "Password" does not and is reported as a server error.
    if (reason.error.find("password") != std::string::npos)
      return fail(AuthFailure::weak_password(reason.message.value_or("Password too weak")).to_error());
    return fail(AuthFailure::server(reason.message.value_or(reason.error)).to_error());
  }
  if (response.status == 409) return fail(AuthFailure::email_exists().to_error());
  if (response.status != 200 && response.status != 201) return fail(auth_server_failure(response));

  auto credentials = TRY(new_account(email, response.body));
  TRY(store_new_account(credentials));
  log::info(kApiLog, "Signed up successfully as {}", email);
  return std::move(credentials.tokens);
}

Result<void> ApiClient::logout() const {
  {
    // The inner scope releases the read lock before the write lock is taken below; asking for the
    // write lock while still holding the read lock would block this thread on itself.
    ReaderLock read(shared_->lock);
    if (shared_->credentials) {
      const std::string bearer = fmt::format("Bearer {}", shared_->credentials->tokens.access_token);
      // The answer, or the failure to get one, changes nothing.
      http::Request request;
      request.method = http::Method::Post;
      request.url = url("/api/auth/logout");
      request.headers = {{"Authorization", bearer}};
      (void)shared_->http.send(request);
    }
  }
  WriterLock write(shared_->lock);
  // The file goes first: if it cannot be removed, the call fails with the account still held in
  // memory, so the two do not disagree.
  TRY(CredentialStore::remove(credentials_path_));
  shared_->credentials.reset();
  write.unlock();
  log::info(kApiLog, "Logged out");
  return {};
}

}  // namespace tavio::api
