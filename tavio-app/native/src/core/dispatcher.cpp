#include "core/dispatcher.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "base/log.h"
#include "base/log_targets.h"
#include "core/app_error.h"
#include "core/reply.h"

namespace tavio::app {
namespace {

// A command that throws answers like any other failure; the process and
// the other calls carry on.
Reply run_guarded(CommandFn run, const CommandCall& call, const std::string& name) {
  try {
    return run(call);
  } catch (const std::exception& e) {  // std::bad_alloc among them: the call is still answered
    log::error(kCommandsLog, "Command {} threw: {}", name, e.what());
    return reject(AppError::internal(e.what()));
  } catch (...) {
    log::error(kCommandsLog, "Command {} threw an unknown exception", name);
    return reject(AppError::internal("unknown exception"));
  }
}

}  // namespace

bool Dispatcher::dispatch(Invocation& invocation) {
  auto entry = std::find_if(table_.begin(), table_.end(),
                            [&](const CommandEntry& e) { return e.name == invocation.command; });
  if (entry == table_.end()) return false;
  auto call = std::make_shared<Invocation>(std::move(invocation));
  pool_.spawn(
      [run = entry->run, state = state_, call] {
        Args args(call->command, call->args);
        call->respond(run_guarded(run, CommandCall(state.get(), args), call->command));
      },
      entry->lane);
  return true;
}

}  // namespace tavio::app
