/*
 * Starts the desktop program, or hands over to the copy that already runs. The user's folders come
 * first because the single-instance claim is made in them; only the holder of the claim builds a
 * shell and enters run_app, whose result ends the process.
 */
#include <cstdio>
#include <cstdlib>

#include "commands/command_table.h"
#include "desktop/desktop_shell.h"
#include "startup/app.h"
#include "updater/feed_updater.h"
#include "watch/watch_start.h"

int main() {
  using namespace tavio::app;
  auto folders = desktop::user_desktop_folders();
  if (!folders) {
    std::fprintf(stderr, "Failed to initialize app state: %s\n", folders.error().chain().c_str());
    return 1;
  }
  auto instance = desktop::SingleInstance::claim(folders->data, folders->runtime);
  if (!instance) {
    std::fprintf(stderr, "Cannot start: %s\n", instance.error().chain().c_str());
    return 1;
  }
  // The claim itself worked but came back empty: another process holds it, so that one's window is
  // shown and this one ends with 0.
  if (!*instance) {
    auto shown = desktop::show_running_instance(folders->data, folders->runtime);
    if (!shown) {
      std::fprintf(stderr, "Tavio is already running: %s\n", shown.error().chain().c_str());
      return 1;
    }
    std::printf("Tavio is already running: its window is shown\n");
    return 0;
  }
  desktop::DesktopShell shell(std::move(*folders), std::move(*instance));
  auto* pool = new WorkerPool;  // never destroyed: tasks may run until the process ends
  AppParts parts{.commands = command_table(shell),
                 .auto_start = [](AutoStartHandles handles) { auto_start_watch(handles); },
                 .make_updater = [](const AppContext& context) {
                   return make_feed_updater(updater_settings(context.config), running_program());
                 }};
  // Another feed than the build's (the local service's, under make run).
  if (const char* feed = std::getenv("TAVIO_UPDATE_FEED"); feed != nullptr && *feed != '\0') {
    // Copied into a string because the pointer from getenv may not survive later changes to the
    // environment.
    parts.build_context = [feed = std::string(feed)] {
      return build_app_context(with_update_feed(application_config(), feed), embedded_asset_table());
    };
  }
  end_process(run_app(shell, *pool, std::move(parts)));
}
