#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "base/file_io.h"
#include "base/file_limits.h"
#include "commands/command_table.h"
#include "headless/answer_lines.h"
#include "headless/exit_signals.h"
#include "headless/host.h"
#include "json/value.h"
#include "startup/app.h"
#include "test_host/loopback_shell.h"
#include "updater/feed_updater.h"
#include "watch/watch_start.h"

// tavio-test-host: the application with its page served to a browser over
// loopback HTTP, for browser tests; never installed.
//   tavio-test-host [--port N] [--update-feed URL] [--update-pubkey KEY] [--update-ca FILE]
// The update flags point the updater at a test's own feed: its address, the
// minisign public key in the form of the build setting, and the PEM
// certificates its server is trusted by.
// Standard input takes the lines of tavio-headless, and
//   {"pick_folder":"/abs/path"} or {"pick_folder":null}   the folder picker's answer from then on
// Standard output carries {"url":...} once the page is served, the replies
// of command lines and {"opened":"..."} for every target the page opens.
namespace {

struct Options {
  int port = 0;
  std::string update_feed;
  std::string update_pubkey;
  std::string update_ca;
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    std::string_view value = argv[++i];
    if (arg == "--port") {
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.port);
      if (error != std::errc() || end != value.data() + value.size() || options.port < 0 || options.port > 65535) {
        return false;
      }
    } else if (arg == "--update-feed") {
      options.update_feed = value;
    } else if (arg == "--update-pubkey") {
      options.update_pubkey = value;
    } else if (arg == "--update-ca") {
      options.update_ca = value;
    } else {
      return false;
    }
  }
  return true;
}

// True when the request was a folder-picker answer.
bool folder_answer(tavio::app::HeadlessShell& shell, const tavio::json::Value& request) {
  const tavio::json::Value* answer = request.find("pick_folder");
  if (answer == nullptr) return false;
  if (answer->is_string()) {
    shell.set_folder_choice(std::filesystem::path(answer->as_string()));
  } else if (answer->is_null()) {
    shell.set_folder_choice(std::nullopt);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavio::app;
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: tavio-test-host [--port N] [--update-feed URL] [--update-pubkey KEY] [--update-ca FILE]\n");
    return 2;
  }
  std::optional<std::string> trusted_certificates;
  if (!options.update_ca.empty()) {
    auto pem = tavio::read_text_file(options.update_ca, tavio::kSettingsFileLimit);
    if (!pem || !*pem) {
      std::fprintf(stderr, "Cannot read %s: %s\n", options.update_ca.c_str(),
                   pem ? "no such file" : pem.error().chain().c_str());
      return 2;
    }
    trusted_certificates = std::move(**pem);
  }
  auto write_line = answer_lines_on_stdout();
  LoopbackShell shell(options.port, write_line);
  exit_on_signals(shell);
  HeadlessHost host(shell, write_line,
                    [&shell](const tavio::json::Value& request) { return folder_answer(shell, request); });
  std::ios::sync_with_stdio(false);
  std::thread([&host] { host.read_input(std::cin); }).detach();

  auto* pool = new WorkerPool;  // never destroyed: tasks may run until the process ends
  AppParts parts{.commands = command_table(shell),
                 .auto_start = [](AutoStartHandles handles) { auto_start_watch(handles); },
                 .make_updater = [trusted_certificates](const AppContext& context) {
                   updater::UpdaterSettings settings = updater_settings(context.config);
                   settings.trusted_certificates = trusted_certificates;
                   return make_feed_updater(std::move(settings), running_program());
                 }};
  if (!options.update_feed.empty() || !options.update_pubkey.empty()) {
    parts.build_context = [options] {
      ApplicationConfig config = application_config();
      if (!options.update_feed.empty()) config.updater.endpoints = {options.update_feed};
      if (!options.update_pubkey.empty()) config.updater.pubkey = options.update_pubkey;
      return build_app_context(std::move(config), embedded_asset_table());
    };
  }
  end_process(run_app(shell, *pool, std::move(parts)));
}
