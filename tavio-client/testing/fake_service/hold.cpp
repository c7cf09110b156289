#include "fake_service/fake_service.h"

namespace tavio::testing {

void Hold::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

bool Hold::released() const {
  std::lock_guard lock(mutex_);
  return released_;
}

int Hold::reached() const {
  std::lock_guard lock(mutex_);
  return reached_;
}

bool Hold::wait_reached(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return reached_ >= count; });
}

void Hold::pass() {
  std::unique_lock lock(mutex_);
  ++reached_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return released_; });
}

}  // namespace tavio::testing
