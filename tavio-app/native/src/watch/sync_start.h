#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/error.h"
#include "core/auto_start_handles.h"
#include "syncer/syncer.h"
#include "watch/watch_texts.h"

// The start of every sync of the bound folder, by request (`trigger_sync`)
// or as a watch's initial sync.
namespace tavio::app {

struct StartedSync {
  std::shared_ptr<Syncer> syncer;
  Result<std::size_t> synced;  // the full sync's outcome, logged already
};

// Opens the folder's index and an engine over it, runs `before_scan` (a
// watch starts its folder watcher there), then the full scan with the
// seeding of the source cache (which holds back the remote deletions the
// folder cannot prove) and the full sync. A success is recorded as the last
// sync when `records_sync` is set. Fails only when the index cannot be
// opened.
Result<StartedSync> start_sync(const AutoStartHandles& handles, const std::filesystem::path& folder,
                               const Syncer::Now& clock, const SyncStartTexts& texts, bool records_sync,
                               const std::function<void()>& before_scan = [] {});

}  // namespace tavio::app
