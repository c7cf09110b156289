#include <iostream>
#include <thread>

#include "commands/command_table.h"
#include "headless/answer_lines.h"
#include "headless/exit_signals.h"
#include "headless/headless_shell.h"
#include "headless/host.h"
#include "startup/app.h"
#include "watch/watch_start.h"

// tavio-headless: the application without a window, driven by JSON lines on
// standard input (see headless/host.h). Its answers go to standard output,
// its log to standard error.
int main() {
  using namespace tavio::app;
  auto write_line = answer_lines_on_stdout();
  HeadlessShell shell(write_line);
  exit_on_signals(shell);
  HeadlessHost host(shell, write_line);
  std::ios::sync_with_stdio(false);
  std::thread([&host] { host.read_input(std::cin); }).detach();

  auto* pool = new WorkerPool;  // never destroyed: tasks may run until the process ends
  AppParts parts{.commands = command_table(shell),
                 .auto_start = [](AutoStartHandles handles) { auto_start_watch(handles); }};
  end_process(run_app(shell, *pool, std::move(parts)));
}
