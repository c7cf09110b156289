/*
 * Registers the start and stop commands in the dispatcher's table, where small lambdas hand the
 * call's shared application state to the watch code. Stopping goes through send_watch_shutdown and
 * answers null whether or not a watch was running.
 */
#include "commands/watch_commands.h"

#include "base/log.h"
#include "base/log_targets.h"
#include "core/reply.h"
#include "core/reply_types.h"
#include "core/success_reply.h"
#include "watch/watch_shutdown.h"
#include "watch/watch_start.h"

namespace tavio::app {
void stop_watch(AppState& state) {
  log::info(kCommandsLog, "Stopping watcher");
  send_watch_shutdown(state);
  log::info(kCommandsLog, "Watcher stopped");
}

void add_watch_commands(CommandTable& table) {
  table.push_back({"start_watch", [](const CommandCall& call) { return reply(start_watch(call.state())); }});
  table.push_back({"stop_watch", [](const CommandCall& call) {
                     stop_watch(call.state());
                     return resolve_null();
                   }});
}

}  // namespace tavio::app
