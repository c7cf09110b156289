#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "auth/token_pair.h"
#include "base/error.h"
#include "json/record.h"

namespace tavio {

// The signed-in account, the content of credentials.json.
struct StoredCredentials {
  std::string email;
  TokenPair tokens;
  std::optional<std::string> subdomain{};
  std::optional<std::string> custom_domain{};
  std::optional<std::string> user_id{};

  bool operator==(const StoredCredentials&) const = default;

  static constexpr std::string_view json_name = "StoredCredentials";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("email", &StoredCredentials::email),
        json::field("tokens", &StoredCredentials::tokens),
        json::field("subdomain", &StoredCredentials::subdomain),
        json::field("custom_domain", &StoredCredentials::custom_domain),
        json::field("user_id", &StoredCredentials::user_id),
    };
  }
};

// The credentials file. It holds tokens: it is written owner-only (0600) into
// an owner-only folder, replaced atomically, and no log line shows a token.
struct CredentialStore {
  // None when no file exists.
  static Result<std::optional<StoredCredentials>> load(const std::filesystem::path& path);
  static Result<void> save(const std::filesystem::path& path, const StoredCredentials& credentials);
  // Deletes the file; succeeds silently when there is none.
  static Result<void> remove(const std::filesystem::path& path);
};

}  // namespace tavio
