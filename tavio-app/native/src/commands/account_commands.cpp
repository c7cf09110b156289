/*
 * Signs the user in, up and out through the API client in the shared state, and answers what the
 * page asks about the account. Each command is a plain function over the state; the table entries
 * at the end read its arguments and turn its result into a reply. Failed sign-ins and sign-ups
 * pass through a mapping that picks the page's error kind, whereas the two queries report a
 * failure only as an absent value.
 */
#include "commands/account_commands.h"

#include <string_view>

#include "api/client.h"
#include "auth/auth_error.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "core/app_state.h"
#include "core/command_args.h"
#include "http/client.h"
#include "core/success_reply.h"
#include "text/keys.h"
#include "text/quote.h"
#include "watch/watch_shutdown.h"

namespace tavio::app {
namespace {

struct LoweredMessage {
  std::string text;
  bool has(std::string_view word) const { return text.find(word) != std::string::npos; }
};

// Made valid UTF-8 and lower case first, so that `Bad CREDENTIALS` matches the word `credential`.
LoweredMessage lowered(const Error& failure) { return {lower_case(to_valid_utf8(failure.message()))}; }

// A service that cannot be reached is a network failure, whatever words its
// address holds: the sign-in page looks for "Network" to say so.
bool unreachable(const Error& failure) { return failure.find<http::TransportFailure>() != nullptr; }

}  // namespace

// A typed refusal of the service decides by its kind, an unreachable service
// is a network failure. Any other failure (a service answer carried as text,
// the file system's own failure) is sorted by the words of its outermost
// message: the page and the service's wording rely on those tests.
AppError sign_in_error(const Error& failure) {
  if (const AuthFailure* refused = failure.payload<AuthFailure>();
      refused && refused->kind() == AuthFailure::Kind::InvalidCredentials) {
    return AppError::invalid_credentials();
  }
  if (unreachable(failure)) return AppError::network(failure.message());
  LoweredMessage m = lowered(failure);
  // These words win over `network`: a message with both `invalid` and `network` is answered as bad
  // credentials.
  if (m.has("invalid") || m.has("credential")) return AppError::invalid_credentials();
  if (m.has("network")) return AppError::network(failure.message());
  return AppError::server(failure.message());
}

AppError sign_up_error(const Error& failure) {
  if (const AuthFailure* refused = failure.payload<AuthFailure>()) {
    switch (refused->kind()) {
      case AuthFailure::Kind::EmailExists: return AppError::email_exists();
      case AuthFailure::Kind::WeakPassword: return AppError::weak_password(failure.message());
      // Other kinds are not answered here; they go on to the tests below.
      default: break;
    }
  }
  if (unreachable(failure)) return AppError::network(failure.message());
  LoweredMessage m = lowered(failure);
  // Both words are needed: `Invalid email` alone goes on to the later tests and ends as a server
  // error.
  if (m.has("email") && m.has("exist")) return AppError::email_exists();
  // Either word is enough, so `Password_rules` counts as a weak password, and the original message
  // is kept for the page.
  if (m.has("password") || m.has("weak")) return AppError::weak_password(failure.message());
  if (m.has("network")) return AppError::network(failure.message());
  return AppError::server(failure.message());
}

AppResult<UserInfo> login(AppState& state, const std::string& email, const std::string& password) {
  log::info(kCommandsLog, "Login attempt for: {}", email);
  auto tokens = state.api_client->login(email, password);
  if (!tokens) {
    // The log gets the error with its causes; the page gets only the mapped error.
    log::error(kCommandsLog, "Login failed: {}", tokens.error().chain());
    return std::unexpected(sign_in_error(tokens.error()));
  }
  log::info(kCommandsLog, "Login successful for: {}", email);
  return UserInfo{email, tokens->user_id};
}

AppResult<UserInfo> signup(AppState& state, const std::string& email, const std::string& password) {
  log::info(kCommandsLog, "Signup attempt for: {}", email);
  auto tokens = state.api_client->signup(email, password);
  if (!tokens) {
    log::error(kCommandsLog, "Signup failed: {}", tokens.error().chain());
    return std::unexpected(sign_up_error(tokens.error()));
  }
  log::info(kCommandsLog, "Signup successful for: {}", email);
  return UserInfo{email, tokens->user_id};
}

AppResult<void> logout(AppState& state) {
  log::info(kCommandsLog, "Logging out");
  // Sent before the sign-out is tried, so the watch is told to stop even when the sign-out then
  // fails.
  send_watch_shutdown(state);
  TRY_MAP(state.api_client->logout(), AppError::as(AppError::Kind::Internal));
  log::info(kCommandsLog, "Logged out successfully");
  return {};
}

std::optional<UserInfo> check_auth(AppState& state) {
  if (!state.api_client->is_authenticated()) return std::nullopt;
  std::optional<std::string> email = state.api_client->stored_email();
  // A failure here costs only the id: the account is still answered, without it.
  auto user_id = state.api_client->ensure_user_id();
  if (!email) return std::nullopt;
  return UserInfo{std::move(*email), user_id ? std::optional<std::string>(std::move(*user_id)) : std::nullopt};
}

std::optional<std::string> get_access_token(AppState& state) {
  auto token = state.api_client->access_token();
  // The reason is dropped here, so the page sees null for a failed renewal just as when signed
  // out.
  if (!token) return std::nullopt;
  return std::move(*token);
}

namespace {

struct EmailAndPassword {
  std::string email;
  std::string password;

  static constexpr std::string_view json_name = "EmailAndPassword";
  static constexpr auto json_fields() {
    // These names are the keys the page must send.
    return std::tuple{json::field("email", &EmailAndPassword::email),
                      json::field("password", &EmailAndPassword::password)};
  }
};

using SignIn = AppResult<UserInfo> (*)(AppState&, const std::string&, const std::string&);

// Both commands take the same two arguments and differ only in the function called, so one entry
// builder serves them.
CommandEntry email_and_password(std::string_view name, SignIn sign_in) {
  return with_args<EmailAndPassword>(name, [sign_in](AppState& state, const EmailAndPassword& args) {
    return reply(sign_in(state, args.email, args.password));
  });
}

}  // namespace

void add_account_commands(CommandTable& table) {
  table.push_back(email_and_password("login", login));
  table.push_back(email_and_password("signup", signup));
  table.push_back({"logout", [](const CommandCall& call) { return reply(logout(call.state())); }});
  table.push_back(
      {"check_auth", [](const CommandCall& call) { return resolve(check_auth(call.state())); }, Lane::Quick});
  table.push_back({"get_access_token", [](const CommandCall& call) { return resolve(get_access_token(call.state())); }});
}

}  // namespace tavio::app
