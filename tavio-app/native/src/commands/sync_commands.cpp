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
#include "base/unix_time.h"
#include "core/command_args.h"
#include "core/preconditions.h"
#include "core/reply.h"
#include "core/reply_types.h"
#include "indexer/indexer.h"
#include "syncer/structure_decision.h"
#include "syncer/syncer.h"
#include "text/quote.h"
#include "watch/watch_texts.h"

namespace tavio::app {
namespace {

using Kind = AppError::Kind;

ProjectStructure first_structure() {
  ProjectStructure structure;
  structure.ensure_ignore_pattern(".DS_Store");
  structure.ensure_ignore_pattern("*.draft.md");
  return structure;
}

// Neither side has a structure: the first one is pushed, or kept locally
// unsynced for a later sync when the push fails.
AppResult<ProjectStructure> create_structure(const api::ApiClient& api, Indexer& index) {
  ProjectStructure structure = first_structure();
  auto pushed = api.update_project_structure(structure, 0);
  if (!pushed) {
    log::warn(kCommandsLog, "Failed to push default structure: {}", pushed.error().message());
    TRY_MAP(index.save_local_structure(structure), AppError::as(Kind::Internal, "Failed to save structure"));
    return structure;
  }
  TRY_MAP(index.save_server_structure(pushed->structure, pushed->version), AppError::as(Kind::Internal, "Failed to save structure"));
  log::info(kCommandsLog, "Created and synced default structure (version {})", pushed->version);
  return std::move(pushed->structure);
}

AppResult<ProjectStructure> push_edits(const api::ApiClient& api, Indexer& index,
                                       const StoredProjectStructure& local,
                                       std::int64_t base_version) {
  auto pushed = api.update_project_structure(local.structure, base_version);
  if (pushed) {
    TRY_MAP(index.mark_structure_synced(pushed->version), AppError::as(Kind::Internal, "Failed to mark synced"));
    log::info(kCommandsLog, "Pushed structure changes to server (version {})", pushed->version);
    return std::move(pushed->structure);
  }
  // Any other failure keeps the edits unsynced for the next sync, and says so.
  if (!api::is_version_conflict(pushed.error())) {
    return std::unexpected(AppError::from(Kind::Server, pushed.error(), "Failed to push structure"));
  }
  log::warn(kCommandsLog, "Structure sync conflict, pulling server version: {}", pushed.error().message());
  auto current = TRY_MAP(api.get_project_structure(), AppError::as(Kind::Server, "Failed to re-fetch"));
  TRY_MAP(index.save_server_structure(current.structure, current.version), AppError::as(Kind::Internal, "Failed to save"));
  return std::move(current.structure);
}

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

  // Edits and the other structure syncs wait, so none of them overwrites
  // what this one reads, sends and stores.
  MutexLock serial(*state.structure_lock);
  const std::optional<StoredProjectStructure> local =
      TRY_MAP(index.project_structure(), AppError::as(Kind::Internal, "Failed to get structure"));
  const api::ApiClient& api = *state.api_client;
  auto remote = TRY_MAP(api.get_project_structure(), AppError::as(Kind::Server, "Failed to fetch server structure"));

  const StructureDecision decision = decide_structure_sync(local, remote.version);
  switch (decision.step) {
    case StructureStep::NeitherHasOne:
      // Unlike the full sync, the command creates the first document.
      return create_structure(api, index);
    case StructureStep::Pull:
      TRY_MAP(index.save_server_structure(remote.structure, remote.version), AppError::as(Kind::Internal, "Failed to save structure"));
      log::info(kCommandsLog, "Pulled structure from server (version {})", remote.version);
      return std::move(remote.structure);
    case StructureStep::Push:
      // Unlike the full sync, a refusal other than a conflict fails the command.
      return push_edits(api, index, *local, decision.base_version);
    case StructureStep::InStep:
      break;
  }
  return local ? local->structure : std::move(remote.structure);
}

AppResult<void> trigger_sync(AppState& state) {
  log::info(kCommandsLog, "trigger_sync called");
  TRY(warned(require_signed_in(state), "trigger_sync: Not authenticated"));
  // A copy: the folder may change while the sync runs.
  const std::filesystem::path folder = *TRY(warned(require_folder(state), "trigger_sync: No folder selected"));
  log::info(kCommandsLog, "Triggering sync for: {}", quote_text(folder.string()));

  // Not read first: a sync that is already running is neither awaited nor refused.
  const RaisedFlag syncing(*state.is_syncing);
  auto indexer = Indexer::open(state.db_path, folder);
  if (!indexer) {
    log::error(kCommandsLog, "Failed to create indexer: {}", indexer.error().message());
    return std::unexpected(AppError::from(Kind::SyncFailed, indexer.error(), "Failed to create indexer"));
  }
  Syncer syncer(state.api_client, std::move(*indexer), folder, Syncer::Clock::now, state.structure_lock);

  log::info(kCommandsLog, "Scanning folder...");
  if (auto seeded = syncer.seed_source_cache(); !seeded) {
    log::warn(kCommandsLog, "Scan error: {}", seeded.error().message());
  }
  log::info(kCommandsLog, "Syncing files...");
  auto synced = syncer.sync_all();
  if (!synced) {
    log::error(kCommandsLog, "Sync failed: {}", synced.error().message());
    return std::unexpected(AppError::from(Kind::SyncFailed, synced.error()));
  }
  log::info(kCommandsLog, "Sync completed: {} files synced", *synced);
  // Before the flag is lowered, so a status read that sees it down sees the time.
  state.last_sync->set(static_cast<std::int64_t>(unix_seconds_now()));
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
