#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "base/mutex.h"

namespace tavio::app {

// Locking: each Locked and RwLocked value is protected by a mutex of its
// own, held by its guards and by get/set.

// A value behind a mutex of its own; reached only through a guard. (A guard
// is handed out by value, which the analysis cannot follow; the type keeps
// every reach of the value under the lock.)
template <class T>
class Locked {
 public:
  explicit Locked(T value = T()) : value_(std::move(value)) {}

  class Guard {
   public:
    explicit Guard(Locked& owner) : lock_(owner.mutex_), value_(owner.value_) {}
    T& operator*() const { return value_; }
    T* operator->() const { return &value_; }

   private:
    std::unique_lock<Mutex> lock_;
    T& value_;
  };

  Guard lock() { return Guard(*this); }

 private:
  Mutex mutex_;
  T value_ GUARDED_BY(mutex_);
};

// A value behind a read-write lock of its own. `get` and `set` hold the lock
// only for the copy; `read` keeps other writers out while its guard lives.
template <class T>
class RwLocked {
 public:
  explicit RwLocked(T value = T()) : value_(std::move(value)) {}

  T get() const {
    ReaderLock lock(mutex_);
    return value_;
  }
  void set(T value) {
    WriterLock lock(mutex_);
    value_ = std::move(value);
  }

  class ReadGuard {
   public:
    explicit ReadGuard(const RwLocked& owner) : lock_(owner.mutex_), value_(owner.value_) {}
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

   private:
    std::shared_lock<SharedMutex> lock_;
    const T& value_;
  };

  class WriteGuard {
   public:
    explicit WriteGuard(RwLocked& owner) : lock_(owner.mutex_), value_(owner.value_) {}
    T& operator*() const { return value_; }
    T* operator->() const { return &value_; }

   private:
    std::unique_lock<SharedMutex> lock_;
    T& value_;
  };

  ReadGuard read() const { return ReadGuard(*this); }
  WriteGuard write() { return WriteGuard(*this); }

 private:
  mutable SharedMutex mutex_;
  T value_ GUARDED_BY(mutex_);
};

}  // namespace tavio::app
