/*
 * Assembles the complete command table: the command groups append their entries to one table in
 * turn, and the filled table is returned by value.
 */
#include "commands/command_table.h"

#include "commands/account_commands.h"
#include "commands/build_commands.h"
#include "commands/component_commands.h"
#include "commands/debug_log_commands.h"
#include "commands/domain_commands.h"
#include "commands/folder_commands.h"
#include "commands/local_source_commands.h"
#include "commands/page_commands.h"
#include "commands/source_commands.h"
#include "commands/status_commands.h"
#include "commands/service_commands.h"
#include "commands/structure_commands.h"
#include "commands/sync_commands.h"
#include "commands/watch_commands.h"

namespace tavio::app {

CommandTable command_table(Shell& shell) {
  CommandTable table;
  add_account_commands(table);
  // The folder group takes the shell as well. The others get the table alone; the component,
  // debug-log and domain entries, for example, reach their state through the call when it is made.
  add_folder_commands(table, shell);
  add_status_commands(table);
  add_debug_log_commands(table);
  add_structure_commands(table);
  add_sync_commands(table);
  add_watch_commands(table);
  add_domain_commands(table);
  add_build_commands(table);
  add_service_commands(table);
  add_page_commands(table);
  add_source_commands(table);
  add_component_commands(table);
  add_local_source_commands(table);
  return table;
}

}  // namespace tavio::app
