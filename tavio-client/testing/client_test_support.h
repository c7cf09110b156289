#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "api/client.h"
#include "api/client_shared.h"
#include "auth/credential_store.h"
#include "base/unix_time.h"
#include "fake_service/fake_service.h"
#include "temp_dir.h"

namespace tavio::api {

// A script that answers one request with `status` and `body`.
inline testing::Script answer(int status, std::string body = {}) {
  return testing::Script{.reply = testing::Reply{.status = status, .body = std::move(body)}};
}

// A fake service with one account and a credentials file in a temporary
// data folder.
class ApiClientTest : public ::testing::Test {
 protected:
  static constexpr const char* kEmail = "owner@example.org";
  static constexpr const char* kPassword = "correct horse";

  ApiClientTest() : user_id_(service_.add_account(kEmail, kPassword)) {}

  // Writes credentials with a fresh token pair of the account; the access
  // token expires at `expires_at` (never, without one).
  StoredCredentials store_signed_in(std::optional<std::uint64_t> expires_at = std::nullopt) {
    auto tokens = service_.issue_tokens(kEmail);
    StoredCredentials credentials;
    credentials.email = kEmail;
    credentials.tokens = TokenPair{tokens.access_token, tokens.refresh_token, expires_at, std::nullopt};
    credentials.user_id = user_id_;
    EXPECT_TRUE(CredentialStore::save(credentials_path_, credentials));
    return credentials;
  }

  ApiClient make_client(std::string base_url = {}) {
    auto client = ApiClient::create(base_url.empty() ? service_.url() : base_url, credentials_path_);
    EXPECT_TRUE(client) << client.error().chain();
    return std::move(*client);
  }

  ApiClient signed_in_client(std::optional<std::uint64_t> expires_at = std::nullopt) {
    store_signed_in(expires_at);
    return make_client();
  }

  std::optional<StoredCredentials> on_disk() const {
    auto loaded = CredentialStore::load(credentials_path_);
    EXPECT_TRUE(loaded);
    return loaded ? *loaded : std::nullopt;
  }

  static std::uint64_t in_seconds(std::int64_t delta) { return unix_seconds_now() + delta; }

  testing::FakeService service_;
  testing::TempDir dir_;
  std::filesystem::path credentials_path_ = dir_ / "data/credentials.json";
  std::string user_id_;
};

}  // namespace tavio::api
