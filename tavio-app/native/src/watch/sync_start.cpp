/*
 * Runs a sync start in a fixed order in which only a failure to open the index returns early;
 * later errors are logged, and the sync's own outcome goes back beside the engine.
 */
#include "watch/sync_start.h"

#include <cstdint>

#include "base/log_targets.h"
#include "base/unix_time.h"
#include "indexer/indexer.h"

namespace tavio::app {

Result<StartedSync> start_sync(const AutoStartHandles& handles, const std::filesystem::path& folder,
                               const Syncer::Now& clock, const SyncStartTexts& texts, bool records_sync,
                               const std::function<void()>& before_scan) {
  auto indexer = TRY(Indexer::open(handles.db_path, folder));
  auto syncer = std::make_shared<Syncer>(handles.api_client, std::move(indexer), folder, clock, handles.structure_lock);
  // Comes ahead of the scan so that a watcher started here already covers files changed while the
  // scan runs.
  before_scan();

  log::info(kCommandsLog, "{}", texts.scanning);
  if (auto seeded = syncer->seed_source_cache(); !seeded) {
    // The caller picks the texts at run time, so fmt cannot check them at compile time.
    log::warn(kCommandsLog, fmt::runtime(texts.scan_error), seeded.error().message());
  }
  log::info(kCommandsLog, "{}", texts.syncing);
  auto synced = syncer->sync_all();
  if (synced) {
    log::info(kCommandsLog, fmt::runtime(texts.sync_done), *synced);
    if (records_sync) handles.last_sync->set(static_cast<std::int64_t>(unix_seconds_now()));
  } else {
    log::write(texts.sync_error_level, kCommandsLog, fmt::runtime(texts.sync_error), synced.error().message());
  }
  return StartedSync{std::move(syncer), std::move(synced)};
}

}  // namespace tavio::app
