#pragma once

#include "core/app_error.h"
#include "core/dispatcher.h"

// The debug-log switch of the page: kept in memory and in config.json.
namespace tavio::app {

struct AppState;

bool get_show_debug_logs(AppState& state);
// The flag in memory changes even when config.json cannot be rewritten.
AppResult<void> set_show_debug_logs(AppState& state, bool show);

void add_debug_log_commands(CommandTable& table);

}  // namespace tavio::app
