#include "commands/sync_commands.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "api/client.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "base/mutex.h"
#include "core/command_args.h"
#include "core/preconditions.h"
#include "core/reply.h"
#include "core/reply_types.h"
#include "indexer/indexer.h"
#include "syncer/structure_sync.h"
#include "syncer/syncer.h"
#include "text/quote.h"
#include "watch/sync_start.h"

namespace tavio::app {
namespace {

using Kind = AppError::Kind;

ProjectStructure first_structure() {
  ProjectStructure structure;
  structure.ensure_ignore_pattern(".DS_Store");
  structure.ensure_ignore_pattern("*.draft.md");
  return structure;
}

// Unlike the full sync's step, the command creates the first document, and
// any failure, a refused push among them, fails it.
const StructureSyncWay kCommandWay{
    .log_target = kCommandsLog,
    .first_structure =
        StructureSyncWay::FirstStructure{.make = first_structure,
                                         .created = "Created and synced default structure (version {})",
                                         .push_failed = "Failed to push default structure: {}"},
    .first_push = std::nullopt,
    .pushed = "Pushed structure changes to server (version {})",
    .conflict = "Structure sync conflict, pulling server version: {}",
    .request_warnings = std::nullopt,
    .failures = {.read = "Failed to get structure",
                 .fetch = "Failed to fetch server structure",
                 .save = "Failed to save structure",
                 .mark = "Failed to mark synced",
                 .push = "Failed to push structure",
                 .refetch = "Failed to re-fetch",
                 .save_refetched = "Failed to save"},
};

// A failure of the index is internal, one of the service a server error.
AppError structure_sync_failed(const Error& error) {
  const StructureSide* side = error.payload<StructureSide>();
  return AppError::from(side != nullptr && *side == StructureSide::Service ? Kind::Server : Kind::Internal, error);
}

constexpr SyncStartTexts kTriggerSyncTexts{
    .scanning = "Scanning folder...",
    .scan_error = "Scan error: {}",
    .syncing = "Syncing files...",
    .sync_done = "Sync completed: {} files synced",
    .sync_error = "Sync failed: {}",
    .sync_error_level = log::Level::Error,
};

// A precondition of trigger_sync, whose failure is logged as `line`.
template <class T>
AppResult<T> warned(AppResult<T> outcome, std::string_view line) {
  if (!outcome) log::warn(kCommandsLog, "{}", line);
  return outcome;
}

// Raises the flag for its lifetime, so that every way out lowers it.
class RaisedFlag {
 public:
  explicit RaisedFlag(RwLocked<bool>& flag) : flag_(flag) { flag_.set(true); }
  ~RaisedFlag() { flag_.set(false); }
  RaisedFlag(const RaisedFlag&) = delete;
  RaisedFlag& operator=(const RaisedFlag&) = delete;

 private:
  RwLocked<bool>& flag_;
};

}  // namespace

AppResult<ProjectStructure> sync_project_structure(AppState& state) {
  TRY(require_signed_in(state));
  // Held to the end, requests included: the bound folder cannot change meanwhile.
  auto folder = TRY(require_folder(state));
  auto index = TRY_MAP(Indexer::open(state.db_path, *folder), AppError::as(Kind::Internal, "Failed to open indexer"));

  // The engine holds the structure lock across its requests: edits and the
  // other structure syncs wait, so none of them overwrites what it stores.
  Syncer syncer(state.api_client, std::move(index), *folder, Syncer::Clock::now, state.structure_lock);
  return TRY_MAP(syncer.reconcile_structure(kCommandWay), structure_sync_failed);
}

AppResult<void> trigger_sync(AppState& state) {
  log::info(kCommandsLog, "trigger_sync called");
  TRY(warned(require_signed_in(state), "trigger_sync: Not authenticated"));
  // A copy: the folder may change while the sync runs.
  const std::filesystem::path folder = *TRY(warned(require_folder(state), "trigger_sync: No folder selected"));
  log::info(kCommandsLog, "Triggering sync for: {}", quote_text(folder.string()));

  // Not read first: a sync that is already running is neither awaited nor refused.
  const RaisedFlag syncing(*state.is_syncing);
  // The time of a success is recorded before the flag is lowered, so a status
  // read that sees it down sees the time.
  auto started = start_sync(auto_start_handles(state), folder, Syncer::Clock::now, kTriggerSyncTexts, true);
  if (!started) {
    log::error(kCommandsLog, "Failed to create indexer: {}", started.error().message());
    return fail(AppError::from(Kind::SyncFailed, started.error(), "Failed to create indexer"));
  }
  if (!started->synced) return fail(AppError::from(Kind::SyncFailed, started->synced.error()));
  return {};
}

AppResult<std::size_t> confirm_held_deletions(AppState& state, std::span<const std::string> keys) {
  log::info(kCommandsLog, "confirm_held_deletions called for {} file(s)", keys.size());
  TRY(require_signed_in(state));
  const std::filesystem::path folder = *TRY(require_folder(state));
  auto indexer = TRY_MAP(Indexer::open(state.db_path, folder), AppError::as(Kind::Internal, "Failed to open indexer"));
  Syncer syncer(state.api_client, std::move(indexer), folder, Syncer::Clock::now, state.structure_lock);
  return TRY_MAP(syncer.confirm_held_deletions(keys),
                 AppError::as(Kind::Internal, "Failed to confirm held deletions"));
}

namespace {

struct KeysArgs {
  std::vector<std::string> keys;

  static constexpr std::string_view json_name = "KeysArgs";
  static constexpr auto json_fields() { return std::tuple{json::field("keys", &KeysArgs::keys)}; }
};

}  // namespace

void add_sync_commands(CommandTable& table) {
  table.push_back({"trigger_sync", [](const CommandCall& call) { return reply(trigger_sync(call.state())); }});
  table.push_back(with_args<KeysArgs>("confirm_held_deletions", [](AppState& state, const KeysArgs& args) {
    return reply(confirm_held_deletions(state, args.keys));
  }));
  table.push_back({"sync_project_structure",
                   [](const CommandCall& call) { return reply(sync_project_structure(call.state())); }});
}

}  // namespace tavio::app
