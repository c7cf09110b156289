/*
 * Forwards two kinds of source edit from the page to the service through the API client held in
 * the app state. Arguments are decoded from JSON into a struct, then the function checks the
 * sign-in, logs, makes the request and turns a failure into a Server error. The sign-in check has
 * to stay first, because the client is dereferenced right after it.
 */
#include "commands/source_commands.h"

#include "base/log.h"
#include "base/log_targets.h"
#include "core/app_state.h"
#include "core/command_args.h"
#include "core/preconditions.h"
#include "core/reply.h"

namespace tavio::app {
AppResult<void> write_source_file(AppState& state, const std::string& path, const std::string& content,
                                  std::optional<std::string> expected_hash) {
  TRY(require_signed_in(state));
  const api::ApiClient& client = *state.api_client;
  log::info(kCommandsLog, "Writing source file: {}", path);
  // A failed request returns from here, so the second log line stands for a request that
  // succeeded. The service's answer is dropped: even one with "written" false gives the page null.
  TRY_MAP(client.write_source(path, content, std::move(expected_hash)), AppError::as(AppError::Kind::Server));
  log::info(kCommandsLog, "Wrote source file: {}", path);
  return {};
}

AppResult<api::ReverseMapResponse> reverse_map_html(AppState& state, const std::string& output_path,
                                                    const std::string& html) {
  TRY(require_signed_in(state));
  const api::ApiClient& client = *state.api_client;
  log::info(kCommandsLog, "Reverse mapping HTML: {}", output_path);
  auto mapped = TRY_MAP(client.reverse_map(output_path, html), AppError::as(AppError::Kind::Server));
  log::info(kCommandsLog, "Reverse mapped {} source updates", mapped.sourceUpdates.size());
  return mapped;
}

namespace {

struct WriteSourceArgs {
  std::string path;
  std::string content;
  // Absent and null both leave this unset; an empty string counts as a given hash and is sent.
  std::optional<std::string> expected_hash;

  static constexpr std::string_view json_name = "WriteSourceArgs";
  static constexpr auto json_fields() {
    // Fields are decoded in this order, so when several arguments are bad the error names the
    // first one listed.
    return std::tuple{json::field("path", &WriteSourceArgs::path), json::field("content", &WriteSourceArgs::content),
                      json::field("expectedHash", &WriteSourceArgs::expected_hash)};
  }
};

struct ReverseMapArgs {
  std::string output_path;
  std::string html;

  static constexpr std::string_view json_name = "ReverseMapArgs";
  static constexpr auto json_fields() {
    return std::tuple{json::field("outputPath", &ReverseMapArgs::output_path),
                      json::field("html", &ReverseMapArgs::html)};
  }
};

}  // namespace

void add_source_commands(CommandTable& table) {
  table.push_back(with_args<WriteSourceArgs>("write_source_file", [](AppState& state, const WriteSourceArgs& args) {
    return reply(write_source_file(state, args.path, args.content, args.expected_hash));
  }));
  table.push_back(with_args<ReverseMapArgs>("reverse_map_html", [](AppState& state, const ReverseMapArgs& args) {
    return reply(reverse_map_html(state, args.output_path, args.html));
  }));
}

}  // namespace tavio::app
