#include "indexer/write_batch.h"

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
  if (rows_ >= kMaxRows || std::chrono::steady_clock::now() - began_ >= kMaxDuration) return commit();
  return {};
}

Result<void> WriteBatch::commit() {
  if (!open_) return {};
  auto committed = open_->commit();
  open_.reset();
  return committed;
}

}  // namespace tavio
