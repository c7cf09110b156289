#include "indexer/write_batch.h"

#include <thread>

namespace tavio {

Result<void> WriteBatch::before_write() {
  if (open_) return {};
  auto tx = TRY(db::Transaction::begin(conn_));
  open_.emplace(std::move(tx));
  rows_ = 0;
  began_ = std::chrono::steady_clock::now();
  return {};
}

Result<void> WriteBatch::after_write() {
  ++rows_;
  const auto now = std::chrono::steady_clock::now();
  if (rows_ < kMaxRows && now - began_ < kMaxDuration) return {};
  TRY(commit());
  // Another connection waiting for the lock would hardly ever try in the
  // instant between two batches: once in a while, leave it time to.
  if (now - last_turn_ >= kMaxDuration) {
    std::this_thread::sleep_for(kTurn);
    last_turn_ = std::chrono::steady_clock::now();
  }
  return {};
}

Result<void> WriteBatch::commit() {
  if (!open_) return {};
  auto committed = open_->commit();
  open_.reset();
  return committed;
}

}  // namespace tavio
