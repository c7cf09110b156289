#include "commands/local_source_commands.h"

#include "base/log.h"
#include "base/log_targets.h"
#include "commands/bound_folder.h"
#include "core/app_state.h"
#include "core/reply.h"

namespace tavio::app {
namespace {

AppError internal(const LocalFileError& error) { return AppError::internal(error.text()); }

}  // namespace

std::expected<std::string, AppError> read_local_source_file(AppState& state, const std::string& path) {
  auto folder = state.current_folder->read();
  if (!*folder) return std::unexpected(AppError::no_folder_selected());
  const BoundFolder bound = TRY_MAP(BoundFolder::open(**folder), internal);
  const ConfinedFile file = TRY_MAP(bound.resolve(path), internal);
  log::info(kCommandsLog, "Reading local source file: {}", path);
  return TRY_MAP(bound.read(file), internal);
}

std::expected<void, AppError> write_local_source_file(AppState& state, const std::string& path,
                                                      const std::string& content) {
  auto folder = state.current_folder->read();
  if (!*folder) return std::unexpected(AppError::no_folder_selected());
  const BoundFolder bound = TRY_MAP(BoundFolder::open(**folder), internal);
  const WriteTarget target = TRY_MAP(bound.prepare_write(path), internal);
  log::info(kCommandsLog, "Writing local source file: {} ({} bytes)", path, content.size());
  TRY_MAP(BoundFolder::replace(target, content), internal);
  return {};
}

void add_local_source_commands(CommandTable& table) {
  table.push_back({"read_local_source_file", [](const CommandCall& call) {
                     auto path = call.args().string("path");
                     if (!path) return reject(path.error());
                     return reply(read_local_source_file(call.state(), *path));
                   }});
  table.push_back({"write_local_source_file", [](const CommandCall& call) {
                     auto path = call.args().string("path");
                     if (!path) return reject(path.error());
                     auto content = call.args().string("content");
                     if (!content) return reject(content.error());
                     return reply(write_local_source_file(call.state(), *path, *content));
                   }});
  table.push_back({"apply_local_reverse_map", [](const CommandCall& call) {
                     auto value = call.args().required("updates");
                     if (!value) return reject(value.error());
                     auto updates = api::decode_local_source_updates(**value);
                     if (!updates) return reject(call.args().error("updates", updates.error().message()));
                     return reply(apply_local_reverse_map(call.state(), *updates));
                   }});
}

}  // namespace tavio::app
