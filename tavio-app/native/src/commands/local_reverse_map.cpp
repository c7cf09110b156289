/*
 * Writes a batch of source updates into the files of the bound folder. Updates are grouped by
 * path, so a file is read, edited in memory and replaced once however many updates it has. Trouble
 * with one file is added to the result's errors and the next file is still tried; a folder that is
 * not bound or cannot be opened ends the call before any file is touched.
 */
#include <fmt/format.h>

#include <map>
#include <optional>

#include "base/log.h"
#include "base/log_targets.h"
#include "commands/bound_folder.h"
#include "commands/local_source_commands.h"
#include "commands/source_splice.h"
#include "core/app_state.h"
#include "core/preconditions.h"

namespace tavio::app {
namespace {

using Kind = LocalFileError::Kind;
using Updates = std::vector<const api::LocalSourceUpdate*>;

// The failure must carry a LocalFileError payload, as it is read without a check.
std::string read_error_line(std::string_view path, const Error& failure) {
  const LocalFileError& error = *failure.payload<LocalFileError>();
  if (error.kind == Kind::ReadFailed) return fmt::format("{}: Failed to read: {}", path, error.detail);
  return fmt::format("{}: {}", path, error.text());
}

// Path errors already say what is wrong, so they are shown as they are; other kinds get the
// "Failed to write" prefix and their detail.
std::string write_error_line(std::string_view path, const Error& failure) {
  const LocalFileError& error = *failure.payload<LocalFileError>();
  if (error.kind == Kind::Traversal || error.kind == Kind::InvalidPath) return fmt::format("{}: {}", path, error.text());
  return fmt::format("{}: Failed to write: {}", path, error.detail);
}

// The updates by path, in the order each path first occurs.
std::vector<std::pair<std::string_view, Updates>> group_by_path(const std::vector<api::LocalSourceUpdate>& updates) {
  // The groups hold views and pointers into `updates`, so the vector must outlive them and stay
  // unchanged.
  std::vector<std::pair<std::string_view, Updates>> groups;
  std::map<std::string_view, std::size_t> slot;
  for (const api::LocalSourceUpdate& update : updates) {
    // Offers the next free index, which is kept if the path is new. For paths a, b, a the slots
    // are 0, 1 and again 0, so a's group gets two updates.
    auto [at, added] = slot.try_emplace(update.path, groups.size());
    if (added) groups.push_back({update.path, {}});
    groups[at->second].second.push_back(&update);
  }
  return groups;
}

void apply_to_file(const BoundFolder& folder, std::string_view path, const Updates& updates,
                   const ChunkManifest* manifest, ReverseMapApplyResult& result) {
  auto text = folder.read_text(path);
  if (!text) {
    result.errors.push_back(read_error_line(path, text.error()));
    return;
  }
  // Updates that cannot be applied are reported through `result.errors`; the text returned is
  // still written.
  std::string edited = apply_source_updates(std::move(*text), path, updates, manifest, result.errors);
  auto target = folder.prepare_write(path);
  // A refused target is turned into a failed write, so both cases share the error line below.
  auto written = target ? BoundFolder::replace(*target, edited) : Result<void>(fail(target.error()));
  if (!written) {
    result.errors.push_back(write_error_line(path, written.error()));
    return;
  }
  log::info(kCommandsLog, "Updated local file: {}", path);
  result.files_updated.emplace_back(path);
}

}  // namespace

AppResult<ReverseMapApplyResult> apply_local_reverse_map(
    AppState& state, const std::vector<api::LocalSourceUpdate>& updates) {
  auto folder = TRY(require_folder(state));
  const BoundFolder bound = TRY_MAP(BoundFolder::open(*folder), AppError::as(AppError::Kind::Internal));
  log::info(kCommandsLog, "Applying {} local reverse map updates", updates.size());

  // The manifest is optional: if the fetch fails, the updates are still applied, with a null
  // manifest.
  std::optional<ChunkManifest> manifest;
  if (auto fetched = state.api_client->get_chunk_manifest(); fetched) {
    manifest = std::move(*fetched);
  } else {
    log::warn(kCommandsLog, "Failed to fetch chunk manifest for local reverse map: {}", fetched.error().message());
  }

  ReverseMapApplyResult result;
  for (const auto& [path, group] : group_by_path(updates)) {
    apply_to_file(bound, path, group, manifest ? &*manifest : nullptr, result);
  }
  // Can be false while `files_updated` is not empty, since errors from a single update or another
  // file count too.
  result.success = result.errors.empty();
  return result;
}

}  // namespace tavio::app
