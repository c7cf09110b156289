#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "context/app_context.h"
#include "headless/headless_shell.h"
#include "wait_ceiling.h"

namespace tavio::testing {

// Waits until every input fed to a running shell before has been handled;
// false when its loop does not get there within the deadline (it ended, or
// it hangs).
inline bool settle(app::HeadlessShell& shell) {
  auto done = std::make_shared<std::promise<void>>();
  auto handled = done->get_future();
  shell.post([done] { done->set_value(); });
  return handled.wait_for(kWaitCeiling) == std::future_status::ready;
}

// Runs a headless shell's event loop on a thread of its own, as the main
// thread of the program would, with this build's context and `bridge`
// (none: every call is "not found").
class ShellThread {
 public:
  explicit ShellThread(app::HeadlessShell& shell, std::shared_ptr<app::BridgeCore> bridge = nullptr)
      : shell_(shell), run_(std::async(std::launch::async, [&shell, bridge = std::move(bridge)] {
          return shell.run(std::move(app::build_app_context().value()), bridge);
        })) {}

  ~ShellThread() {
    if (run_.valid()) {
      shell_.exit(0);
      run_.wait();
    }
  }

  bool settle() { return testing::settle(shell_); }

  // What `run` answered, once it has ended within the deadline.
  std::optional<Result<int>> finish() {
    if (run_.wait_for(kWaitCeiling) != std::future_status::ready) return std::nullopt;
    return run_.get();
  }

 private:
  app::HeadlessShell& shell_;
  std::future<Result<int>> run_;
};

}  // namespace tavio::testing
