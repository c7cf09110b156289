/*
 * Parks each thread that calls pass() until release(), while wait_reached() blocks another thread
 * until enough have arrived.
 */
#include "fake_service/fake_service.h"

namespace tavio::testing {

void Hold::release() {
  {
    MutexLock lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

bool Hold::released() const {
  MutexLock lock(mutex_);
  return released_;
}

int Hold::reached() const {
  MutexLock lock(mutex_);
  return reached_;
}

bool Hold::wait_reached(int count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  while (reached_ < count && std::chrono::steady_clock::now() < deadline) lock.wait_until(changed_, deadline);
  return reached_ >= count;
}

void Hold::pass() {
  MutexLock lock(mutex_);
  ++reached_;
  // Wakes wait_reached(); parked callers share this condition variable, so they wake too and check
  // released_ again.
  changed_.notify_all();
  while (!released_) lock.wait(changed_);
}

}  // namespace tavio::testing
