#include "commands/command_table.h"
#include "watch/watch_start.h"
#include "headless/exit_signals.h"
#include "core/app.h"
#include "shell/headless_shell.h"

// Until the desktop shell exists the program runs on the headless one.
int main() {
  using namespace tavio::app;
  HeadlessShell shell;
  exit_on_signals(shell);
  auto* pool = new WorkerPool;  // never destroyed: tasks may run until the process ends
  AppParts parts{.commands = command_table(shell),
                 .auto_start = [](AutoStartHandles handles) { auto_start_watch(handles); }};
  end_process(run_app(shell, *pool, std::move(parts)));
}
