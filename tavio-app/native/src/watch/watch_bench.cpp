// Prints how long a saved file takes to be uploaded by a running watch
// against the fake service (the goal: the 500 ms settle time plus under
// 100 ms), with the real loop pass of 100 ms, in sites of 1,000 files in
// 598 folders and of 10,000 files in 3,907 folders that the service already
// holds; and the median of each stage, told apart by when the service
// received the sync's requests.
// TAVIO_LOG shows each stage in the program's own log.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth/credential_store.h"
#include "base/log.h"
#include "config/config.h"
#include "config/paths.h"
#include "core/app_state.h"
#include "fake_service/fake_service.h"
#include "site_tree.h"
#include "temp_dir.h"
#include "text/keys.h"
#include "user_folders_env.h"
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

// When the requests of one save's sync reached the service, from the save.
struct Stages {
  double sync_start = 0;  // the structure request: settle, indexing, the loop's wake
  double manifest = 0;    // the first manifest page: the structure step
  double batch = 0;       // the batch request: the orphan check and the unsynced list
  double upload = 0;      // the upload itself
  double seen = 0;        // the upload stored, as this benchmark saw it
};

std::optional<Stages> stages_of(const FakeService& service, Clock::time_point saved, double seen) {
  auto first = [&](std::string_view method, std::string_view prefix) -> std::optional<double> {
    for (const auto& request : service.journal()) {
      if (request.method == method && request.path.starts_with(prefix) && request.received_at >= saved) {
        return ms(request.received_at - saved);
      }
    }
    return std::nullopt;
  };
  auto structure = first("GET", "/api/sync/project-structure");
  auto manifest = first("GET", "/api/sync/manifest");
  auto batch = first("POST", "/api/sync/batch");
  auto upload = first("PUT", "/upload/");
  if (!structure || !manifest || !batch || !upload) return std::nullopt;
  return Stages{*structure, *manifest, *batch, *upload, seen};
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

bool bench_folder(tavio::testing::SiteShape site) {
  constexpr int kSaves = 10;
  tavio::testing::UserFoldersEnv env;
  FakeService service;
  tavio::testing::TempDir folder;
  // The site's files, on disk and already on the service.
  tavio::testing::write_site_tree(folder.path(), {.files = site.files - kSaves, .folders = site.folders},
                                  [&](std::string_view relative, std::string_view content) {
                                    service.put_file("/" + tavio::path_key(relative), content);
                                  });
  auto state = signed_in_state(service, folder.path());
  if (!state || !tavio::app::start_watch(*state)) {
    fmt::print("the watch did not start\n");
    return false;
  }

  std::vector<Stages> stages;
  for (int i = 0; i < kSaves; ++i) {
    const std::string name = fmt::format("page{}.md", i);
    const std::string body = fmt::format("# Page {}\n\nSome text.\n", i);
    service.clear_journal();
    const Clock::time_point saved = Clock::now();
    folder.write(name, body);
    while (!uploaded(service, "/" + name, body)) {
      if (Clock::now() - saved > std::chrono::seconds(10)) {
        fmt::print("{} was not uploaded within 10 s\n", name);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto timed = stages_of(service, saved, ms(Clock::now() - saved));
    if (!timed) {
      fmt::print("the sync of {} did not send the expected requests\n", name);
      return false;
    }
    stages.push_back(*timed);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the batch's sync finish
  }
  tavio::app::send_watch_shutdown(*state);

  auto each = [&](double Stages::*at) {
    std::vector<double> values;
    for (const Stages& s : stages) values.push_back(s.*at);
    return values;
  };
  auto between = [&](double Stages::*from, double Stages::*to) {
    std::vector<double> values;
    for (const Stages& s : stages) values.push_back(s.*to - s.*from);
    return median(values);
  };
  std::vector<double> delays = each(&Stages::seen);
  std::ranges::sort(delays);
  const double settle = ms(tavio::kWatchSettleTime);
  fmt::print("{} files in {} folders\n", site.files, site.folders);
  fmt::print("  save to end of upload: min {:.1f} ms, median {:.1f} ms, max {:.1f} ms ({} saves)\n", delays.front(),
             median(delays), delays.back(), delays.size());
  fmt::print("  beyond the {:.0f} ms settle time: median {:.1f} ms, max {:.1f} ms (goal: under 100 ms)\n", settle,
             median(delays) - settle, delays.back() - settle);
  fmt::print("  stage medians: save to sync start {:.1f} ms (settle included), structure {:.1f} ms,\n"
             "    orphan check and unsynced list {:.1f} ms, batch request {:.1f} ms, upload {:.1f} ms\n",
             median(each(&Stages::sync_start)), between(&Stages::sync_start, &Stages::manifest),
             between(&Stages::manifest, &Stages::batch), between(&Stages::batch, &Stages::upload),
             between(&Stages::upload, &Stages::seen));
  std::fflush(stdout);
  // The loop and poller end on the stop; give them their pass to do so.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return true;
}

}  // namespace

int main() {
  tavio::log::install_from_environment();
  return bench_folder(tavio::testing::kSite1k) && bench_folder(tavio::testing::kSite10k) ? 0 : 1;
}
