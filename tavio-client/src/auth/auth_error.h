#pragma once

#include <string>

#include "base/error.h"

// The authentication failures the API client raises. They travel inside
// `tavio::Error` as payloads, so callers recognise them by type; the command
// layer also sorts them by words of their texts, so the texts are fixed.
namespace tavio {

class AuthFailure {
 public:
  enum class Kind {
    EmailExists,
    WeakPassword,
    InvalidCredentials,
    InvalidRefreshToken,
    RefreshTokenExpired,
    Network,
    Server,
  };

  static AuthFailure email_exists() { return AuthFailure(Kind::EmailExists, {}); }
  static AuthFailure weak_password(std::string reason) { return AuthFailure(Kind::WeakPassword, std::move(reason)); }
  static AuthFailure invalid_credentials() { return AuthFailure(Kind::InvalidCredentials, {}); }
  static AuthFailure invalid_refresh_token() { return AuthFailure(Kind::InvalidRefreshToken, {}); }
  static AuthFailure refresh_token_expired() { return AuthFailure(Kind::RefreshTokenExpired, {}); }
  static AuthFailure network(std::string detail) { return AuthFailure(Kind::Network, std::move(detail)); }
  static AuthFailure server(std::string detail) { return AuthFailure(Kind::Server, std::move(detail)); }

  Kind kind() const { return kind_; }
  // The text carried by WeakPassword, Network and Server; empty otherwise.
  const std::string& detail() const { return detail_; }

  // "Email already exists", "Weak password: {}", ...
  std::string display() const;

  // An error whose message is the display text, carrying this failure.
  Error to_error() const { return Error::with_payload(display(), *this); }

 private:
  AuthFailure(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
};

// The sign-in can no longer be renewed; the user must sign in again.
struct FatalAuthError {
  static constexpr const char* kDisplay = "Session expired. Please run `tavio login` again.";

  Error to_error() const { return Error::with_payload(kDisplay, *this); }
};

// Decided by the payload's type anywhere in the cause chain, never by text.
bool is_fatal_auth_error(const Error& error);

}  // namespace tavio
