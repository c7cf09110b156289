/*
 * Takes the process from start-up to its exit code. run_app creates the state, shares it with the
 * dispatcher and the setup hook, builds the context, wires the bridge and then blocks in
 * shell.run, which calls back into setup_app before the event loop starts. From then on, close
 * requests of the main window reach on_main_window_event. The hook must be set before run.
 */
#include "startup/app.h"

#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "base/log_targets.h"
#include "bridge/bridge_core.h"
#include "tray/tray.h"

namespace tavio::app {

int run_app(Shell& shell, WorkerPool& pool, AppParts parts) {
  log::install_from_environment();

  auto created = AppState::create();
  if (!created) {
    std::fprintf(stderr, "Failed to initialize app state: %s\n", created.error().chain().c_str());
    return 1;
  }
  // Shared with every command task, which may outlive this function.
  auto state = std::make_shared<AppState>(std::move(*created));

  auto dispatcher = std::make_shared<Dispatcher>(std::move(parts.commands), state, pool);
  shell.set_setup_hook([state, &pool, auto_start = std::move(parts.auto_start)](Shell& s) {
    return setup_app(s, state, pool, auto_start);
  });

  auto context = build_on_context_thread(
      parts.build_context ? parts.build_context : ContextBuilder([] { return build_app_context(); }),
      [&shell] { shell.prepare(); });
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().chain().c_str());
    return kContextFailedExit;
  }
  // The access rules, the updater and the version are taken from the context here, before it is
  // moved into run below.
  auto bridge = std::make_shared<BridgeCore>(BridgeParts{
      .access = context->access,
      .app_commands = [dispatcher](Invocation& invocation) { return dispatcher->dispatch(invocation); },
      .shell = &shell,
      .pool = &pool,
      .updater = parts.make_updater ? parts.make_updater(*context) : nullptr,
      .app_version = context->config.version,
  });

  auto code = shell.run(std::move(*context), std::move(bridge));
  if (!code) {
    std::fprintf(stderr, "Error while running the application: %s\n", code.error().chain().c_str());
    return 1;
  }
  return *code;
}

Result<> setup_app(Shell& shell, const std::shared_ptr<AppState>& state, WorkerPool& pool,
                   const std::function<void(AutoStartHandles)>& auto_start) {
  TRY(create_tray(shell));
  Window* main = shell.window("main");
  if (main == nullptr) return fail("The window main does not exist");
  main->on_event([&shell, main](WindowEvent& event) { on_main_window_event(shell, *main, event); });
  // The handles are made here, on the calling thread, and the task owns its copies.
  if (auto_start) pool.spawn([auto_start, handles = auto_start_handles(*state)] { auto_start(handles); });
  return {};
}

void on_main_window_event(Shell& shell, Window& main, WindowEvent& event) {
  if (event.kind != WindowEvent::Kind::CloseRequested) return;
  // Set before the tray check, so the window's own close is refused on both paths; without a tray
  // icon, exit ends the program instead.
  event.close_prevented = true;
  if (!shell.tray_icon_shown()) {
    log::info(kAppLog, "No tray icon is shown: closing the window quits");
    shell.exit(0);
    return;
  }
  (void)main.hide();
  log::info(kAppLog, "Window hidden to tray");
}

void end_process(int code) {
  // Not fflush(nullptr): that would wait for the lock of a stdin being read.
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit skips destructors and exit handlers and need not flush streams, hence the flushes above.
  std::_Exit(code);
}

}  // namespace tavio::app
