#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "base/error.h"
#include "base/mutex.h"
#include "config/config.h"
#include "core/locked.h"

namespace tavio::app {

// Locking: each shared value carries its own lock (core/locked.h);
// structure_lock is taken after the read lock of current_folder.

// The watch's stop sender (watch/stop_channel.h); the state only keeps it.
class WatchStopSender;

// The one application-wide state, built at start-up and kept to the end of
// the process. Each mutable value has its own lock and sits behind a shared
// pointer, so background tasks can keep the handles they use; no lock
// covers the whole state. Where two locks are held at once, the watch slot
// is taken before the watching flag.
struct AppState {
  using WatchSlot = Locked<std::shared_ptr<WatchStopSender>>;  // empty: no watch

  Config config;  // as read at start-up; never changed
  std::shared_ptr<api::ApiClient> api_client;
  std::shared_ptr<WatchSlot> watch_slot;
  std::shared_ptr<RwLocked<std::optional<std::filesystem::path>>> current_folder;
  std::shared_ptr<RwLocked<bool>> is_watching;
  std::shared_ptr<RwLocked<bool>> is_syncing;
  std::shared_ptr<RwLocked<std::optional<std::int64_t>>> last_sync;  // Unix seconds
  // The keys of the changes the running watch could not index (a full disk)
  // and tries again: they count as pending.
  std::shared_ptr<RwLocked<std::vector<std::string>>> unindexed_files =
      std::make_shared<RwLocked<std::vector<std::string>>>();
  std::shared_ptr<RwLocked<bool>> show_debug_logs;
  std::filesystem::path credentials_path;
  std::filesystem::path db_path;
  // Held over each read-change-store of the project-structure row (edits,
  // sync_project_structure, the full sync's structure step), taken after
  // the read lock of current_folder where both are held.
  std::shared_ptr<Mutex> structure_lock = std::make_shared<Mutex>();

  // An unreadable config.json gives the defaults; an unreadable
  // credentials.json is moved aside and the user starts signed out. Fails
  // when the data folder or the HTTP client cannot be had.
  static Result<AppState> create();
};

}  // namespace tavio::app
