#pragma once

#include "core/dispatcher.h"

namespace tavio::app {

struct AppState;

void stop_watch(AppState& state);

// start_watch and stop_watch.
void add_watch_commands(CommandTable& table);

}  // namespace tavio::app
