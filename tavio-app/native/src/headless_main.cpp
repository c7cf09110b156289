#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "commands/command_table.h"
#include "core/app.h"
#include "headless/exit_signals.h"
#include "headless/host.h"
#include "shell/headless_shell.h"
#include "watch/watch_start.h"

// tavio-headless: the application without a window, driven by JSON lines on
// standard input (see headless/host.h). Its answers go to standard output;
// the log, which the application writes to standard output, is moved to
// standard error so that it cannot break up the answer lines.
int main() {
  using namespace tavio::app;
  FILE* answers = fdopen(dup(STDOUT_FILENO), "w");
  dup2(STDERR_FILENO, STDOUT_FILENO);
  std::mutex answers_mutex;
  auto write_line = [&](const std::string& line) {
    std::lock_guard lock(answers_mutex);
    std::fwrite(line.data(), 1, line.size(), answers);
    std::fputc('\n', answers);
    std::fflush(answers);
  };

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
