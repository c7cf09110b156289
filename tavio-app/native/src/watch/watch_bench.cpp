// Prints how long a saved file takes to be uploaded by a running watch
// against the fake service (the goal: the 500 ms settle time plus under
// 100 ms), with the real loop pass of 100 ms, in a folder of a few files and
// in one of 10,000 that the service already holds. TAVIO_LOG shows each
// stage.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "auth/credential_store.h"
#include "base/log.h"
#include "config/config.h"
#include "config/paths.h"
#include "config/user_folders_env.h"
#include "core/app_state.h"
#include "fake_service/fake_service.h"
#include "temp_dir.h"
#include "watch/watch_shutdown.h"
#include "watch/watch_start.h"
#include "watcher/file_watcher.h"

namespace {

using Clock = std::chrono::steady_clock;
using tavio::testing::FakeService;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool uploaded(const FakeService& service, const std::string& path, const std::string& body) {
  auto uploads = service.uploads();
  return std::ranges::any_of(uploads, [&](const auto& u) { return u.path == path && u.body == body; });
}

std::shared_ptr<tavio::app::AppState> signed_in_state(FakeService& service, const std::filesystem::path& folder) {
  tavio::Config config = tavio::Config::defaults();
  config.api_base_url = service.url();
  config.root_folder = folder;
  auto tokens = service.issue_tokens("bench@example.com");
  tavio::StoredCredentials account{.email = "bench@example.com",
                                   .tokens = tavio::TokenPair::with_expiry(tokens.access_token, tokens.refresh_token,
                                                                           3600, {})};
  if (!config.save() || !tavio::CredentialStore::save(tavio::credentials_file_path().value(), account)) return nullptr;
  auto created = tavio::app::AppState::create();
  if (!created) return nullptr;
  return std::make_shared<tavio::app::AppState>(std::move(*created));
}

// The folder's pages, on disk and already on the service.
void write_known_pages(FakeService& service, const tavio::testing::TempDir& folder, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = fmt::format("section{}/known{}.md", i / 100, i);
    const std::string body = fmt::format("# Known page {}\n\nText that is already on the service.\n", i);
    folder.write(name, body);
    service.put_file("/" + name, body);
  }
}

bool bench_folder(int known_pages) {
  tavio::testing::UserFoldersEnv env;
  FakeService service;
  tavio::testing::TempDir folder;
  write_known_pages(service, folder, known_pages);
  auto state = signed_in_state(service, folder.path());
  if (!state || !tavio::app::start_watch(*state)) {
    fmt::print("the watch did not start\n");
    return false;
  }

  std::vector<double> delays;
  for (int i = 0; i < 10; ++i) {
    const std::string name = fmt::format("page{}.md", i);
    const std::string body = fmt::format("# Page {}\n\nSome text.\n", i);
    const Clock::time_point saved = Clock::now();
    folder.write(name, body);
    while (!uploaded(service, "/" + name, body)) {
      if (Clock::now() - saved > std::chrono::seconds(10)) {
        fmt::print("{} was not uploaded within 10 s\n", name);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    delays.push_back(ms(Clock::now() - saved));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the batch's sync finish
  }
  tavio::app::send_watch_shutdown(*state);

  std::ranges::sort(delays);
  const double settle = ms(tavio::kWatchSettleTime);
  fmt::print("{} files in the folder\n", known_pages + 10);
  fmt::print("  save to end of upload: min {:.1f} ms, median {:.1f} ms, max {:.1f} ms ({} saves)\n", delays.front(),
             delays[delays.size() / 2], delays.back(), delays.size());
  fmt::print("  beyond the {:.0f} ms settle time: median {:.1f} ms, max {:.1f} ms (goal: under 100 ms)\n", settle,
             delays[delays.size() / 2] - settle, delays.back() - settle);
  std::fflush(stdout);
  // The loop and poller end on the stop; give them their pass to do so.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return true;
}

}  // namespace

int main() {
  tavio::log::install_from_environment();
  return bench_folder(0) && bench_folder(10'000) ? 0 : 1;
}
