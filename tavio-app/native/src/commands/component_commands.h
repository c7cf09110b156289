#pragma once

#include <expected>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/dispatcher.h"
#include "core/reply_types.h"

// The service's components and craft configuration, passed through as the
// service answers them; nothing is cached.
namespace tavio::app {

struct AppState;

std::expected<std::vector<RemoteFileInfo>, AppError> get_components(AppState& state);
std::expected<std::string, AppError> get_component(AppState& state, const std::string& path);
std::expected<std::string, AppError> get_craft_config(AppState& state);

void add_component_commands(CommandTable& table);

}  // namespace tavio::app
