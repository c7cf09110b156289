#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/args.h"
#include "core/worker_pool.h"
#include "shell/invocation.h"

namespace tavio::app {

struct AppState;

// What a command's body is handed: the managed state and its arguments.
class CommandCall {
 public:
  CommandCall(AppState* state, const Args& args) : state_(state), args_(args) {}
  AppState& state() const { return *state_; }
  const Args& args() const { return args_; }

 private:
  AppState* state_;
  const Args& args_;
};

using CommandFn = std::function<Reply(const CommandCall& call)>;

struct CommandEntry {
  std::string_view name;
  CommandFn run;
  // Quick: a cheap read the window waits on, never held up by long calls.
  Lane lane = Lane::Shared;
};

using CommandTable = std::vector<CommandEntry>;

// Matches the page's command names (exactly: case, blanks and all) against
// its table and runs each recognised call as a task of its own on the
// worker pool, in its command's lane; nothing is serialised, so calls
// overlap freely, as many at once as the lane has workers, the others
// queued in order of arrival.
class Dispatcher {
 public:
  // Each task keeps the state alive until it has answered.
  Dispatcher(CommandTable table, std::shared_ptr<AppState> state, WorkerPool& pool)
      : table_(std::move(table)), state_(std::move(state)), pool_(pool) {}

  // Takes a recognised invocation over and answers it later; leaves an
  // unknown one untouched and answers false. Returns without waiting.
  bool dispatch(Invocation& invocation);

 private:
  CommandTable table_;
  std::shared_ptr<AppState> state_;
  WorkerPool& pool_;
};

}  // namespace tavio::app
