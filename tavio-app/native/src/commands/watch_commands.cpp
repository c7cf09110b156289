#include "commands/watch_commands.h"

#include "commands/sync_commands.h"
#include "commands/watch_start.h"
#include "lib/reply.h"
#include "lib/reply_types.h"

namespace tavio::app {

void add_watch_commands(CommandTable& table) {
  table.push_back({"start_watch", [](const CommandCall& call) { return reply(start_watch(call.state())); }});
  table.push_back({"trigger_sync", [](const CommandCall& call) { return reply(trigger_sync(call.state())); }});
  table.push_back({"sync_project_structure",
                   [](const CommandCall& call) { return reply(sync_project_structure(call.state())); }});
}

}  // namespace tavio::app
