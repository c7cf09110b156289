#pragma once

#include <optional>
#include <string>

#include "base/mutex.h"

namespace tavio {

// Locking: the reason is protected by mutex_.
//
// Why the last check of a sync engine held its remote deletions back, if it
// did, for the sync status to show.
class DeletionHold {
 public:
  void hold(std::string reason) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    reason_ = std::move(reason);
  }
  void release() EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    reason_.reset();
  }
  std::optional<std::string> reason() const EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    return reason_;
  }

 private:
  mutable Mutex mutex_;
  std::optional<std::string> reason_ GUARDED_BY(mutex_);
};

}  // namespace tavio
