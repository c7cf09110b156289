#pragma once

#include <optional>
#include <string>

#include "core/app_error.h"
#include "core/dispatcher.h"

// The bound folder: choosing it, showing it, revealing a folder on the
// desktop.
namespace tavio::app {

struct AppState;
class Shell;

// Binds an existing directory, stored as given, until the process ends.
AppResult<void> select_folder(AppState& state, const std::string& path);
// The bound folder as text, invalid bytes replaced; none when unbound.
std::optional<std::string> get_current_folder(AppState& state);
// Opens the folder in the desktop's file manager; a file opens the folder
// that holds it. Does not wait for the file manager.
AppResult<void> reveal_folder(Shell& shell, const std::string& path);

void add_folder_commands(CommandTable& table, Shell& shell);

}  // namespace tavio::app
