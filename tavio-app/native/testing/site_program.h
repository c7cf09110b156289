#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "config/config.h"
#include "http/client.h"
#include "json/value.h"
#include "watch/watch_start.h"
#include "watch_test_support.h"

// The program as its user runs it against the local service, whose builds
// render the site's pages: the site folder named in config.json, signed in
// through the login command, the watch started by "Start Sync" or by the
// auto-start of a launch, quit and launched again over the same index.db.
// The editor's reads and saves go through the commands the web interface
// calls. Every step answers what went wrong as text, for the test to report.
namespace tavio::app::testing {

using Done = std::expected<void, std::string>;

class SiteProgram {
 public:
  SiteProgram() : commands_({}, false) {
    service().set_render_builds(true);
    service().add_account(kEmail, kPassword);
    auto config = Config::load();
    EXPECT_TRUE(config) << config.error().chain();
    config->root_folder = folder_.path();
    EXPECT_TRUE(config->save());
    commands_.start();
  }
  ~SiteProgram() { stop_watch_and_wait(commands_.state(), watch_threads_); }
  SiteProgram(const SiteProgram&) = delete;
  SiteProgram& operator=(const SiteProgram&) = delete;

  tavio::testing::FakeService& service() { return commands_.service(); }
  const tavio::testing::TempDir& folder() const { return folder_; }

  // Signs in and starts the watch, as "Start Sync" after a sign-in does.
  Done sign_in() {
    json::Value args;
    args["email"] = std::string(kEmail);
    args["password"] = std::string(kPassword);
    Reply signed_in = commands_.call_with("login", std::move(args));
    if (!signed_in.ok) return std::unexpected("login: " + signed_in.json);
    user_id_ = json::Value::parse(signed_in.json)->find("user_id")->as_string();
    std::optional<AppResult<void>> started;
    watch_threads_ = threads_made_by([&] { started = start_watch(commands_.state(), quick_timing(clock_)); });
    if (!*started) return std::unexpected("Start Sync: " + started->error().message());
    return {};
  }
  Done sign_out() {
    Reply out = commands_.call("logout");
    if (!out.ok) return std::unexpected("logout: " + out.json);
    return watch_ended();
  }

  // The program's window closed: its watch ends with it.
  Done quit() {
    send_watch_shutdown(commands_.state());
    return watch_ended();
  }
  // A new start of the program: its state read anew, the watch auto-started.
  void launch() {
    commands_.start();
    watch_threads_ = threads_made_by(
        [&] { auto_start_watch(auto_start_handles(commands_.state()), quick_timing(clock_)); });
  }

  // The page as the editor opens it.
  std::expected<std::string, std::string> editor_copy(const std::string& page_path) {
    json::Value args;
    args["path"] = page_path;
    Reply read = commands_.call_with("get_site_page", std::move(args));
    if (!read.ok) return std::unexpected("get_site_page " + page_path + ": " + read.json);
    return json::Value::parse(read.json)->as_string();
  }
  // "Save Changes" with the page as the editor holds it.
  Done editor_save(const std::string& page_path, const std::string& html) {
    json::Value args;
    args["path"] = page_path;
    args["html"] = html;
    if (Reply cached = commands_.call_with("cache_site_page", std::move(args)); !cached.ok) {
      return std::unexpected("cache_site_page " + page_path + ": " + cached.json);
    }
    Reply synced = commands_.call("trigger_sync");
    if (!synced.ok) return std::unexpected("trigger_sync: " + synced.json);
    return {};
  }

  // The page as the service shows it to visitors; none when it has none.
  std::expected<std::optional<std::string>, std::string> visitor_page(const std::string& page_path) {
    auto client = http::Client::create(tavio::testing::kWaitCeiling);
    if (!client) return std::unexpected(client.error().message());
    http::Request request;
    request.url = service().url() + "/sites/" + user_id_ + "/" + page_path;
    auto answer = client->send(request);
    if (!answer) return std::unexpected(answer.error().message());
    if (answer->status == 404) return std::nullopt;
    if (answer->status != 200) return std::unexpected("visitor page " + page_path + ": " + answer->body_excerpt());
    return std::move(answer->body);
  }

  // The folder left alone for the build delay: the service holds its files
  // as they are, the program has gone quiet, the delay passes and the
  // program goes quiet again. Only the watch's clock is moved on.
  Done quiet_period() {
    if (!eventually([&] { return service_holds_the_folder(); })) {
      return std::unexpected("the service never held the folder's files as they are");
    }
    if (!went_quiet()) return std::unexpected("the program did not go quiet");
    clock_->advance(std::chrono::seconds(31));
    if (!went_quiet()) return std::unexpected("the program did not go quiet after the build delay");
    return {};
  }

 private:
  static constexpr std::string_view kEmail = "site-owner@example.com";
  static constexpr std::string_view kPassword = "a long enough password";
  static constexpr std::chrono::milliseconds kQuietSpan{250};

  Done watch_ended() {
    if (!stop_watch_and_wait(commands_.state(), watch_threads_)) return std::unexpected("the watch did not end");
    watch_threads_.clear();
    return {};
  }

  bool service_holds_the_folder() {
    std::map<std::string, std::string> on_disk;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      on_disk["/" + entry.path().filename().string()] = text.str();
    }
    std::map<std::string, std::string> on_service;
    for (const auto& [path, file] : service().files()) on_service[path] = file.content;
    return on_disk == on_service;
  }

  // Nothing reached the service for a while and no sync runs.
  bool went_quiet() {
    return eventually([&] {
      const std::size_t before = service().journal().size();
      std::this_thread::sleep_for(kQuietSpan);
      const bool quiet = service().journal().size() == before && !commands_.state().is_syncing->get();
      if (quiet) service().clear_journal();
      return quiet;
    });
  }

  CommandHarness commands_;
  tavio::testing::TempDir folder_;
  std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
  std::set<std::string> watch_threads_;
  std::string user_id_;
};

}  // namespace tavio::app::testing
