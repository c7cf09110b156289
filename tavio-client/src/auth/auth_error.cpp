/*
 * Gives each AuthFailure kind its fixed message, and recognises a fatal error by looking for its
 * payload type.
 */
#include "auth/auth_error.h"

namespace tavio {

std::string AuthFailure::display() const {
  switch (kind_) {
    case Kind::EmailExists: return "Email already exists";
    case Kind::WeakPassword: return "Weak password: " + detail_;
    case Kind::InvalidCredentials: return "Invalid credentials";
    case Kind::InvalidRefreshToken: return "Invalid refresh token";
    case Kind::RefreshTokenExpired: return "Refresh token expired";
    case Kind::Network: return "Network error: " + detail_;
    case Kind::Server: return "Server error: " + detail_;
  }
  // Reached only when kind_ holds a value outside the enum.
  return {};
}

bool is_fatal_auth_error(const Error& error) { return error.find<FatalAuthError>() != nullptr; }

}  // namespace tavio
