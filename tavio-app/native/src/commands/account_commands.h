#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "core/app_error.h"
#include "core/dispatcher.h"
#include "core/reply_types.h"

// Signing in, signing up and signing out, and what the page may ask about
// the signed-in account. Passwords and tokens never reach a log line.
namespace tavio::app {

struct AppState;

AppResult<UserInfo> login(AppState& state, const std::string& email, const std::string& password);
AppResult<UserInfo> signup(AppState& state, const std::string& email, const std::string& password);
// Stops the watch and signs out even when the service cannot be reached;
// fails only when credentials.json cannot be deleted, and then stays signed in.
AppResult<void> logout(AppState& state);
// None when signed out; the user id is none when it cannot be had.
std::optional<UserInfo> check_auth(AppState& state);
// A current access token, renewed first when due; none on any failure.
std::optional<std::string> get_access_token(AppState& state);

// The page's error for a failed sign-in or sign-up, chosen by words of the
// failure's own message (not of its causes), which the reply then carries.
AppError sign_in_error(const Error& failure);
AppError sign_up_error(const Error& failure);

void add_account_commands(CommandTable& table);

}  // namespace tavio::app
