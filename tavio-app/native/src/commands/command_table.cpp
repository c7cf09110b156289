#include "commands/command_table.h"

namespace tavio::app {

CommandTable command_table() { return {}; }

}  // namespace tavio::app
