#pragma once

#include "lib/dispatcher.h"

namespace tavio::app {

// The commands the page may call, by name. A command joins the table when
// it is built; until then its name is answered "Command {} not found".
CommandTable command_table();

}  // namespace tavio::app
