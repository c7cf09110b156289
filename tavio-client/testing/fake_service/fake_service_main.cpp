// Runs the fake service so that the client can be tried against it by hand:
// prints its address, then serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>

#include "fake_service/fake_service.h"

int main() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the server's threads start, so they inherit the mask and
  // the signal reaches sigwait below.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  tavio::testing::FakeService service;
  std::printf("%s\n", service.url().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
