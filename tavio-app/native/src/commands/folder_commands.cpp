#include "commands/folder_commands.h"

#include <filesystem>
#include <system_error>

#include "base/folder_id.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "core/app_state.h"
#include "core/command_args.h"
#include "core/success_reply.h"
#include "core/text_arg.h"
#include "indexer/indexer.h"
#include "shell/shell.h"
#include "text/quote.h"

namespace tavio::app {
namespace {

std::string display(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

// Follows links; any failure to read the attributes counts as absent.
bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

bool names_directory(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// The system sees a path only up to its first NUL: what it checked would
// not be the path that is stored or opened.
bool holds_nul(std::string_view path_text) { return path_text.find('\0') != std::string_view::npos; }

constexpr const char* kNulInPath = "Path contains a NUL character";

// Binding is the owner's word that this folder is the site: remote deletions
// are proven against it from now on, whatever was bound at the path before.
// A folder that cannot be recorded stays bound, its deletions held.
void record_bound_folder(AppState& state, const std::filesystem::path& path) {
  auto identity = folder_identity(path);
  if (!identity) {
    log::warn(kCommandsLog, "[select_folder] Cannot read the identity of {}", display(path));
    return;
  }
  auto recorded = [&]() -> Result<void> {
    auto index = TRY(Indexer::open(state.db_path, path));
    return index.record_bound_folder(path, *identity);
  }();
  if (!recorded) {
    log::warn(kCommandsLog, "[select_folder] Failed to record the bound folder: {}", recorded.error().message());
  }
}

// The system's own text is the failure's.
Result<std::filesystem::path> absolute_path(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return fail(Error::with_payload(ec.message(), ec));
  return absolute;
}

}  // namespace

AppResult<void> select_folder(AppState& state, const std::string& path_text) {
  log::info(kCommandsLog, "[select_folder] Called with path: {}", path_text);
  if (holds_nul(path_text)) {
    log::error(kCommandsLog, "[select_folder] {}", kNulInPath);
    return fail(AppError::internal(kNulInPath));
  }
  std::filesystem::path path(path_text);
  log::info(kCommandsLog, "[select_folder] Path value: {}", display(path));
  if (!path_exists(path)) {
    log::error(kCommandsLog, "[select_folder] Folder does not exist: {}", display(path));
    return fail(AppError::internal("Folder does not exist"));
  }
  log::info(kCommandsLog, "[select_folder] Folder exists: true");
  if (!names_directory(path)) {
    log::error(kCommandsLog, "[select_folder] Path is not a directory: {}", display(path));
    return fail(AppError::internal("Path is not a directory"));
  }
  log::info(kCommandsLog, "[select_folder] Is directory: true");
  record_bound_folder(state, path);
  state.current_folder->set(path);
  log::info(kCommandsLog, "[select_folder] Folder path stored in state: {}", display(path));
  log::info(kCommandsLog, "[select_folder] Command completed successfully");
  return {};
}

std::optional<std::string> get_current_folder(AppState& state) {
  auto folder = state.current_folder->read();
  if (!*folder) return std::nullopt;
  return display(**folder);
}

AppResult<void> reveal_folder(Shell& shell, const std::string& path_text) {
  if (holds_nul(path_text)) return fail(AppError::internal(kNulInPath));
  std::filesystem::path path(path_text);
  if (!path_exists(path)) return fail(AppError::internal("Folder does not exist"));
  // An absolute path cannot be taken for an option by the opener, and a
  // file is shown by its folder rather than opened with its own program.
  std::filesystem::path folder = TRY_MAP(absolute_path(path), AppError::as(AppError::Kind::Internal));
  if (!names_directory(folder)) folder = folder.parent_path();
  TRY_MAP(shell.open(folder.native()), AppError::as(AppError::Kind::Internal));
  return {};
}

void add_folder_commands(CommandTable& table, Shell& shell) {
  table.push_back(with_args<TextArg<"path">>("select_folder", [](AppState& state, const TextArg<"path">& path) {
    return reply(select_folder(state, path.text));
  }));
  table.push_back({"get_current_folder",
                   [](const CommandCall& call) { return resolve(get_current_folder(call.state())); }, Lane::Quick});
  table.push_back(with_args<TextArg<"path">>("reveal_folder", [&shell](AppState&, const TextArg<"path">& path) {
    return reply(reveal_folder(shell, path.text));
  }));
}

}  // namespace tavio::app
