/*
 * Builds a command's failure from a client error and renders it as display text or as a JSON
 * string.
 */
#include "core/app_error.h"

#include <system_error>

#include "json/writer.h"

namespace tavio::app {

AppError AppError::from(Kind kind, const Error& cause, std::string_view what) {
  // An error code among the causes marks a failure of the local system. Other kinds stay as the
  // caller chose them, SyncFailed included.
  if (kind == Kind::Server && cause.find<std::error_code>() != nullptr) kind = Kind::Internal;
  if (what.empty()) return AppError(kind, cause.chain());
  std::string message(what);
  message += ": ";
  message += cause.chain();
  return AppError(kind, std::move(message));
}

std::string AppError::display() const {
  switch (kind_) {
    case Kind::NotAuthenticated: return "Not authenticated";
    case Kind::InvalidCredentials: return "Invalid credentials";
    case Kind::EmailExists: return "Email already exists";
    case Kind::WeakPassword: return "Weak password: " + message_;
    case Kind::Network: return "Network error: " + message_;
    case Kind::Server: return "Server error: " + message_;
    case Kind::Internal: return "Internal error: " + message_;
    case Kind::NoFolderSelected: return "No folder selected";
    case Kind::SessionExpired: return "Session expired";
    case Kind::SyncFailed: return "Sync failed: " + message_;
  }
  // Reached only by a value outside the enum; without a default label, compilers can warn about a
  // newly added kind.
  return {};
}

std::string AppError::to_json() const {
  json::Writer writer;
  writer.string(display());
  return writer.take();
}

}  // namespace tavio::app
