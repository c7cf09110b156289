#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "auth/credential_store.h"
#include "command_test_support.h"
#include "config/paths.h"
#include "json/value.h"
#include "temp_dir.h"

// The site and build commands' set-up: an account stored in credentials.json
// before start-up (with or without a user id, subdomain, custom domain), a
// bound folder, and what the service received.
namespace tavio::app::testing {

inline constexpr const char* kSiteEmail = "owner@example.com";

struct SiteAccount {
  bool signed_in = true;
  std::optional<std::string> user_id = "user-stored";
  std::optional<std::string> subdomain{};
  std::optional<std::string> custom_domain{};
};

class SiteHarness {
 public:
  // `base_url` overrides the fake service's address.
  explicit SiteHarness(SiteAccount account = {}, std::string base_url = {}) : commands_(std::move(base_url), false) {
    if (account.signed_in) sign_in(account);
    commands_.start();
    state().current_folder->set(folder_.path());
  }

  AppState& state() { return commands_.state(); }
  tavio::testing::FakeService& service() { return commands_.service(); }
  const tavio::testing::TempDir& folder() const { return folder_; }
  Reply call(std::string_view command, std::string_view args = "{}") { return commands_.call(command, args); }

  std::filesystem::path credentials_path() { return state().credentials_path; }
  std::string credentials_text() {
    std::ifstream in(credentials_path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // credentials.json as read back from disk.
  json::Value credentials_on_disk() {
    auto parsed = json::Value::parse(credentials_text());
    EXPECT_TRUE(parsed) << credentials_text();
    return parsed ? *parsed : json::Value();
  }
  // The same account in another layout: a later save shows as the saved form.
  void rewrite_credentials_compactly() {
    std::string compact = credentials_on_disk().write();
    std::ofstream out(credentials_path(), std::ios::trunc);
    out << compact;
  }
  // A folder in place of credentials.json: every save of it fails, whoever
  // runs the tests.
  void block_credentials_file() {
    std::filesystem::remove(credentials_path());
    std::filesystem::create_directories(credentials_path() / "blocker");
  }

  // "METHOD /path" of every request the service received, in order.
  std::vector<std::string> requests() {
    std::vector<std::string> sent;
    for (const auto& request : service().journal()) sent.push_back(request.method + " " + request.path);
    return sent;
  }

 private:
  void sign_in(const SiteAccount& account) {
    auto tokens = service().issue_tokens(kSiteEmail);
    StoredCredentials stored{.email = kSiteEmail,
                             .tokens = TokenPair::with_expiry(tokens.access_token, tokens.refresh_token, 3600,
                                                              account.user_id),
                             .subdomain = account.subdomain,
                             .custom_domain = account.custom_domain,
                             .user_id = account.user_id};
    ASSERT_TRUE(CredentialStore::save(credentials_file_path().value(), stored));
  }

  CommandHarness commands_;
  tavio::testing::TempDir folder_;
};

// The keys of a JSON object, in order.
inline std::vector<std::string> keys_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (const auto& member : object.as_object()) keys.push_back(member.key);
  return keys;
}

inline tavio::testing::Script answer(int status, std::string body = {}) {
  tavio::testing::Script script;
  script.reply = tavio::testing::Reply{status, std::move(body)};
  return script;
}

}  // namespace tavio::app::testing
