#include "syncer/structure_sync.h"

#include <cstdint>

#include "api/client.h"
#include "auth/auth_error.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "syncer/structure_decision.h"
#include "syncer/syncer.h"

namespace tavio {
namespace {

// The full sync's step: it makes no first document, and a failed request
// costs only this step, which the next sync takes again.
const StructureSyncWay kFullSyncWay{
    .log_target = kSyncerLog,
    .first_structure = std::nullopt,
    .first_push = StructureSyncWay::FirstPush{.pushed = "Pushed local structure to server (version {})",
                                              .failed = "Failed to push structure to server: {}"},
    .pushed = "Pushed local structure changes to server (version {})",
    .conflict = "Structure conflict detected, pulling server version",
    .request_warnings =
        StructureSyncWay::RequestWarnings{.fetch = "Failed to fetch project structure from server: {}",
                                          .push = "Failed to push structure changes: {}"},
    .failures = {},
};

// `error` with the way's text and the side around it, when there is a text.
Error failed(Error error, std::string_view text, StructureSide side) {
  if (text.empty()) return error;
  return std::move(error).context(std::string(text), side);
}

template <class T>
Result<T> or_failed(Result<T> outcome, std::string_view text, StructureSide side) {
  if (!outcome) return fail(failed(std::move(outcome).error(), text, side));
  return outcome;
}

// A failed request: with a warning, only warned of, unless it ended the
// session; without, a failure.
Result<void> request_failed(const StructureSyncWay& way, const fmt::format_string<const std::string&>* warning,
                            std::string_view text, Error error) {
  if (warning == nullptr || is_fatal_auth_error(error)) {
    return fail(failed(std::move(error), text, StructureSide::Service));
  }
  log::warn(way.log_target, *warning, error.message());
  return {};
}

}  // namespace

Result<void> Syncer::sync_structure() {
  TRY(reconcile_structure(kFullSyncWay));
  return {};
}

// A dirty row is pushed only while the server has not moved past the version
// the row was last in step with; otherwise the server's copy replaces it.
Result<ProjectStructure> Syncer::reconcile_structure(const StructureSyncWay& way) {
  // Held across the requests, so that no structure edit lands between the
  // read of the row and the storing of what the server answered.
  MutexLock serial(*structure_lock_);
  const auto& texts = way.failures;
  auto local = TRY(or_failed(with_index([](Indexer& index) { return index.project_structure(); }), texts.read,
                             StructureSide::Index));
  auto server = api_->get_project_structure();
  if (!server) {
    TRY(request_failed(way, way.request_warnings ? &way.request_warnings->fetch : nullptr, texts.fetch,
                       std::move(server).error()));
    return local ? std::move(local->structure) : ProjectStructure();
  }

  const StructureDecision decision = decide_structure_sync(local, server->version);
  switch (decision.step) {
    case StructureStep::NeitherHasOne:
      if (way.first_structure) return create_structure(way, *way.first_structure);
      log::debug(way.log_target, "No project structure on server or locally");
      return std::move(server->structure);
    case StructureStep::InStep:
      return local ? std::move(local->structure) : std::move(server->structure);
    case StructureStep::Pull:
      TRY(save_server_structure(server->structure, server->version, texts.save));
      log::info(way.log_target, "Pulled structure from server (version {})", server->version);
      return std::move(server->structure);
    case StructureStep::Push:
      break;
  }
  if (server->version == 0 && way.first_push) return push_first_structure(way, *way.first_push, *local);
  return push_structure_changes(way, *local, decision.base_version);
}

// Neither side has a document: the first one is pushed, or kept locally
// unsynced for a later sync when the push fails.
Result<ProjectStructure> Syncer::create_structure(const StructureSyncWay& way,
                                                  const StructureSyncWay::FirstStructure& first) {
  ProjectStructure structure = first.make();
  auto pushed = api_->update_project_structure(structure, 0);
  if (!pushed) {
    log::warn(way.log_target, first.push_failed, pushed.error().message());
    TRY(or_failed(with_index([&](Indexer& index) { return index.save_local_structure(structure); }),
                  way.failures.save, StructureSide::Index));
    return structure;
  }
  TRY(save_server_structure(pushed->structure, pushed->version, way.failures.save));
  log::info(way.log_target, first.created, std::int64_t{pushed->version});
  return std::move(pushed->structure);
}

// A server without a copy is sent the edits against version 0, and a
// refusal then is only a failed push.
Result<ProjectStructure> Syncer::push_first_structure(const StructureSyncWay& way,
                                                      const StructureSyncWay::FirstPush& first,
                                                      StoredProjectStructure& local) {
  auto pushed = api_->update_project_structure(local.structure, 0);
  if (!pushed) {
    TRY(request_failed(way, &first.failed, way.failures.push, std::move(pushed).error()));
    return std::move(local.structure);
  }
  TRY(mark_structure_pushed(local.version, pushed->version, way.failures.mark));
  log::info(way.log_target, first.pushed, std::int64_t{pushed->version});
  return std::move(pushed->structure);
}

// A refusal as a conflict gives the server's copy, which replaces the row's
// edits; any other failure keeps them unsynced for the next sync.
Result<ProjectStructure> Syncer::push_structure_changes(const StructureSyncWay& way, StoredProjectStructure& local,
                                                        std::int64_t base_version) {
  auto pushed = api_->update_project_structure(local.structure, base_version);
  if (pushed) {
    TRY(mark_structure_pushed(local.version, pushed->version, way.failures.mark));
    log::info(way.log_target, way.pushed, std::int64_t{pushed->version});
    return std::move(pushed->structure);
  }
  if (!api::is_version_conflict(pushed.error())) {
    TRY(request_failed(way, way.request_warnings ? &way.request_warnings->push : nullptr, way.failures.push,
                       std::move(pushed).error()));
    return std::move(local.structure);
  }
  log::warn(way.log_target, way.conflict, pushed.error().message());
  auto fresh = TRY(or_failed(api_->get_project_structure(), way.failures.refetch, StructureSide::Service));
  TRY(save_server_structure(fresh.structure, fresh.version, way.failures.save_refetched));
  return std::move(fresh.structure);
}

Result<void> Syncer::save_server_structure(const ProjectStructure& structure, std::int64_t version,
                                           std::string_view text) {
  return or_failed(with_index([&](Indexer& index) { return index.save_server_structure(structure, version); }),
                   text, StructureSide::Index);
}

// The row takes the server's new version, but becomes synced only while it
// still holds the pushed edit: an edit saved meanwhile stays dirty and goes
// out with the next sync instead of being replaced by a pull.
Result<void> Syncer::mark_structure_pushed(std::int64_t local_version, std::int64_t new_version,
                                           std::string_view text) {
  return or_failed(
      with_index([&](Indexer& index) { return index.mark_structure_pushed(local_version, new_version); }), text,
      StructureSide::Index);
}

}  // namespace tavio
