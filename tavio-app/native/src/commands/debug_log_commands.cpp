/*
 * Reads and changes the debug-log switch, which lives in memory and in the settings file. Reading
 * touches memory alone; changing it sets memory first, then loads the file, replaces one field and
 * saves it, all under one lock.
 */
#include "commands/debug_log_commands.h"

#include "base/log.h"
#include "base/log_targets.h"
#include "base/mutex.h"
#include "config/config.h"
#include "core/app_state.h"
#include "core/command_args.h"
#include "core/success_reply.h"

namespace tavio::app {

bool get_show_debug_logs(AppState& state) { return state.show_debug_logs->get(); }

AppResult<void> set_show_debug_logs(AppState& state, bool show) {
  // Calls one after another, so the flag and the file end with the same value.
  static Mutex file_mutex;
  MutexLock serial(file_mutex);
  state.show_debug_logs->set(show);
  // Loaded afresh instead of saving the state's start-up copy, so the other settings now on disk
  // survive. If loading fails, the function returns before save() and the file stays as it was.
  Config config = TRY_MAP(Config::load(), AppError::as(AppError::Kind::Internal, "Failed to load config"));
  config.show_debug_logs = show;
  TRY_MAP(config.save(), AppError::as(AppError::Kind::Internal, "Failed to save config"));
  log::info(kCommandsLog, "Debug logs setting updated to: {}", show);
  return {};
}

namespace {

struct ShowArgs {
  bool show = false;

  static constexpr std::string_view json_name = "ShowArgs";
  static constexpr auto json_fields() { return std::tuple{json::field("show", &ShowArgs::show)}; }
};

}  // namespace

void add_debug_log_commands(CommandTable& table) {
  // Reads a flag in memory, which suits the quick lane; the setter works on a file and does not
  // ask for that lane.
  table.push_back({"get_show_debug_logs",
                   [](const CommandCall& call) { return resolve(get_show_debug_logs(call.state())); }, Lane::Quick});
  table.push_back(with_args<ShowArgs>("set_show_debug_logs", [](AppState& state, const ShowArgs& args) {
    return reply(set_show_debug_logs(state, args.show));
  }));
}

}  // namespace tavio::app
