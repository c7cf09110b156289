/*
 * Answers three read-only queries about the service's components. Each one checks the sign-in,
 * logs, asks the API client, turns a client failure into a Server error and logs the size of what
 * came back. The registration at the end wraps these results as replies.
 */
#include "commands/component_commands.h"

#include "base/log.h"
#include "base/log_targets.h"
#include "core/app_state.h"
#include "core/command_args.h"
#include "core/preconditions.h"
#include "core/text_arg.h"
#include "core/reply.h"

namespace tavio::app {
AppResult<std::vector<RemoteFileInfo>> get_components(AppState& state) {
  // Returns before the first log line and before the client is used, so a signed-out call leaves
  // no log entry and sends no request.
  TRY(require_signed_in(state));
  const api::ApiClient& client = *state.api_client;
  log::info(kCommandsLog, "Fetching components list");
  auto listed = TRY_MAP(client.list_components(), AppError::as(AppError::Kind::Server));
  std::vector<RemoteFileInfo> components;
  components.reserve(listed.size());
  for (api::ComponentEntry& entry : listed) {
    // Keeps the service's order. The path is moved out, so `listed` must not be read after this
    // loop.
    components.push_back(RemoteFileInfo{std::move(entry.path), entry.size, entry.modifiedAt});
  }
  log::info(kCommandsLog, "Fetched {} components", components.size());
  return components;
}

AppResult<std::string> get_component(AppState& state, const std::string& path) {
  TRY(require_signed_in(state));
  const api::ApiClient& client = *state.api_client;
  log::info(kCommandsLog, "Fetching component: {}", path);
  auto content = TRY_MAP(client.get_component(path), AppError::as(AppError::Kind::Server));
  // size() counts bytes, not characters: "aéb" is logged as 4 bytes.
  log::info(kCommandsLog, "Fetched component: {} ({} bytes)", path, content.size());
  return content;
}

AppResult<std::string> get_craft_config(AppState& state) {
  TRY(require_signed_in(state));
  const api::ApiClient& client = *state.api_client;
  log::info(kCommandsLog, "Fetching component index");
  auto content = TRY_MAP(client.get_craft_config(), AppError::as(AppError::Kind::Server));
  log::info(kCommandsLog, "Fetched component index ({} bytes)", content.size());
  return content;
}

void add_component_commands(CommandTable& table) {
  table.push_back({"get_components", [](const CommandCall& call) { return reply(get_components(call.state())); }});
  // The path is parsed before the lambda runs, so a missing path is reported even when nobody is
  // signed in.
  table.push_back(with_args<TextArg<"path">>("get_component", [](AppState& state, const TextArg<"path">& path) {
    return reply(get_component(state, path.text));
  }));
  table.push_back({"get_craft_config", [](const CommandCall& call) { return reply(get_craft_config(call.state())); }});
}

}  // namespace tavio::app
