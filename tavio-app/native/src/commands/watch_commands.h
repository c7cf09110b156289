#pragma once

#include "lib/dispatcher.h"

namespace tavio::app {

// start_watch, trigger_sync and sync_project_structure.
void add_watch_commands(CommandTable& table);

}  // namespace tavio::app
