#pragma once

#include "core/dispatcher.h"

namespace tavio::app {

class Shell;

// The commands the page may call, by name. A command joins the table when
// it is built; until then its name is answered "Command {} not found".
// `shell` opens folders for `reveal_folder` and outlives the table.
CommandTable command_table(Shell& shell);

}  // namespace tavio::app
