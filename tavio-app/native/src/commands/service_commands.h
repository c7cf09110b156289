#pragma once

#include <string>

#include "core/dispatcher.h"

// What the page needs to know of the service it talks to itself.
namespace tavio::app {

struct AppState;

// The address of the service as config.json names it, without trailing
// slashes: the page sends the bearer token to this host and no other.
std::string get_api_base_url(AppState& state);

void add_service_commands(CommandTable& table);

}  // namespace tavio::app
