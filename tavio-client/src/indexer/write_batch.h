#pragma once

#include <chrono>
#include <optional>

#include "base/error.h"
#include "db/sqlite.h"

namespace tavio {

// Groups the many small writes of a scan into short transactions, so that a
// scan costs a disk flush per few hundred rows instead of one per row, while
// other connections never wait behind it for more than a moment. Everything
// written before a failure is committed, as if each write had committed on
// its own.
class WriteBatch {
 public:
  explicit WriteBatch(db::Connection& conn) : conn_(conn) {}
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;
  ~WriteBatch() { (void)commit(); }

  // Call around each row written.
  Result<void> before_write();
  Result<void> after_write();

  // Commits what is pending: before slow work such as hashing a large file,
  // and at the end of the scan, failed or not.
  Result<void> commit();

 private:
  static constexpr int kMaxRows = 256;
  static constexpr std::chrono::milliseconds kMaxDuration{250};
  // Long enough for a waiting connection, which tries every millisecond.
  static constexpr std::chrono::milliseconds kTurn{5};

  db::Connection& conn_;
  std::optional<db::Transaction> open_;
  int rows_ = 0;
  std::chrono::steady_clock::time_point began_;
  std::chrono::steady_clock::time_point last_turn_ = std::chrono::steady_clock::now();
};

}  // namespace tavio
