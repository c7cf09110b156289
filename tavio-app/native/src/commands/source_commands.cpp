#include "commands/source_commands.h"

#include "base/log.h"
#include "base/log_targets.h"
#include "core/app_state.h"
#include "core/reply.h"

namespace tavio::app {
std::expected<void, AppError> write_source_file(AppState& state, const std::string& path, const std::string& content,
                                                std::optional<std::string> expected_hash) {
  const api::ApiClient& client = *state.api_client;
  if (!client.is_authenticated()) return std::unexpected(AppError::not_authenticated());
  log::info(kCommandsLog, "Writing source file: {}", path);
  TRY_MAP(client.write_source(path, content, std::move(expected_hash)), AppError::as(AppError::Kind::Server));
  log::info(kCommandsLog, "Wrote source file: {}", path);
  return {};
}

std::expected<api::ReverseMapResponse, AppError> reverse_map_html(AppState& state, const std::string& output_path,
                                                                  const std::string& html) {
  const api::ApiClient& client = *state.api_client;
  if (!client.is_authenticated()) return std::unexpected(AppError::not_authenticated());
  log::info(kCommandsLog, "Reverse mapping HTML: {}", output_path);
  auto mapped = TRY_MAP(client.reverse_map(output_path, html), AppError::as(AppError::Kind::Server));
  log::info(kCommandsLog, "Reverse mapped {} source updates", mapped.sourceUpdates.size());
  return mapped;
}

void add_source_commands(CommandTable& table) {
  table.push_back({"write_source_file", [](const CommandCall& call) {
                     auto path = call.args().string("path");
                     if (!path) return reject(path.error());
                     auto content = call.args().string("content");
                     if (!content) return reject(content.error());
                     auto expected_hash = call.args().optional_string("expectedHash");
                     if (!expected_hash) return reject(expected_hash.error());
                     return reply(write_source_file(call.state(), *path, *content, std::move(*expected_hash)));
                   }});
  table.push_back({"reverse_map_html", [](const CommandCall& call) {
                     auto output_path = call.args().string("outputPath");
                     if (!output_path) return reject(output_path.error());
                     auto html = call.args().string("html");
                     if (!html) return reject(html.error());
                     return reply(reverse_map_html(call.state(), *output_path, *html));
                   }});
}

}  // namespace tavio::app
