#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "syncer/syncer.h"
#include "watch/stop_channel.h"
#include "watch/watch_texts.h"
#include "watcher/file_watcher.h"

namespace tavio::app {

// What a watch loop owns and shares for its whole run.
// Members are released in reverse order: the stop receiver, then the
// watcher (its thread ends), then the Syncer.
struct WatchLoop {
  std::shared_ptr<Syncer> syncer;  // shared with the build-trigger poller
  std::unique_ptr<FileWatcher> watcher;
  StopReceiver stop;
  std::filesystem::path folder;
  decltype(AppState::watch_slot) watch_slot;
  decltype(AppState::is_syncing) is_syncing;
  decltype(AppState::last_sync) last_sync;
  decltype(AppState::is_watching) is_watching;
  decltype(AppState::unindexed_files) unindexed_files;
  std::chrono::milliseconds pass;
  std::chrono::milliseconds unindexed_retry;
  const WatchTexts* texts;
};

// Turns the watcher's batches into index, cache and server work, one full
// sync per batch, until the stop channel reports something. A batch in hand
// is always finished, its full sync included, before the stop is looked at.
// A change that could not be indexed is owed: it is tried again with the
// next batch, and on its own once `unindexed_retry` has passed without one.
void run_watch_loop(WatchLoop loop);

// The event's path below `folder`, compared component by component, as
// "/"-separated text; none when it is not below it.
std::optional<std::string> relative_event_path(const std::filesystem::path& folder,
                                               const std::filesystem::path& path);

}  // namespace tavio::app
