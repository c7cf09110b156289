#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "wait_ceiling.h"

namespace tavio::testing {

// Polls `done` until it holds or `timeout` has passed.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = kWaitCeiling) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tavio::testing
