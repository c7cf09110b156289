#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "base/error.h"
#include "context/context_thread.h"
#include "core/app_state.h"
#include "core/auto_start_handles.h"
#include "core/dispatcher.h"
#include "core/worker_pool.h"
#include "shell/shell.h"
#include "updater/updater.h"

// Start-up and the lifetime of the process.
namespace tavio::app {

// The parts of the application that are plugged in by the program: the
// command table, the watch auto-start run as a task once the window and
// tray are up (none: nothing is started), the builder of the application
// context (none: this build's `build_app_context`) and the self-updater
// made from the context (none: the page's updater commands fail).
struct AppParts {
  CommandTable commands{};
  std::function<void(AutoStartHandles)> auto_start{};
  ContextBuilder build_context{};
  std::function<std::shared_ptr<Updater>(const AppContext&)> make_updater{};
};

// What the process ends with when the application context cannot be built.
inline constexpr int kContextFailedExit = 101;

// Installs logging, builds the state, configures the shell, builds the
// application context on its own thread while the shell prepares, and runs the shell's event loop
// until the exit request; answers the exit code. Tasks may still be running
// then: the caller ends the process at once (`end_process`).
int run_app(Shell& shell, WorkerPool& pool, AppParts parts);

// The setup hook: tray, the close handler of the window `main`, auto-start.
Result<> setup_app(Shell& shell, const std::shared_ptr<AppState>& state, WorkerPool& pool,
                   const std::function<void(AutoStartHandles)>& auto_start);

// A close request hides the window instead; the process lives on in the
// tray. With no tray icon shown, nothing could bring the window back: the
// close ends the program, as the tray's quit does.
void on_main_window_event(Shell& shell, Window& main, WindowEvent& event);

// Flushes the standard streams and ends the process without running any
// more of its code: running commands and watches simply stop.
[[noreturn]] void end_process(int code);

}  // namespace tavio::app
