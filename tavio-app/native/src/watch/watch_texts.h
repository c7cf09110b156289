#pragma once

#include <string_view>

#include "base/log.h"
#include "base/log_targets.h"

namespace tavio::app {

// The log lines of a sync's start that depend on who starts it. Lines with
// a "{}" take the value named beside them.
struct SyncStartTexts {
  std::string_view scanning;    // before the full scan and source-cache seeding
  std::string_view scan_error;  // {}: the error
  std::string_view syncing;     // before the full sync
  std::string_view sync_done;   // {}: files synced
  std::string_view sync_error;  // {}: the error
  log::Level sync_error_level;
};

// The log lines of a watch that depend on who started it: the start_watch
// command, or the auto-start at launch. Lines with a "{}" take the value
// named beside them.
struct WatchTexts {
  std::string_view prefix;        // put before every per-event and error line
  SyncStartTexts start;           // of the initial sync
  std::string_view synced_count;  // after a batch's full sync; {}: files synced
  std::string_view loop_stopped;  // the watch loop took its stop
  bool logs_loop_end;             // "Watch loop ended" follows the stop line
};

inline constexpr WatchTexts kCommandWatchTexts{
    .prefix = "",
    .start = {.scanning = "Running initial full scan...",
              .scan_error = "Initial scan error: {}",
              .syncing = "Running initial sync...",
              .sync_done = "Initial sync completed: {} files",
              .sync_error = "Initial sync error: {}",
              .sync_error_level = log::Level::Warn},
    .synced_count = "Auto-synced {} files",
    .loop_stopped = "Watch loop received shutdown signal",
    .logs_loop_end = true,
};

inline constexpr WatchTexts kAutoStartWatchTexts{
    .prefix = "Auto-start: ",
    .start = {.scanning = "Auto-start: Running full scan to detect changes...",
              .scan_error = "Auto-start scan error: {}",
              .syncing = "Auto-start: Running initial sync...",
              .sync_done = "Auto-start sync completed: {} files",
              .sync_error = "Auto-start sync error: {}",
              .sync_error_level = log::Level::Warn},
    .synced_count = "Auto-start: Synced {} files",
    .loop_stopped = "Auto-start watch loop received shutdown signal",
    .logs_loop_end = false,
};

}  // namespace tavio::app
