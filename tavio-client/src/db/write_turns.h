#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/mutex.h"

// Locking: a WriteTurns' queue and holder are protected by its mutex_; the
// table of every file's turns by a mutex of its own (write_turns.cpp).
namespace tavio::db {

// The connections of this process to one database file write one at a
// time, in the order they asked, so none of them ever meets another's write
// lock and waits on SQLite's busy timeout; that timeout is left for locks
// held by other processes. The thread that holds the turn may take it again
// (through another connection too): that write then meets the lock in
// SQLite, which fails it after the busy timeout rather than hanging.
class WriteTurns {
 public:
  // The turns of the file with this full path, shared by every caller of
  // this process that names it.
  static std::shared_ptr<WriteTurns> of_file(const std::string& full_path);

  // Held from taking to destruction.
  class Turn {
   public:
    explicit Turn(std::shared_ptr<WriteTurns> turns) : turns_(std::move(turns)) { turns_->take(); }
    Turn(Turn&& other) noexcept = default;
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() {
      if (turns_) turns_->give_back();
    }

   private:
    std::shared_ptr<WriteTurns> turns_;
  };

 private:
  void take();
  void give_back();

  Mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t next_ticket_ GUARDED_BY(mutex_) = 0;
  std::uint64_t serving_ GUARDED_BY(mutex_) = 0;
  std::optional<std::thread::id> holder_ GUARDED_BY(mutex_);
  int depth_ GUARDED_BY(mutex_) = 0;
};

}  // namespace tavio::db
