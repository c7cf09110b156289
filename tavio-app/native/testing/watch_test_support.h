#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "auth/credential_store.h"
#include "base/mutex.h"
#include "command_test_support.h"
#include "eventually.h"
#include "config/paths.h"
#include "http/client.h"
#include "indexer/indexer.h"
#include "temp_dir.h"
#include "wait_ceiling.h"
#include "watch/watch_shutdown.h"
#include "watch/watch_timing.h"

// The application for the watch and sync commands: the command harness,
// signed in or not, with a bound folder of its own or none.
namespace tavio::app::testing {

// Locking: a TestClock's offset is protected by its mutex_.

inline constexpr std::string_view kWatchEmail = "owner@example.com";

struct HarnessOptions {
  bool signed_in = true;
  bool folder_bound = true;
};

class WatchHarness {
 public:
  explicit WatchHarness(HarnessOptions options = {}) : commands_({}, false) {
    if (options.signed_in) sign_in();
    commands_.start();
    if (options.folder_bound) state().current_folder->set(folder_.path());
    await_service_threads();
  }

  AppState& state() { return commands_.state(); }
  tavio::testing::FakeService& service() { return commands_.service(); }
  const tavio::testing::TempDir& folder() const { return folder_; }
  Reply call(std::string_view command, std::string_view args_json = "{}") { return commands_.call(command, args_json); }
  Reply call_with(std::string_view command, json::Value args) { return commands_.call_with(command, std::move(args)); }

 private:
  void sign_in() {
    auto tokens = service().issue_tokens(kWatchEmail);
    StoredCredentials account{.email = std::string(kWatchEmail),
                              .tokens = TokenPair::with_expiry(tokens.access_token, tokens.refresh_token, 3600, {})};
    ASSERT_TRUE(CredentialStore::save(credentials_file_path().value(), account));
  }

  // The service starts its request threads only after it reports itself
  // running; one answered request shows they have all started, so that they
  // do not turn up in the thread counts that tests compare later.
  void await_service_threads() {
    auto client = http::Client::create(tavio::testing::kWaitCeiling);
    ASSERT_TRUE(client);
    http::Request request;
    request.url = service().url() + "/ready";
    ASSERT_TRUE(client->send(request));
    service().clear_journal();
  }

  CommandHarness commands_;
  tavio::testing::TempDir folder_;
};

// A start that fails at the index (an unopenable index.db) or, past the
// index, at the folder watcher (a bound folder that does not exist).
inline void make_start_fail(WatchHarness& h, bool at_index) {
  if (at_index) {
    h.state().db_path = h.folder() / "missing" / "index.db";
  } else {
    h.state().current_folder->set(h.folder() / "missing");
  }
}

// An index.db whose rows cannot be marked synced: a full sync over it fails
// at its first uploaded file.
inline void refuse_marking_synced(const std::filesystem::path& db_path, const std::filesystem::path& folder) {
  ASSERT_TRUE(Indexer::open(db_path, folder));  // creates the schema
  run_sql(db_path,
          "CREATE TRIGGER refuse_mark BEFORE UPDATE OF synced ON files WHEN NEW.synced = 1 "
          "BEGIN SELECT RAISE(ABORT, 'marking refused'); END");
}

using tavio::testing::eventually;

// A steady clock that the test moves forward, for the build trigger's
// quiet time.
class TestClock {
 public:
  Syncer::Clock::time_point now() const {
    MutexLock lock(mutex_);
    return Syncer::Clock::now() + offset_;
  }
  void advance(std::chrono::seconds by) {
    MutexLock lock(mutex_);
    offset_ += by;
  }

 private:
  mutable Mutex mutex_;
  Syncer::Clock::duration offset_ GUARDED_BY(mutex_){};
};

// Short passes, so that tests need not wait for the real ones.
inline WatchTiming quick_timing(const std::shared_ptr<TestClock>& clock) {
  using namespace std::chrono_literals;
  return WatchTiming{.loop_pass = 20ms, .build_check = 20ms, .clock = [clock] { return clock->now(); }};
}

// Threads of this process now.
inline std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Stops the watch and waits until its threads are gone, so that none of
// them outlives the test's folder and service.
inline bool stop_watch_and_wait(AppState& state, std::size_t threads_before) {
  send_watch_shutdown(state);
  return eventually([&] { return thread_count() <= threads_before; });
}

// The ids of this process's threads now.
inline std::set<std::string> thread_ids() {
  std::set<std::string> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(task.path().filename().string());
  }
  return ids;
}

// The threads that `start` made: those of the watch it starts.
template <typename Start>
std::set<std::string> threads_made_by(Start&& start) {
  const std::set<std::string> before = thread_ids();
  start();
  std::set<std::string> made;
  std::ranges::set_difference(thread_ids(), before, std::inserter(made, made.end()));
  return made;
}

// As above, for a test whose commands run meanwhile: their workers stay for
// the next call, so only the watch's own threads are waited for.
inline bool stop_watch_and_wait(AppState& state, const std::set<std::string>& watch_threads) {
  send_watch_shutdown(state);
  return eventually([&] {
    const std::set<std::string> now = thread_ids();
    return std::ranges::none_of(watch_threads, [&](const std::string& id) { return now.contains(id); });
  });
}

}  // namespace tavio::app::testing
