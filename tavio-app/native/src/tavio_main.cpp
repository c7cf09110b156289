#include <cstdio>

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
  desktop::DesktopShell shell(std::move(*folders));
  auto* pool = new WorkerPool;  // never destroyed: tasks may run until the process ends
  AppParts parts{.commands = command_table(shell),
                 .auto_start = [](AutoStartHandles handles) { auto_start_watch(handles); },
                 .make_updater = [](const AppContext& context) {
                   return make_feed_updater(updater_settings(context.config), running_program());
                 }};
  end_process(run_app(shell, *pool, std::move(parts)));
}
