#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.h"

// Bodies and answers of sign-in, sign-up, token refresh and the status check.
namespace tavio::api {

// Body of POST /api/auth/login and /api/auth/signup.
struct AuthRequest {
  std::string email;
  std::string password;

  static constexpr std::string_view json_name = "AuthRequest";
  static constexpr auto json_fields() {
    return std::tuple{json::field("email", &AuthRequest::email), json::field("password", &AuthRequest::password)};
  }
};

// Body of POST /api/auth/refresh.
struct RefreshRequest {
  std::string refreshToken;

  static constexpr std::string_view json_name = "RefreshRequest";
  static constexpr auto json_fields() { return std::tuple{json::field("refreshToken", &RefreshRequest::refreshToken)}; }
};

// The service sends the token fields in snake_case or camelCase; the two
// spellings are one field.
template <class T>
constexpr auto token_answer_fields() {
  return std::tuple{
      json::field("access_token", &T::access_token).alt("accessToken"),
      json::field("refresh_token", &T::refresh_token).alt("refreshToken"),
      json::field("expires_in", &T::expires_in).alt("expiresIn").defaulted(),
      json::field("user_id", &T::user_id).alt("userId").defaulted(),
  };
}

// `data` of the sign-in and sign-up answers.
struct AuthResponseData {
  std::string access_token;
  std::string refresh_token;
  std::optional<std::uint64_t> expires_in;
  std::optional<std::string> user_id;

  static constexpr std::string_view json_name = "AuthResponseData";
  static constexpr auto json_fields() { return token_answer_fields<AuthResponseData>(); }
};

// `data` of the refresh answer: the same fields under its own name.
struct AuthResponse {
  std::string access_token;
  std::string refresh_token;
  std::optional<std::uint64_t> expires_in;
  std::optional<std::string> user_id;

  static constexpr std::string_view json_name = "AuthResponse";
  static constexpr auto json_fields() { return token_answer_fields<AuthResponse>(); }
};

// The bare error body of a refused sign-up.
struct AuthError {
  std::string error;
  std::optional<std::string> message;

  static constexpr std::string_view json_name = "AuthError";
  static constexpr auto json_fields() {
    return std::tuple{json::field("error", &AuthError::error), json::field("message", &AuthError::message).defaulted()};
  }
};

// Answer of GET /api/status: enveloped when signed in, bare otherwise.
struct StatusResponse {
  bool connected = false;
  std::optional<std::string> user_id;
  std::optional<std::string> subdomain;

  static constexpr std::string_view json_name = "StatusResponse";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("connected", &StatusResponse::connected),
        json::field("user_id", &StatusResponse::user_id).defaulted(),
        json::field("subdomain", &StatusResponse::subdomain).defaulted(),
    };
  }
};

}  // namespace tavio::api
