#pragma once

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "auth/credential_store.h"
#include "command_test_support.h"
#include "config/paths.h"
#include "indexer/indexer.h"

// The application for the content commands: the command harness, signed in
// unless asked otherwise, with the page cache of its index.db at hand.
namespace tavio::app::testing {

inline constexpr std::string_view kContentEmail = "owner@example.com";
// Nothing listens on this port: requests to it fail at once.
inline constexpr std::string_view kUnreachable = "http://127.0.0.1:1";

class ContentHarness {
 public:
  explicit ContentHarness(bool signed_in = true, std::string base_url = {}) : commands_(std::move(base_url), false) {
    if (signed_in) {
      auto tokens = service().issue_tokens(kContentEmail);
      StoredCredentials account{.email = std::string(kContentEmail),
                                .tokens = TokenPair::with_expiry(tokens.access_token, tokens.refresh_token, 3600, {})};
      EXPECT_TRUE(CredentialStore::save(credentials_file_path().value(), account));
    }
    commands_.start();
    index();  // creates index.db, for tests that write rows into it directly
  }

  AppState& state() { return commands_.state(); }
  tavio::testing::FakeService& service() { return commands_.service(); }
  Reply call(std::string_view command, std::string_view args_json = "{}") { return commands_.call(command, args_json); }
  Reply call_with(std::string_view command, json::Value args) { return commands_.call_with(command, std::move(args)); }
  std::future<Reply> send(std::string_view command, json::Value args) {
    return commands_.send(command, std::move(args));
  }

  Indexer index() {
    auto index = Indexer::open(state().db_path, ".");
    EXPECT_TRUE(index) << index.error().chain();
    return std::move(*index);
  }
  void cache(std::string_view ns, std::string_view path, std::string_view html, bool dirty) {
    ASSERT_TRUE(index().upsert_html_page(ns, path, html, dirty));
  }
  std::optional<HtmlPageRecord> cached(std::string_view ns, std::string_view path) {
    auto row = index().html_page(ns, path);
    EXPECT_TRUE(row) << row.error().chain();
    return row ? *row : std::nullopt;
  }

 private:
  CommandHarness commands_;
};

// Names a case of a parameterised test by its `name`.
struct CaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& param_info) const {
    return param_info.param.name;
  }
};

}  // namespace tavio::app::testing
