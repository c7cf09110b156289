/*
 * Runs the three build commands: publishing, asking for a build, and clearing generated content
 * before asking for one. Each checks its preconditions, calls the service through
 * `state.api_client`, and turns a client failure into a Server error. `trigger_build` and
 * `force_rebuild` share `signed_in_folder` and `request_folder_build`, so they differ just in the
 * deletions run between the two. `add_build_commands` puts them in the dispatcher's table by name.
 */
#include "commands/build_commands.h"

#include <cstdint>
#include <filesystem>
#include <optional>

#include "api/client.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "core/app_state.h"
#include "core/preconditions.h"
#include "schema/project_context.h"
#include "text/quote.h"

namespace tavio::app {
namespace {

// Signed in and a folder bound: the folder as it is now.
AppResult<std::filesystem::path> signed_in_folder(AppState& state) {
  // Sign-in is tested first, so that error wins when no folder is bound either.
  TRY(require_signed_in(state));
  return *TRY(require_folder(state));
}

// The account's user id, the folder's context without project structure,
// and the build request; the job id.
AppResult<std::string> request_folder_build(AppState& state, const std::filesystem::path& folder) {
  // Fetched before the disk is read because the context carries it; a folder missing from disk is
  // therefore noticed after this step.
  auto user_id = TRY_MAP(state.api_client->ensure_user_id(), AppError::as(AppError::Kind::Server));
  auto request = TRY_MAP(build_default_project_context(folder, user_id),
                         AppError::as(AppError::Kind::Internal, "Failed to build context"));
  return TRY_MAP(state.api_client->trigger_build(request), AppError::as(AppError::Kind::Server));
}

using BulkDelete = Result<std::uint64_t> (api::ApiClient::*)() const;

// One row is one step of `force_rebuild`: the client method to call, the reply field for its
// count, and the wording. The two labels differ for the baseline, whose success line counts files.
struct Deletion {
  BulkDelete run;
  std::uint64_t ForceRebuildResult::* count;
  const char* what;     // "Failed to delete {what}: {error}"
  const char* deleted;  // "Force rebuild: Deleted {count} {deleted}"
};

// In the order they run, which is not the order of the reply's keys.
constexpr Deletion kDeletions[] = {
    {&api::ApiClient::delete_components, &ForceRebuildResult::deleted_components, "components", "components"},
    {&api::ApiClient::delete_craft_pages, &ForceRebuildResult::deleted_craft_pages, "craft pages", "craft pages"},
    {&api::ApiClient::delete_site_pages, &ForceRebuildResult::deleted_site_pages, "site pages", "site pages"},
    {&api::ApiClient::delete_baseline, &ForceRebuildResult::deleted_baseline, "baseline", "baseline files"},
};

}  // namespace

AppResult<api::PublishResponse> publish_site(AppState& state) {
  TRY(require_signed_in(state));
  log::info(kCommandsLog, "Publishing latest build");
  auto published = TRY_MAP(state.api_client->publish(), AppError::as(AppError::Kind::Server));
  log::info(kCommandsLog, "Publish completed: {} files (deleted {})", published.files_published, published.files_deleted);
  return published;
}

AppResult<api::ArchitectTriggerResponse> trigger_build(AppState& state) {
  auto folder = TRY(signed_in_folder(state));
  log::info(kCommandsLog, "Triggering build for folder: {}", quote_text(folder.native()));
  auto job_id = TRY(request_folder_build(state, folder));
  log::info(kCommandsLog, "Build triggered, job_id: {}", job_id);
  return api::ArchitectTriggerResponse{std::move(job_id)};
}

AppResult<ForceRebuildResult> force_rebuild(AppState& state) {
  // Taken once, before anything is deleted: a missing sign-in or binding leaves the server
  // untouched, and the later build uses this same folder.
  auto folder = TRY(signed_in_folder(state));
  log::info(kCommandsLog, "Force rebuild: Starting for folder {}", quote_text(folder.native()));
  ForceRebuildResult result;
  for (const Deletion& deletion : kDeletions) {
    // The outer parentheses are needed because a call binds tighter than `.*`. TRY_MAP returns at
    // the first failure, so later rows do not run.
    const std::uint64_t deleted = TRY_MAP((*state.api_client.*deletion.run)(),
                                          AppError::as(AppError::Kind::Server, fmt::format("Failed to delete {}", deletion.what)));
    result.*deletion.count = deleted;
    log::info(kCommandsLog, "Force rebuild: Deleted {} {}", deleted, deletion.deleted);
  }
  auto job_id = TRY(request_folder_build(state, folder));
  log::info(kCommandsLog, "Force rebuild: Build triggered, job_id: {}", job_id);
  // Moved after the log line above has used it.
  result.job_id = std::move(job_id);
  return result;
}

void add_build_commands(CommandTable& table) {
  table.push_back({"publish_site", [](const CommandCall& call) { return reply(publish_site(call.state())); }});
  table.push_back({"trigger_build", [](const CommandCall& call) { return reply(trigger_build(call.state())); }});
  table.push_back({"force_rebuild", [](const CommandCall& call) { return reply(force_rebuild(call.state())); }});
}

}  // namespace tavio::app
