#include "commands/structure_commands.h"

#include <fmt/format.h>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/mutex.h"
#include "core/app_state.h"
#include "core/reply_types.h"
#include "indexer/indexer.h"

namespace tavio::app {
namespace {

auto open_failed() { return AppError::as(AppError::Kind::Internal, "Failed to open indexer"); }
auto read_failed() { return AppError::as(AppError::Kind::Internal, "Failed to get structure"); }

}  // namespace

std::expected<ProjectStructure, AppError> get_project_structure(AppState& state) {
  auto folder = state.current_folder->read();
  if (!*folder) return std::unexpected(AppError::no_folder_selected());
  auto index = TRY_MAP(Indexer::open(state.db_path, **folder), open_failed());
  MutexLock serial(*state.structure_lock);
  auto stored = TRY_MAP(index.project_structure(), read_failed());
  if (stored) return std::move(stored->structure);

  ProjectStructure structure;
  for (const char* pattern : {".DS_Store", "*.draft.md", "_page.txt"}) structure.ensure_ignore_pattern(pattern);
  if (auto saved = index.save_local_structure(structure); saved) {
    log::info(kCommandsLog, "Auto-generated default project structure");
  } else {
    log::warn(kCommandsLog, "Failed to save auto-generated structure: {}", saved.error().message());
  }
  return structure;
}

std::expected<std::int64_t, AppError> edit_project_structure(AppState& state,
                                                             const std::function<void(ProjectStructure&)>& change) {
  auto folder = state.current_folder->read();
  if (!*folder) return std::unexpected(AppError::no_folder_selected());
  auto index = TRY_MAP(Indexer::open(state.db_path, **folder), open_failed());
  MutexLock serial(*state.structure_lock);
  auto stored = TRY_MAP(index.project_structure(), read_failed());
  ProjectStructure structure = stored ? std::move(stored->structure) : ProjectStructure();
  change(structure);
  return TRY_MAP(index.save_local_structure(structure),
                 AppError::as(AppError::Kind::Internal, "Failed to save structure"));
}

namespace {

// One edit, logged as "{what} (version {})" once it is stored.
std::expected<std::int64_t, AppError> logged_edit(AppState& state, const std::function<void(ProjectStructure&)>& change,
                                                  std::string_view what) {
  auto version = edit_project_structure(state, change);
  if (version) log::info(kCommandsLog, "{} (version {})", what, *version);
  return version;
}

}  // namespace

std::expected<std::int64_t, AppError> set_global_instructions(AppState& state, const std::string& instructions) {
  return logged_edit(
      state,
      [&](ProjectStructure& s) {
        s.globalInstructions = instructions.empty() ? std::nullopt : std::optional<std::string>(instructions);
      },
      "Set global instructions");
}

std::expected<std::int64_t, AppError> set_folder_instructions(AppState& state, const std::string& path,
                                                              const std::string& instructions) {
  return logged_edit(state, [&](ProjectStructure& s) { s.set_folder_instructions(path, instructions); },
                     fmt::format("Set folder instructions for {}", path));
}

std::expected<std::int64_t, AppError> set_file_instructions(AppState& state, const std::string& path,
                                                            const std::string& instructions) {
  return logged_edit(state, [&](ProjectStructure& s) { s.set_file_instructions(path, instructions); },
                     fmt::format("Set file instructions for {}", path));
}

std::expected<std::int64_t, AppError> ignore_file(AppState& state, const std::string& path) {
  return logged_edit(state, [&](ProjectStructure& s) { s.set_file_ignored(path, true); },
                     fmt::format("Marked {} as ignored", path));
}

std::expected<std::int64_t, AppError> unignore_file(AppState& state, const std::string& path) {
  return logged_edit(state, [&](ProjectStructure& s) { s.set_file_ignored(path, false); },
                     fmt::format("Removed ignore flag from {}", path));
}

std::expected<std::int64_t, AppError> add_ignore_pattern(AppState& state, const std::string& pattern) {
  return logged_edit(state, [&](ProjectStructure& s) { s.add_ignore_pattern(pattern); },
                     fmt::format("Added ignore pattern: {}", pattern));
}

std::expected<std::int64_t, AppError> remove_ignore_pattern(AppState& state, const std::string& pattern) {
  return logged_edit(state, [&](ProjectStructure& s) { s.remove_ignore_pattern(pattern); },
                     fmt::format("Removed ignore pattern: {}", pattern));
}

namespace {

using OneTextEdit = std::expected<std::int64_t, AppError> (*)(AppState&, const std::string&);
using TwoTextEdit = std::expected<std::int64_t, AppError> (*)(AppState&, const std::string&, const std::string&);

CommandEntry one_text(std::string_view name, std::string_view key, OneTextEdit edit) {
  return {name, [key, edit](const CommandCall& call) {
            auto text = call.args().string(key);
            if (!text) return reject(text.error());
            return reply(edit(call.state(), *text));
          }};
}

CommandEntry path_and_instructions(std::string_view name, TwoTextEdit edit) {
  return {name, [edit](const CommandCall& call) {
            auto path = call.args().string("path");
            if (!path) return reject(path.error());
            auto instructions = call.args().string("instructions");
            if (!instructions) return reject(instructions.error());
            return reply(edit(call.state(), *path, *instructions));
          }};
}

}  // namespace

void add_structure_commands(CommandTable& table) {
  table.push_back({"get_project_structure",
                   [](const CommandCall& call) { return reply(get_project_structure(call.state())); }});
  table.push_back(one_text("set_global_instructions", "instructions", set_global_instructions));
  table.push_back(path_and_instructions("set_folder_instructions", set_folder_instructions));
  table.push_back(path_and_instructions("set_file_instructions", set_file_instructions));
  table.push_back(one_text("ignore_file", "path", ignore_file));
  table.push_back(one_text("unignore_file", "path", unignore_file));
  table.push_back(one_text("add_ignore_pattern", "pattern", add_ignore_pattern));
  table.push_back(one_text("remove_ignore_pattern", "pattern", remove_ignore_pattern));
}

}  // namespace tavio::app
