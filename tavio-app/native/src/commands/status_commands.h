#pragma once

#include <vector>

#include "core/app_error.h"
#include "core/dispatcher.h"
#include "core/reply_types.h"
#include "indexer/file_record.h"

// What the page shows of the bound folder's sync state and synced files.
namespace tavio::app {

struct AppState;

// Counts that cannot be read are 0; never fails.
SyncStatus get_sync_status(AppState& state);
// Synced files, newest upload first; empty when no folder is bound.
AppResult<std::vector<LocalManifestEntry>> get_manifest(AppState& state);

std::vector<LocalManifestEntry> to_local_manifest_entries(std::vector<FileRecord> records);

void add_status_commands(CommandTable& table);

}  // namespace tavio::app
