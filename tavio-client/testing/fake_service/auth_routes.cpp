/*
 * Answers sign-up, sign-in, token refresh, sign-out and status from the accounts and token tables
 * in State. Sign-up, sign-in and refresh read the body first, then hold state.mutex across both
 * the lookup and the change, and end in token_data over a newly issued pair. Sign-out and status
 * work from the bearer token instead.
 */
#include "fake_service/answers.h"
#include "fake_service/state.h"

namespace tavio::testing::fake {

namespace {

constexpr std::size_t kMinimumPasswordLength = 8;

struct Credentials {
  std::string email;
  std::string password;
};

std::optional<Credentials> credentials_of(const Call& call) {
  auto body = object_body(call.request);
  if (!body) return std::nullopt;
  auto email = string_member(*body, "email");
  auto password = string_member(*body, "password");
  if (!email || !password) return std::nullopt;
  return Credentials{*email, *password};
}

// The email must have an account, since at() throws for an unknown one; callers look it up or add
// it under the same lock.
json::Value token_data(State& state, const std::string& email, const Tokens& tokens) REQUIRES(state.mutex) {
  json::Value data;
  data["access_token"] = tokens.access_token;
  data["refresh_token"] = tokens.refresh_token;
  // A span counted from now, not a point in time.
  data["expires_in"] = state.access_lifetime.count();
  data["user_id"] = state.accounts.at(email).user_id;
  return data;
}

Reply sign_up(State& state, const Call& call) {
  auto given = credentials_of(call);
  if (!given) return bad_request("Expected email and password");
  if (given->email.find('@') == std::string::npos) return failure(400, "invalid_email", "Invalid email address");
  // size() counts bytes: 8 ASCII characters pass, 7 do not.
  if (given->password.size() < kMinimumPasswordLength) {
    return failure(400, "weak_password", "Password must be at least 8 characters");
  }
  // Taken before the lookup and kept past the insert, so of two sign-ups at once for one email the
  // second gets 409.
  MutexLock lock(state.mutex);
  if (state.accounts.contains(given->email)) return failure(409, "email_exists", "Email already exists");
  state.add_account(given->email, given->password);
  return success(token_data(state, given->email, state.issue_tokens(given->email)), 201);
}

Reply sign_in(State& state, const Call& call) {
  auto given = credentials_of(call);
  if (!given) return bad_request("Expected email and password");
  MutexLock lock(state.mutex);
  auto account = state.accounts.find(given->email);
  // The end() test comes first because it guards the dereference. An unknown email and a wrong
  // password share one answer, so the client cannot tell them apart.
  if (account == state.accounts.end() || account->second.password != given->password) {
    return failure(401, "invalid_credentials", "Invalid email or password");
  }
  return success(token_data(state, given->email, state.issue_tokens(given->email)));
}

// Refresh tokens rotate: each one is good for a single refresh.
Reply refresh(State& state, const Call& call) {
  auto body = object_body(call.request);
  // The request spells this key refreshToken, while token_data answers with refresh_token.
  auto token = body ? string_member(*body, "refreshToken") : std::nullopt;
  if (!token) return bad_request("Expected refreshToken");
  MutexLock lock(state.mutex);
  auto grant = state.refresh_tokens.find(*token);
  if (grant == state.refresh_tokens.end()) return failure(401, "invalid_refresh_token", "Invalid refresh token");
  // An expired token stays in the table, so trying it again gives 410 again; a spent one is erased
  // below and gives 401.
  if (grant->second.expired) return failure(410, "refresh_token_expired", "Refresh token expired");
  // Copied out first, because the erase destroys the entry that holds it.
  std::string email = grant->second.email;
  state.refresh_tokens.erase(grant);
  return success(token_data(state, email, state.issue_tokens(email)));
}

Reply sign_out(State& state, const Call& call) {
  // Signing out without a token, or twice with the same one, still succeeds.
  if (auto token = call.bearer_token()) {
    MutexLock lock(state.mutex);
    state.access_tokens.erase(*token);
  }
  return success(nullptr);
}

// Without a token the status is answered bare; with one, in the envelope.
Reply status(State& state, const Call& call) {
  // The header's presence decides, not its content: one that yields no bearer token goes on to the
  // 401.
  if (!call.request.header("Authorization")) {
    json::Value bare_status;
    bare_status["connected"] = true;
    return bare(bare_status);
  }
  auto token = call.bearer_token();
  MutexLock lock(state.mutex);
  auto email = token ? state.account_of(*token) : std::nullopt;
  if (!email) return failure(401, "unauthorized", "Missing, invalid or expired access token");
  const std::string& user_id = state.accounts.at(*email).user_id;
  const auto& subdomain = state.site_of(user_id).subdomain;
  json::Value data;
  data["connected"] = true;
  data["user_id"] = user_id;
  // A site without a subdomain answers null, so the key is there either way.
  data["subdomain"] = subdomain ? json::Value(*subdomain) : json::Value(nullptr);
  return success(std::move(data));
}

}  // namespace

void add_auth_routes(Router& router, State& state) {
  router.add("POST", "/api/auth/signup", on_state(state, sign_up));
  router.add("POST", "/api/auth/login", on_state(state, sign_in));
  router.add("POST", "/api/auth/refresh", on_state(state, refresh));
  router.add("POST", "/api/auth/logout", on_state(state, sign_out));
  router.add("GET", "/api/status", on_state(state, status));
}

}  // namespace tavio::testing::fake
