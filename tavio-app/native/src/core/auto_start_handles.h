#pragma once

#include <filesystem>
#include <memory>

#include "core/app_state.h"

namespace tavio::app {

// What the watch auto-start gets of the state: copies of these handles only.
struct AutoStartHandles {
  std::filesystem::path db_path;
  std::shared_ptr<api::ApiClient> api_client;
  decltype(AppState::current_folder) current_folder;
  decltype(AppState::is_watching) is_watching;
  decltype(AppState::is_syncing) is_syncing;
  decltype(AppState::last_sync) last_sync;
  decltype(AppState::watch_slot) watch_slot;
  decltype(AppState::structure_lock) structure_lock;  // for the watch's structure step
  decltype(AppState::unindexed_files) unindexed_files;
};

AutoStartHandles auto_start_handles(const AppState& state);

}  // namespace tavio::app
