/*
 * Lists, adds and drops held deletions, one row for each key. Both writers commit once after their
 * loop and return at the first error, and an empty list of keys does nothing.
 */
#include "db/sqlite.h"
#include "indexer/clock.h"
#include "indexer/indexer.h"

namespace tavio {

Result<std::vector<HeldDeletion>> Indexer::held_deletions() {
  // Keys held in one call share a `held_at`, so `rowid` settles their order.
  return conn_.query_all("SELECT relative_path, reason, held_at FROM held_deletions ORDER BY held_at, rowid",
                         [](const db::Statement& row) -> Result<HeldDeletion> {
                           auto [key, reason, held_at] = TRY(row.columns<std::string, std::string, int64_t>());
                           return HeldDeletion{std::move(key), std::move(reason), held_at};
                         });
}

Result<void> Indexer::hold_deletions(std::span<const std::string> keys, std::string_view reason) {
  if (keys.empty()) return {};
  const int64_t now = sync_mark_now();
  auto transaction = TRY(db::Transaction::begin(conn_));
  for (const std::string& key : keys) {
    // A key that is already held keeps its first reason and time.
    TRY(conn_.execute("INSERT INTO held_deletions (relative_path, reason, held_at) VALUES (?, ?, ?) "
                      "ON CONFLICT(relative_path) DO NOTHING",
                      key, reason, now));
  }
  return transaction.commit();
}

Result<void> Indexer::release_held_deletions(std::span<const std::string> keys) {
  if (keys.empty()) return {};
  auto transaction = TRY(db::Transaction::begin(conn_));
  for (const std::string& key : keys) {
    // A key without a row deletes nothing and is no error.
    TRY(conn_.execute("DELETE FROM held_deletions WHERE relative_path = ?", key));
  }
  return transaction.commit();
}

}  // namespace tavio
