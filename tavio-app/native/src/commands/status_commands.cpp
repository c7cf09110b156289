#include "commands/status_commands.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "core/app_state.h"
#include "core/success_reply.h"
#include "indexer/indexer.h"
#include "text/quote.h"

namespace tavio::app {
namespace {

// A change the watch could not index is pending too, once: counted beside
// the unsynced rows unless its row is one of them, and not as synced when
// its row, now stale, says so. Only the low 32 bits of each count are kept,
// as the reply's type has.
void count_files(Indexer& index, const std::vector<std::string>& unindexed, SyncStatus& status) {
  auto unsynced = index.unsynced_files();
  const std::vector<FileRecord> none;
  const std::vector<FileRecord>& unsynced_rows = unsynced ? *unsynced : none;
  std::unordered_set<std::string_view> unsynced_keys;
  if (!unindexed.empty()) {
    for (const FileRecord& row : unsynced_rows) unsynced_keys.insert(row.relative_path);
  }
  std::uint64_t pending = unsynced_rows.size();
  std::uint64_t stale_synced = 0;
  for (const std::string& key : unindexed) {
    if (unsynced_keys.contains(key)) continue;
    ++pending;
    if (auto row = index.file_record(key); row && *row) ++stale_synced;
  }
  status.pending_files = static_cast<std::uint32_t>(pending);
  auto total = index.count_files();
  const std::uint32_t all = total ? static_cast<std::uint32_t>(*total) : 0u;
  const auto not_synced = static_cast<std::uint32_t>(unsynced_rows.size() + stale_synced);
  status.synced_files = all >= not_synced ? all - not_synced : 0;
}

// The reason shown is the latest one.
void read_held_deletions(Indexer& index, SyncStatus& status) {
  auto held = index.held_deletions();
  if (!held || held->empty()) return;
  status.deletion_held = held->back().reason;
  for (HeldDeletion& row : *held) status.held_deletions.push_back(std::move(row.key));
}

}  // namespace

SyncStatus get_sync_status(AppState& state) {
  SyncStatus status;
  std::optional<std::filesystem::path> folder = state.current_folder->get();
  if (folder) status.folder_path = to_valid_utf8(folder->native());
  status.is_watching = state.is_watching->get();
  status.is_syncing = state.is_syncing->get();
  status.last_sync = state.last_sync->get();
  if (!folder) return status;
  auto index = Indexer::open(state.db_path, *folder);
  if (!index) return status;
  count_files(*index, state.unindexed_files->get(), status);
  read_held_deletions(*index, status);
  return status;
}

AppResult<std::vector<LocalManifestEntry>> get_manifest(AppState& state) {
  // Held to the end, so the bound folder cannot change under the read.
  auto folder = state.current_folder->read();
  if (!*folder) return std::vector<LocalManifestEntry>();
  auto index = TRY_MAP(Indexer::open(state.db_path, **folder),
                       AppError::as(AppError::Kind::Internal, "Failed to open index"));
  auto rows = TRY_MAP(index.recently_synced_files(), AppError::as(AppError::Kind::Internal, "Failed to read index"));
  std::vector<LocalManifestEntry> entries = to_local_manifest_entries(std::move(rows));
  log::info(kCommandsLog, "Loaded {} synced files from local index", entries.size());
  return entries;
}

std::vector<LocalManifestEntry> to_local_manifest_entries(std::vector<FileRecord> records) {
  std::vector<LocalManifestEntry> entries;
  entries.reserve(records.size());
  for (FileRecord& record : records) {
    entries.push_back(LocalManifestEntry{std::move(record.relative_path), record.size,
                                         std::move(record.sha256_hash), record.synced_at, "synced"});
  }
  return entries;
}

void add_status_commands(CommandTable& table) {
  table.push_back(
      {"get_sync_status", [](const CommandCall& call) { return resolve(get_sync_status(call.state())); }, Lane::Quick});
  table.push_back({"get_manifest", [](const CommandCall& call) { return reply(get_manifest(call.state())); }});
}

}  // namespace tavio::app
