/*
 * Reads and writes source files of the bound folder and registers the commands that do so, along
 * with `apply_local_reverse_map`. Both file functions take the same path: get the folder, open it
 * as a `BoundFolder`, turn the caller's path into a confined handle, log, then do the I/O on the
 * handle and not on the path. The argument types below decode the JSON before a handler runs, so
 * malformed arguments never reach these functions.
 */
#include "commands/local_source_commands.h"

#include "base/log.h"
#include "base/log_targets.h"
#include "commands/bound_folder.h"
#include "core/app_state.h"
#include "core/command_args.h"
#include "core/preconditions.h"
#include "core/text_arg.h"
#include "core/reply.h"

namespace tavio::app {
namespace {

// Used for errors from `BoundFolder`, which then answer with the prefix "Internal error: ". Errors
// of `require_folder` are passed on as they are, such as "No folder selected".
auto internal() { return AppError::as(AppError::Kind::Internal); }

}  // namespace

AppResult<std::string> read_local_source_file(AppState& state, const std::string& path) {
  // Keep this local until the function returns: it holds the lock on the bound folder, so
  // narrowing its scope would let the folder change during the read.
  auto folder = TRY(require_folder(state));
  const BoundFolder bound = TRY_MAP(BoundFolder::open(*folder), internal());
  // Resolving comes before the log line, so a refused path is not logged as being read.
  const ConfinedFile file = TRY_MAP(bound.resolve(path), internal());
  log::info(kCommandsLog, "Reading local source file: {}", path);
  return TRY_MAP(bound.read(file), internal());
}

AppResult<void> write_local_source_file(AppState& state, const std::string& path, const std::string& content) {
  auto folder = TRY(require_folder(state));
  const BoundFolder bound = TRY_MAP(BoundFolder::open(*folder), internal());
  // From here on the write goes through `target`. Using `path` again would look the name up a
  // second time, and a folder swapped in between could lead elsewhere.
  const WriteTarget target = TRY_MAP(bound.prepare_write(path), internal());
  log::info(kCommandsLog, "Writing local source file: {} ({} bytes)", path, content.size());
  TRY_MAP(BoundFolder::replace(target, content), internal());
  return {};
}

// The updates as the service's reverse map writes them.
template <>
struct ArgValue<std::vector<api::LocalSourceUpdate>> {
  // A missing key fails in `required`, while a JSON null gets through it and is refused by the
  // decoder. The decoder's message is wrapped so that it names the command and the key. This
  // specialization has to stand outside the unnamed namespace and before `with_args<UpdatesArgs>`
  // first uses it.
  static Result<std::vector<api::LocalSourceUpdate>> read(const Args& args, std::string_view key) {
    const json::Value* value = TRY(args.required(key));
    return TRY_MAP(api::decode_local_source_updates(*value),
                   [&](const Error& error) { return args.error(key, error.message()); });
  }
};

namespace {

struct WriteLocalSourceArgs {
  std::string path;
  std::string content;

  static constexpr std::string_view json_name = "WriteLocalSourceArgs";
  static constexpr auto json_fields() {
    return std::tuple{json::field("path", &WriteLocalSourceArgs::path),
                      json::field("content", &WriteLocalSourceArgs::content)};
  }
};

struct UpdatesArgs {
  std::vector<api::LocalSourceUpdate> updates;

  static constexpr std::string_view json_name = "UpdatesArgs";
  static constexpr auto json_fields() { return std::tuple{json::field("updates", &UpdatesArgs::updates)}; }
};

}  // namespace

void add_local_source_commands(CommandTable& table) {
  table.push_back(
      with_args<TextArg<"path">>("read_local_source_file", [](AppState& state, const TextArg<"path">& path) {
        return reply(read_local_source_file(state, path.text));
      }));
  table.push_back(
      with_args<WriteLocalSourceArgs>("write_local_source_file", [](AppState& state, const WriteLocalSourceArgs& args) {
        return reply(write_local_source_file(state, args.path, args.content));
      }));
  table.push_back(with_args<UpdatesArgs>("apply_local_reverse_map", [](AppState& state, const UpdatesArgs& args) {
    return reply(apply_local_reverse_map(state, args.updates));
  }));
}

}  // namespace tavio::app
