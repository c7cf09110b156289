#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/app_error.h"
#include "core/dispatcher.h"
#include "schema/project_structure.h"

// The local project-structure document: reading it, and the edits of its
// instructions and ignore rules. Edits only mark it unsynced; the structure
// sync carries them to the service.
namespace tavio::app {

struct AppState;

// The stored document; when none is stored, a default with the three
// built-in ignore patterns, which is stored too.
AppResult<ProjectStructure> get_project_structure(AppState& state);

// Applies `change` to the stored document (a pattern-less default when none
// is stored), saves it unsynced and answers the row's new version counter.
// Runs under the state's structure lock, so edits and structure syncs never
// overwrite each other.
AppResult<std::int64_t> edit_project_structure(AppState& state, const std::function<void(ProjectStructure&)>& change);

AppResult<std::int64_t> set_global_instructions(AppState& state, const std::string& instructions);
AppResult<std::int64_t> set_folder_instructions(AppState& state, const std::string& path,
                                                const std::string& instructions);
AppResult<std::int64_t> set_file_instructions(AppState& state, const std::string& path,
                                              const std::string& instructions);
AppResult<std::int64_t> ignore_file(AppState& state, const std::string& path);
AppResult<std::int64_t> unignore_file(AppState& state, const std::string& path);
AppResult<std::int64_t> add_ignore_pattern(AppState& state, const std::string& pattern);
AppResult<std::int64_t> remove_ignore_pattern(AppState& state, const std::string& pattern);

void add_structure_commands(CommandTable& table);

}  // namespace tavio::app
