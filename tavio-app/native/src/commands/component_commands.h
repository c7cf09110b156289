#pragma once

#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/dispatcher.h"
#include "core/reply_types.h"

// The service's components and craft configuration, passed through as the
// service answers them; nothing is cached.
namespace tavio::app {

struct AppState;

AppResult<std::vector<RemoteFileInfo>> get_components(AppState& state);
AppResult<std::string> get_component(AppState& state, const std::string& path);
AppResult<std::string> get_craft_config(AppState& state);

void add_component_commands(CommandTable& table);

}  // namespace tavio::app
