#include <cstdint>

#include "api/client.h"
#include "auth/auth_error.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "syncer/structure_decision.h"
#include "syncer/syncer.h"

namespace tavio {
// Reconciles the project structure with the server's copy. A dirty row is
// pushed only while the server has not moved past the version the row was
// last in step with; otherwise the server's copy replaces it.
Result<void> Syncer::sync_structure() {
  // Held across the requests, so that no structure edit lands between the
  // read of the row and the storing of what the server answered.
  MutexLock serial(*structure_lock_);
  auto local = TRY(with_index([](Indexer& index) { return index.project_structure(); }));

  auto server = api_->get_project_structure();
  if (!server) {
    if (is_fatal_auth_error(server.error())) return fail(std::move(server).error());
    log::warn(kSyncerLog, "Failed to fetch project structure from server: {}", server.error().message());
    return {};
  }

  const std::int64_t v = server->version;
  const StructureDecision decision = decide_structure_sync(local, v);

  // The row takes the server's new version, but becomes synced only while it
  // still holds the pushed edit: an edit saved meanwhile stays dirty and goes
  // out with the next sync instead of being replaced by a pull.
  auto mark_pushed = [&](std::int64_t new_version) {
    return with_index([&](Indexer& index) { return index.mark_structure_pushed(local->version, new_version); });
  };

  switch (decision.step) {
    case StructureStep::NeitherHasOne:
      // Unlike the structure-sync command, the sync creates no document.
      log::debug(kSyncerLog, "No project structure on server or locally");
      return {};
    case StructureStep::InStep:
      return {};
    case StructureStep::Pull:
      TRY(with_index([&](Indexer& index) { return index.save_server_structure(server->structure, v); }));
      log::info(kSyncerLog, "Pulled structure from server (version {})", v);
      return {};
    case StructureStep::Push:
      break;
  }

  // Unlike the command, a server without a copy is sent the edits against
  // version 0, and a refusal then is only a failed push.
  if (v == 0) {
    auto pushed = api_->update_project_structure(local->structure, 0);
    if (!pushed) {
      if (is_fatal_auth_error(pushed.error())) return fail(std::move(pushed).error());
      log::warn(kSyncerLog, "Failed to push structure to server: {}", pushed.error().message());
      return {};
    }
    TRY(mark_pushed(pushed->version));
    log::info(kSyncerLog, "Pushed local structure to server (version {})", pushed->version);
    return {};
  }

  auto pushed = api_->update_project_structure(local->structure, decision.base_version);
  if (pushed) {
    TRY(mark_pushed(pushed->version));
    log::info(kSyncerLog, "Pushed local structure changes to server (version {})", pushed->version);
    return {};
  }
  if (is_fatal_auth_error(pushed.error())) return fail(std::move(pushed).error());
  if (!api::is_version_conflict(pushed.error())) {
    log::warn(kSyncerLog, "Failed to push structure changes: {}", pushed.error().message());
    return {};
  }

  log::warn(kSyncerLog, "Structure conflict detected, pulling server version");
  auto fresh = TRY(api_->get_project_structure());
  return with_index([&](Indexer& index) { return index.save_server_structure(fresh.structure, fresh.version); });
}

}  // namespace tavio
