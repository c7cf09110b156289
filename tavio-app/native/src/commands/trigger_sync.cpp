/*
 * Runs one full sync of the bound folder on demand. Sign-in and folder are checked first; then the
 * syncing flag goes up, the index is opened and handed to a Syncer of its own, the source cache is
 * seeded and the files are synced. Only a completed sync records its time, and the flag comes down
 * on success and on both failures after it was raised.
 */
#include <cstdint>

#include "api/client.h"
#include "base/log.h"
#include "base/unix_time.h"
#include "commands/sync_commands.h"
#include "commands/watch_texts.h"
#include "indexer/indexer.h"
#include "syncer/syncer.h"
#include "text/quote.h"

namespace tavio::app {

std::expected<void, AppError> trigger_sync(AppState& state) {
  log::info(kCommandsTarget, "trigger_sync called");
  if (!state.api_client->is_authenticated()) {
    log::warn(kCommandsTarget, "trigger_sync: Not authenticated");
    return std::unexpected(AppError::not_authenticated());
  }
  auto folder = state.current_folder->get();
  if (!folder) {
    log::warn(kCommandsTarget, "trigger_sync: No folder selected");
    return std::unexpected(AppError::no_folder_selected());
  }
  log::info(kCommandsTarget, "Triggering sync for: {}", quote_text(folder->string()));

  // Not read first: a sync that is already running is neither awaited nor refused.
  state.is_syncing->set(true);
  // The flag is up from here on, so a return added below has to lower it first, or the app keeps
  // showing a running sync.
  auto indexer = Indexer::open(state.db_path, *folder);
  if (!indexer) {
    log::error(kCommandsTarget, "Failed to create indexer: {}", indexer.error().message());
    state.is_syncing->set(false);
    return std::unexpected(AppError::sync_failed("Failed to create indexer: " + indexer.error().message()));
  }
  Syncer syncer(state.api_client, std::move(*indexer), *folder, Syncer::Clock::now, state.structure_lock);

  log::info(kCommandsTarget, "Scanning folder...");
  // A failed seeding is only logged and the sync goes on; the outcome depends on sync_all alone.
  if (auto seeded = syncer.seed_source_cache(); !seeded) {
    log::warn(kCommandsTarget, "Scan error: {}", seeded.error().message());
  }
  log::info(kCommandsTarget, "Syncing files...");
  auto synced = syncer.sync_all();
  if (!synced) {
    log::error(kCommandsTarget, "Sync failed: {}", synced.error().message());
    state.is_syncing->set(false);
    return std::unexpected(AppError::sync_failed(synced.error().message()));
  }
  log::info(kCommandsTarget, "Sync completed: {} files synced", *synced);
  // Before the flag, so a status read that sees the flag down sees the time.
  state.last_sync->set(static_cast<std::int64_t>(unix_seconds_now()));
  state.is_syncing->set(false);
  return {};
}

}  // namespace tavio::app
