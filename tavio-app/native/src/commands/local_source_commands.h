#pragma once

#include <string>
#include <vector>

#include "api/local_source_update.h"
#include "core/app_error.h"
#include "core/dispatcher.h"
#include "core/reply_types.h"

// Source files of the bound folder, read and written without the service,
// every path confined to the folder. Each command holds the read lock of
// the bound folder until it answers, so the folder cannot change under it.
namespace tavio::app {

struct AppState;

AppResult<std::string> read_local_source_file(AppState& state, const std::string& path);
// Replaces the whole file, creating its missing folders.
AppResult<void> write_local_source_file(AppState& state, const std::string& path, const std::string& content);
// Carries page edits into their source files: spliced at the range the
// chunk manifest records, else where the old text occurs exactly once.
AppResult<ReverseMapApplyResult> apply_local_reverse_map(
    AppState& state, const std::vector<api::LocalSourceUpdate>& updates);

void add_local_source_commands(CommandTable& table);

}  // namespace tavio::app
