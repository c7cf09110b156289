/*
 * Registers `get_api_base_url` in the quick lane; the command replies with the base URL of the
 * state's API client.
 */
#include "commands/service_commands.h"

#include "core/app_state.h"
#include "core/success_reply.h"

namespace tavio::app {

std::string get_api_base_url(AppState& state) { return state.api_client->base_url(); }

void add_service_commands(CommandTable& table) {
  table.push_back(
      {"get_api_base_url", [](const CommandCall& call) { return resolve(get_api_base_url(call.state())); }, Lane::Quick});
}

}  // namespace tavio::app
