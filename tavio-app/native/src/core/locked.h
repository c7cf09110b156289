#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace tavio::app {

// A value behind a mutex of its own; reached only through a guard.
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
    std::unique_lock<std::mutex> lock_;
    T& value_;
  };

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  T value_;
};

// A value behind a read-write lock of its own. `get` and `set` hold the lock
// only for the copy; `read` keeps other writers out while its guard lives.
template <class T>
class RwLocked {
 public:
  explicit RwLocked(T value = T()) : value_(std::move(value)) {}

  T get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }

  class ReadGuard {
   public:
    explicit ReadGuard(const RwLocked& owner) : lock_(owner.mutex_), value_(owner.value_) {}
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

   private:
    std::shared_lock<std::shared_mutex> lock_;
    const T& value_;
  };

  class WriteGuard {
   public:
    explicit WriteGuard(RwLocked& owner) : lock_(owner.mutex_), value_(owner.value_) {}
    T& operator*() const { return value_; }
    T* operator->() const { return &value_; }

   private:
    std::unique_lock<std::shared_mutex> lock_;
    T& value_;
  };

  ReadGuard read() const { return ReadGuard(*this); }
  WriteGuard write() { return WriteGuard(*this); }

 private:
  mutable std::shared_mutex mutex_;
  T value_;
};

}  // namespace tavio::app
