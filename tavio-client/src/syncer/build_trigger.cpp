#include <chrono>

#include "api/client.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "schema/project_context.h"
#include "syncer/syncer.h"

namespace tavio {
namespace {

constexpr std::chrono::seconds kQuietPeriod{30};
// A deferred change is back-dated past the quiet period so it is due at once.
constexpr std::chrono::seconds kDeferredBackdate{31};

}  // namespace

void Syncer::record_change() {
  {
    MutexLock lock(trigger_mutex_);
    last_change_ = now_();
    architect_pending_ = true;
  }
  log::debug(kSyncerLog, "Change recorded, architect trigger pending");
}

// Whole seconds since the last change, at least the quiet period; a clock
// that went backwards counts as no time at all.
bool Syncer::change_due() {
  if (!architect_pending_ || !last_change_) return false;
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now_() - *last_change_);
  return elapsed >= kQuietPeriod;
}

Result<std::optional<std::string>> Syncer::maybe_trigger_architect() {
  {
    // Tested and updated in one step, so two callers cannot both trigger.
    MutexLock lock(trigger_mutex_);
    if (!change_due()) return std::nullopt;

    if (upload_state_.has_active()) {
      const std::size_t pending = upload_state_.pending.load();
      const std::size_t in_flight = upload_state_.in_flight.load();
      log::info(kSyncerLog, "Deferring architect trigger: {} pending uploads, {} in-flight", pending, in_flight);
      architect_deferred_ = true;
      last_change_ = now_();
      return std::nullopt;
    }

    // Cleared before anything can fail, so a failed request is not repeated
    // before the next recorded change.
    architect_pending_ = false;
    architect_deferred_ = false;
  }
  log::info(kSyncerLog, "Triggering architect (debounce period elapsed, no active uploads)");

  auto user_id = TRY(api_->ensure_user_id());
  auto stored = TRY(with_index([](Indexer& index) { return index.project_structure(); }));
  const ProjectStructure* structure = stored ? &stored->structure : nullptr;
  auto request = TRY(build_project_context(root_, user_id, structure));
  auto job_id = TRY(api_->trigger_build(request));
  return std::optional<std::string>(std::move(job_id));
}

void Syncer::trigger_deferred_architect() {
  if (upload_state_.has_active()) return;
  {
    MutexLock lock(trigger_mutex_);
    if (!architect_deferred_) return;
    architect_deferred_ = false;
    architect_pending_ = true;
    last_change_ = now_() - kDeferredBackdate;
  }
  log::info(kSyncerLog, "Uploads complete - triggering deferred architect build");

  auto job = maybe_trigger_architect();
  if (!job) {
    log::error(kSyncerLog, "Failed to trigger deferred architect: {}", job.error().message());
  } else if (*job) {
    log::info(kSyncerLog, "Deferred architect job triggered: {}", **job);
  } else {
    log::warn(kSyncerLog, "Deferred architect trigger returned None unexpectedly");
  }
}

}  // namespace tavio
