#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace tavio::app {

// The failure of a command as the page sees it. Only the display text
// leaves the process; the kind is for the code that produces it.
class AppError {
 public:
  enum class Kind {
    NotAuthenticated,
    InvalidCredentials,
    EmailExists,
    WeakPassword,
    Network,
    Server,
    Internal,
    NoFolderSelected,
    SessionExpired,
    SyncFailed,
  };

  static AppError not_authenticated() { return AppError(Kind::NotAuthenticated, {}); }
  static AppError invalid_credentials() { return AppError(Kind::InvalidCredentials, {}); }
  static AppError email_exists() { return AppError(Kind::EmailExists, {}); }
  static AppError weak_password(std::string message) { return AppError(Kind::WeakPassword, std::move(message)); }
  static AppError network(std::string message) { return AppError(Kind::Network, std::move(message)); }
  static AppError server(std::string message) { return AppError(Kind::Server, std::move(message)); }
  static AppError internal(std::string message) { return AppError(Kind::Internal, std::move(message)); }
  static AppError no_folder_selected() { return AppError(Kind::NoFolderSelected, {}); }
  static AppError session_expired() { return AppError(Kind::SessionExpired, {}); }
  static AppError sync_failed(std::string message) { return AppError(Kind::SyncFailed, std::move(message)); }

  // The one way a client Error becomes an AppError: `kind` (one that carries
  // a message) with the error and its causes, after `what` and ": " when
  // given. A failure of this machine's own system (a full disk, a refused
  // write) is Internal even where the command expected a server failure.
  static AppError from(Kind kind, const Error& cause, std::string_view what = {});
  // `from` as a converter for TRY_MAP:
  //   auto index = TRY_MAP(Indexer::open(...), AppError::as(Kind::Internal, "Failed to open index"));
  static auto as(Kind kind, std::string what = {}) {
    return [kind, what = std::move(what)](const Error& cause) { return from(kind, cause, what); };
  }

  Kind kind() const { return kind_; }
  // Empty for the kinds without a message.
  const std::string& message() const { return message_; }

  // "Not authenticated", "Server error: {message}", ...
  std::string display() const;
  // The display text as a JSON string: what a failed call is rejected with.
  std::string to_json() const;

 private:
  AppError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

// The outcome of a command: like Result, [[nodiscard]] so that a dropped
// failure fails the build; failures pass up with TRY and TRY_MAP.
template <class T = void>
class [[nodiscard]] AppResult : public std::expected<T, AppError> {
 public:
  using std::expected<T, AppError>::expected;
};

// A failure to return: `return fail(AppError::internal("..."));`, beside the
// library's `fail` for an Error.
inline std::unexpected<AppError> fail(AppError error) { return std::unexpected<AppError>(std::move(error)); }
using tavio::fail;

}  // namespace tavio::app
