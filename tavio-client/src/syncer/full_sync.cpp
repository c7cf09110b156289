/*
 * Runs one full sync in a fixed order: project structure, orphan cleanup, uploads, cached pages,
 * then the deferred architect. A failure in structure, cleanup or pages is logged and passed over,
 * but a failed listing or upload returns its error at once, so the steps after it don't run.
 */
#include "base/log.h"
#include "base/log_targets.h"
#include "indexer/key_path.h"
#include "syncer/syncer.h"

namespace tavio {

Result<std::size_t> Syncer::sync_all() {
  // Lives for the whole call, so cleanup and uploads share one resolver.
  KeyResolver pass(root_);
  return sync_all(pass);
}

Result<std::size_t> Syncer::sync_all(KeyResolver& pass) {
  if (auto structure = sync_structure(); !structure) {
    log::warn(kSyncerLog, "Failed to sync project structure: {}", structure.error().message());
  }
  if (auto orphans = cleanup_orphans(pass); !orphans) {
    log::warn(kSyncerLog, "Failed to clean up orphaned remote files: {}", orphans.error().message());
  }

  auto unsynced = TRY(with_index([](Indexer& index) { return index.unsynced_files(); }));
  const std::vector<FileRecord>& files = unsynced;

  std::size_t synced = 0;
  if (files.empty()) {
    log::debug(kSyncerLog, "No files to sync");
  } else {
    auto uploaded = TRY(upload_unsynced(files, pass));
    synced = uploaded;
  }

  if (auto pages = sync_cached_pages(); !pages) {
    log::warn(kSyncerLog, "Failed to sync cached HTML pages: {}", pages.error().message());
  }
  trigger_deferred_architect();
  // Counts uploads only, not cached pages.
  return synced;
}

}  // namespace tavio
