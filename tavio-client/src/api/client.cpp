/*
 * Holds the account state shared by all copies of the client and the request sequence that
 * authenticated calls go through. A call takes a token, which is refreshed first when due, sends
 * the request, and after a 401 refreshes and resends once. The account lives behind a read-write
 * lock: getters copy values out under the read lock, while changes to the account go to memory and
 * the credentials file under the write lock. Refreshing happens with no lock held by the caller,
 * so the account has to be looked up again afterwards.
 */
#include "api/client.h"

#include <fmt/format.h>

#include "api/client_shared.h"
#include "auth/auth_error.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "http/status_text.h"

namespace tavio::api {

ApiClient::ApiClient(std::string base_url, std::filesystem::path credentials_path, std::shared_ptr<Shared> shared)
    : base_url_(std::move(base_url)), credentials_path_(std::move(credentials_path)), shared_(std::move(shared)) {}

Result<ApiClient> ApiClient::create(std::string_view base_url, std::filesystem::path credentials_path,
                                   std::chrono::milliseconds request_timeout) {
  auto http_client = TRY(http::Client::create(request_timeout));
  // A file that exists but cannot be loaded fails the creation here; when there is none, the
  // client starts signed out.
  auto credentials = TRY(CredentialStore::load(credentials_path));
  while (base_url.ends_with('/')) base_url.remove_suffix(1);

  auto shared = std::make_shared<Shared>(std::move(http_client), std::move(credentials));
  return ApiClient(std::string(base_url), std::move(credentials_path), std::move(shared));
}

bool ApiClient::is_authenticated() const {
  ReaderLock read(shared_->lock);
  return shared_->credentials.has_value();
}

// Returns a copy, since a reference into the account would outlive the read lock and could dangle
// after a sign-out.
std::optional<std::string> ApiClient::stored_email() const {
  ReaderLock read(shared_->lock);
  return shared_->credentials ? std::optional<std::string>(shared_->credentials->email) : std::nullopt;
}

std::optional<std::string> ApiClient::stored_subdomain() const {
  ReaderLock read(shared_->lock);
  // Empty both when nobody is signed in and when the account has no subdomain; callers that need
  // to tell these apart must also ask is_authenticated().
  return shared_->credentials ? shared_->credentials->subdomain : std::nullopt;
}

std::optional<std::string> ApiClient::stored_custom_domain() const {
  ReaderLock read(shared_->lock);
  return shared_->credentials ? shared_->credentials->custom_domain : std::nullopt;
}

Result<std::string> ApiClient::access_token() const {
  {
    // The common case needs only the read lock, so callers with a current token do not hold each
    // other up. The scope ends before the refresh, which has to change the account this lock
    // protects.
    ReaderLock read(shared_->lock);
    if (!shared_->credentials) return fail("Not authenticated");
    if (!shared_->credentials->tokens.needs_refresh()) return shared_->credentials->tokens.access_token;
  }
  TRY(refresh_unless_done([](const StoredCredentials& c) { return c.tokens.needs_refresh(); }));
  ReaderLock read(shared_->lock);
  // Checked a second time because a sign-out through any copy may have removed the account while
  // no lock was held.
  if (!shared_->credentials) return fail("Not authenticated");
  return shared_->credentials->tokens.access_token;
}

Error decode_error(Error cause) { return std::move(cause).context("error decoding response body"); }

// Sends no bearer token and has no refresh step, which suits sign-in and sign-up: a 401 there
// means wrong credentials and not an expired token.
Result<http::Response> ApiClient::post_json(const std::string& url, std::string body) const {
  http::Request request{
      .method = http::Method::Post, .url = url, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
  return shared_->http.send(request);
}

Result<http::Response> ApiClient::send_bearer(http::Method method, const std::string& url,
                                              const std::optional<std::string>& body, std::string_view token,
                                              http::AnswerLimit limit) const {
  http::Request request{.method = method,
                        .url = url,
                        .headers = {{"Authorization", fmt::format("Bearer {}", token)}},
                        .body = body,
                        .answer_limit = limit};
  // The content type follows the presence of a body, so an empty string that is present still gets
  // the header while an absent body does not.
  if (body) request.headers.emplace_back("Content-Type", "application/json");
  return shared_->http.send(request);
}

Result<std::string> ApiClient::send_with_refresh(http::Method method, const std::string& url,
                                                 const std::optional<std::string>& body,
                                                 http::AnswerLimit limit) const {
  auto token = TRY(access_token());
  auto response = TRY(send_bearer(method, url, body, token, limit));

  // Only a 401 leads to a refresh. A 403 on the first attempt falls through to the general failure
  // below, as a new token would not grant a missing right.
  if (response.status == 401) {
    log::warn(kApiLog, "Got 401, attempting token refresh");
    const std::string refused = token;
    // A caller that got its 401 with the same token while another refresh
    // ran resends with that refresh's token instead of refreshing again.
    TRY(refresh_unless_done([&](const StoredCredentials& c) { return c.tokens.access_token == refused; }));
    // Asked for again instead of taken from the refresh, because the token may have been renewed
    // by another caller and the account may be gone.
    token = TRY(access_token());
    response = TRY(send_bearer(method, url, body, token, limit));
    // There is no second round: a fresh token that is still refused ends in FatalAuthError, which
    // keeps a persistent refusal from looping. Here 403 counts as well, unlike on the first
    // attempt.
    if (response.status == 401 || response.status == 403) {
      log::warn(kApiLog, "Still got {} after token refresh, authentication is broken", http::status_text(response.status));
      return fail(FatalAuthError{}.to_error());
    }
  }

  // Any status outside 200 to 299 fails, so a 304 is an error too. The text carries the status and
  // an excerpt of the body, for example "Request failed: 500 Internal Server Error - down".
  if (response.status < 200 || response.status > 299)
    return fail(fmt::format("Request failed: {} - {}", http::status_text(response.status), response.body_excerpt()));
  return std::move(response.body);
}

Result<void> ApiClient::store_new_account(const StoredCredentials& credentials) const {
  WriterLock write(shared_->lock);
  // Saved before memory is changed: if the write fails, the previously held account stays in use
  // and the caller gets the error.
  TRY(CredentialStore::save(credentials_path_, credentials));
  shared_->credentials = credentials;
  return {};
}

Result<bool> ApiClient::update_stored(const std::function<void(StoredCredentials&)>& change) const {
  WriterLock write(shared_->lock);
  if (!shared_->credentials) return false;
  // Runs with the write lock held, so the callback must not call client methods that take the
  // lock, such as stored_email(), or the thread would block on itself.
  change(*shared_->credentials);
  TRY(CredentialStore::save(credentials_path_, *shared_->credentials));
  return true;
}

}  // namespace tavio::api
