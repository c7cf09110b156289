#include <cstdint>

#include "api/client.h"
#include "auth/auth_error.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "syncer/structure_decision.h"
#include "syncer/syncer.h"

namespace tavio {
namespace {

// An ended session ends the step with its error; any other failed request
// costs only this step, which the next sync takes again.
Result<void> fatal_or_warned(Error error, fmt::format_string<const std::string&> warning) {
  if (is_fatal_auth_error(error)) return fail(std::move(error));
  log::warn(kSyncerLog, warning, error.message());
  return {};
}

}  // namespace

// Reconciles the project structure with the server's copy. A dirty row is
// pushed only while the server has not moved past the version the row was
// last in step with; otherwise the server's copy replaces it.
Result<void> Syncer::sync_structure() {
  // Held across the requests, so that no structure edit lands between the
  // read of the row and the storing of what the server answered.
  MutexLock serial(*structure_lock_);
  auto local = TRY(with_index([](Indexer& index) { return index.project_structure(); }));

  auto server = api_->get_project_structure();
  if (!server) return fatal_or_warned(std::move(server).error(), "Failed to fetch project structure from server: {}");

  const StructureDecision decision = decide_structure_sync(local, server->version);
  switch (decision.step) {
    case StructureStep::NeitherHasOne:
      // Unlike the structure-sync command, the sync creates no document.
      log::debug(kSyncerLog, "No project structure on server or locally");
      return {};
    case StructureStep::InStep:
      return {};
    case StructureStep::Pull:
      return pull_structure(server->structure, server->version);
    case StructureStep::Push:
      break;
  }
  if (server->version == 0) return push_first_structure(*local);
  return push_structure_changes(*local, decision.base_version);
}

Result<void> Syncer::pull_structure(const ProjectStructure& structure, std::int64_t version) {
  TRY(with_index([&](Indexer& index) { return index.save_server_structure(structure, version); }));
  log::info(kSyncerLog, "Pulled structure from server (version {})", version);
  return {};
}

// Unlike the command, a server without a copy is sent the edits against
// version 0, and a refusal then is only a failed push.
Result<void> Syncer::push_first_structure(const StoredProjectStructure& local) {
  auto pushed = api_->update_project_structure(local.structure, 0);
  if (!pushed) return fatal_or_warned(std::move(pushed).error(), "Failed to push structure to server: {}");
  TRY(mark_structure_pushed(local.version, pushed->version));
  log::info(kSyncerLog, "Pushed local structure to server (version {})", pushed->version);
  return {};
}

Result<void> Syncer::push_structure_changes(const StoredProjectStructure& local, std::int64_t base_version) {
  auto pushed = api_->update_project_structure(local.structure, base_version);
  if (pushed) {
    TRY(mark_structure_pushed(local.version, pushed->version));
    log::info(kSyncerLog, "Pushed local structure changes to server (version {})", pushed->version);
    return {};
  }
  if (!api::is_version_conflict(pushed.error())) {
    return fatal_or_warned(std::move(pushed).error(), "Failed to push structure changes: {}");
  }
  log::warn(kSyncerLog, "Structure conflict detected, pulling server version");
  return take_server_structure();
}

// The server's copy replaces the row, its edits with it.
Result<void> Syncer::take_server_structure() {
  auto fresh = TRY(api_->get_project_structure());
  return with_index([&](Indexer& index) { return index.save_server_structure(fresh.structure, fresh.version); });
}

// The row takes the server's new version, but becomes synced only while it
// still holds the pushed edit: an edit saved meanwhile stays dirty and goes
// out with the next sync instead of being replaced by a pull.
Result<void> Syncer::mark_structure_pushed(std::int64_t local_version, std::int64_t new_version) {
  return with_index([&](Indexer& index) { return index.mark_structure_pushed(local_version, new_version); });
}

}  // namespace tavio
