/*
 * Blocks two signals and has a detached thread wait for the first of them; the thread holds shell
 * by reference, so shell must outlive that wait.
 */
#include "headless/exit_signals.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace tavio::app {

void exit_on_signals(Shell& shell) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([&shell, signals] {
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
    shell.exit(0);
  }).detach();
}

}  // namespace tavio::app
