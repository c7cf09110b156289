/*
 * Reads and edits the project-structure document stored in the bound folder's index. An edit goes
 * through logged_edit to edit_project_structure, which loads the document, runs a small change
 * function on it, saves it whole and hands back the new version. Reading can write too: when
 * nothing is stored it builds a default and saves it. Both paths need a bound folder and an index
 * that opens, and both hold the structure lock from before the load until after the save. The
 * table at the end ties command names and JSON keys to these functions.
 */
#include "commands/structure_commands.h"

#include <fmt/format.h>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/mutex.h"
#include "core/app_state.h"
#include "core/command_args.h"
#include "core/preconditions.h"
#include "core/text_arg.h"
#include "core/reply_types.h"
#include "indexer/indexer.h"

namespace tavio::app {
namespace {

// Shared by reading and editing, so both report the same failure in the same words.
auto open_failed() { return AppError::as(AppError::Kind::Internal, "Failed to open indexer"); }
auto read_failed() { return AppError::as(AppError::Kind::Internal, "Failed to get structure"); }

}  // namespace

AppResult<ProjectStructure> get_project_structure(AppState& state) {
  auto folder = TRY(require_folder(state));
  auto index = TRY_MAP(Indexer::open(state.db_path, *folder), open_failed());
  // Taken before the load, not just before the save: otherwise an edit stored between the two
  // would be overwritten by the default.
  MutexLock serial(*state.structure_lock);
  auto stored = TRY_MAP(index.project_structure(), read_failed());
  if (stored) return std::move(stored->structure);

  ProjectStructure structure;
  for (const char* pattern : {".DS_Store", "*.draft.md", "_page.txt"}) structure.ensure_ignore_pattern(pattern);
  // A failed save is logged and not returned. The page still gets the default, and the next read,
  // finding nothing stored, builds it again.
  if (auto saved = index.save_local_structure(structure); saved) {
    log::info(kCommandsLog, "Auto-generated default project structure");
  } else {
    log::warn(kCommandsLog, "Failed to save auto-generated structure: {}", saved.error().message());
  }
  return structure;
}

// The change runs with the lock held, so it should do no more than alter the document it is given;
// calling another function of this file that loads the structure would ask for the same lock
// again.
AppResult<std::int64_t> edit_project_structure(AppState& state, const std::function<void(ProjectStructure&)>& change) {
  auto folder = TRY(require_folder(state));
  auto index = TRY_MAP(Indexer::open(state.db_path, *folder), open_failed());
  MutexLock serial(*state.structure_lock);
  auto stored = TRY_MAP(index.project_structure(), read_failed());
  // An edit made before the first read starts from this bare document. Once saved it counts as
  // stored, so a later read returns it as it is and does not add the default patterns.
  ProjectStructure structure = stored ? std::move(stored->structure) : ProjectStructure();
  change(structure);
  return TRY_MAP(index.save_local_structure(structure),
                 AppError::as(AppError::Kind::Internal, "Failed to save structure"));
}

namespace {

// One edit, logged as "{what} (version {})" once it is stored.
AppResult<std::int64_t> logged_edit(AppState& state, const std::function<void(ProjectStructure&)>& change,
                                    std::string_view what) {
  // A failed edit is returned unchanged and leaves no info line. The change functions below
  // capture their arguments by reference, which works because the edit has finished when this call
  // returns.
  auto version = edit_project_structure(state, change);
  if (version) log::info(kCommandsLog, "{} (version {})", what, *version);
  return version;
}

}  // namespace

AppResult<std::int64_t> set_global_instructions(AppState& state, const std::string& instructions) {
  return logged_edit(
      state,
      [&](ProjectStructure& s) {
        // Empty text clears the instructions, so the document holds either no value or a text that
        // is not empty.
        s.globalInstructions = instructions.empty() ? std::nullopt : std::optional<std::string>(instructions);
      },
      "Set global instructions");
}

AppResult<std::int64_t> set_folder_instructions(AppState& state, const std::string& path,
                                                const std::string& instructions) {
  // The formatted message is a temporary that lives until the whole call has ended, long enough
  // for the string view that logged_edit takes.
  return logged_edit(state, [&](ProjectStructure& s) { s.set_folder_instructions(path, instructions); },
                     fmt::format("Set folder instructions for {}", path));
}

AppResult<std::int64_t> set_file_instructions(AppState& state, const std::string& path,
                                              const std::string& instructions) {
  return logged_edit(state, [&](ProjectStructure& s) { s.set_file_instructions(path, instructions); },
                     fmt::format("Set file instructions for {}", path));
}

AppResult<std::int64_t> ignore_file(AppState& state, const std::string& path) {
  return logged_edit(state, [&](ProjectStructure& s) { s.set_file_ignored(path, true); },
                     fmt::format("Marked {} as ignored", path));
}

AppResult<std::int64_t> unignore_file(AppState& state, const std::string& path) {
  // The same setter as for ignoring, with the flag turned off; the ignore patterns are a separate
  // list and are not touched here.
  return logged_edit(state, [&](ProjectStructure& s) { s.set_file_ignored(path, false); },
                     fmt::format("Removed ignore flag from {}", path));
}

AppResult<std::int64_t> add_ignore_pattern(AppState& state, const std::string& pattern) {
  return logged_edit(state, [&](ProjectStructure& s) { s.add_ignore_pattern(pattern); },
                     fmt::format("Added ignore pattern: {}", pattern));
}

AppResult<std::int64_t> remove_ignore_pattern(AppState& state, const std::string& pattern) {
  return logged_edit(state, [&](ProjectStructure& s) { s.remove_ignore_pattern(pattern); },
                     fmt::format("Removed ignore pattern: {}", pattern));
}

namespace {

// Both fields are strings, so the compiler would not notice if they were swapped where the edit is
// called: path comes first, instructions second.
struct PathAndInstructions {
  std::string path;
  std::string instructions;

  static constexpr std::string_view json_name = "PathAndInstructions";
  static constexpr auto json_fields() {
    return std::tuple{json::field("path", &PathAndInstructions::path),
                      json::field("instructions", &PathAndInstructions::instructions)};
  }
};

using OneTextEdit = AppResult<std::int64_t> (*)(AppState&, const std::string&);
using TwoTextEdit = AppResult<std::int64_t> (*)(AppState&, const std::string&, const std::string&);

// The JSON key is a template argument and so part of the argument type, which lets one function
// serve commands whose single text has different names. The edit is a plain function pointer,
// copied into the handler because the handler outlives this call.
template <ArgKey Key>
CommandEntry one_text(std::string_view name, OneTextEdit edit) {
  return with_args<TextArg<Key>>(
      name, [edit](AppState& state, const TextArg<Key>& arg) { return reply(edit(state, arg.text)); });
}

CommandEntry path_and_instructions(std::string_view name, TwoTextEdit edit) {
  return with_args<PathAndInstructions>(name, [edit](AppState& state, const PathAndInstructions& args) {
    return reply(edit(state, args.path, args.instructions));
  });
}

}  // namespace

void add_structure_commands(CommandTable& table) {
  table.push_back({"get_project_structure",
                   [](const CommandCall& call) { return reply(get_project_structure(call.state())); }});
  // The key in angle brackets is the name under which the page must send the text. Changing it, or
  // the command name beside it, breaks the page's calls without a compile error.
  table.push_back(one_text<"instructions">("set_global_instructions", set_global_instructions));
  table.push_back(path_and_instructions("set_folder_instructions", set_folder_instructions));
  table.push_back(path_and_instructions("set_file_instructions", set_file_instructions));
  table.push_back(one_text<"path">("ignore_file", ignore_file));
  table.push_back(one_text<"path">("unignore_file", unignore_file));
  table.push_back(one_text<"pattern">("add_ignore_pattern", add_ignore_pattern));
  table.push_back(one_text<"pattern">("remove_ignore_pattern", remove_ignore_pattern));
}

}  // namespace tavio::app
