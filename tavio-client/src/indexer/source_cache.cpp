/*
 * Keeps the text of sources in the source_cache table, one row per path, together with a hash that
 * the caller supplies and the time of the last write. A single write is one statement of its own.
 * The span form sends its rows through that same call inside a WriteBatch, and source_cache_hashes
 * lists paths and hashes without loading the texts.
 */
#include "indexer/clock.h"
#include "indexer/indexer.h"
#include "indexer/write_batch.h"

namespace tavio {

Result<std::optional<SourceCacheEntry>> Indexer::source_cache_entry(std::string_view path) {
  return conn_.query_optional(
      "SELECT path, content, sha256_hash, updated_at FROM source_cache WHERE path = ?",
      [](const db::Statement& row) -> Result<SourceCacheEntry> {
        auto [entry_path, content, hash, updated_at] =
            TRY(row.columns<std::string, std::string, std::string, int64_t>());
        return SourceCacheEntry{std::move(entry_path), std::move(content), std::move(hash), updated_at};
      },
      path);
}

Result<void> Indexer::upsert_source_cache(std::string_view path, std::string_view content,
                                          std::string_view sha256_hash) {
  auto now = TRY(unix_now());
  return conn_.execute(
      "INSERT INTO source_cache (path, content, sha256_hash, updated_at) VALUES (?, ?, ?, ?) "
      "ON CONFLICT(path) DO UPDATE SET content = excluded.content, sha256_hash = excluded.sha256_hash, "
      "updated_at = excluded.updated_at",
      path, content, sha256_hash, now);
}

// If a row fails, TRY returns at once and the batch's destructor commits the rows written before
// it; the rows after it are not tried.
Result<void> Indexer::upsert_source_cache(std::span<const SourceText> rows) {
  WriteBatch batch(conn_);
  for (const SourceText& row : rows) {
    TRY(batch.before_write());
    TRY(upsert_source_cache(row.path, row.content, row.sha256_hash));
    TRY(batch.after_write());
  }
  return batch.commit();
}

// One statement: a lookup per row would take and drop the database's lock each time.
Result<std::unordered_map<std::string, std::string>> Indexer::source_cache_hashes() {
  auto stmt = TRY(conn_.prepare("SELECT path, sha256_hash FROM source_cache"));
  std::unordered_map<std::string, std::string> hashes;
  for (;;) {
    if (!TRY(stmt.step())) return hashes;
    auto [path, hash] = TRY(stmt.columns<std::string, std::string>());
    // path is unique in the table, so emplace does not meet a key twice.
    hashes.emplace(std::move(path), std::move(hash));
  }
}

Result<void> Indexer::delete_source_cache(std::string_view path) {
  return conn_.execute("DELETE FROM source_cache WHERE path = ?", path);
}

}  // namespace tavio
