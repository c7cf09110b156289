#include "indexer/schema.h"

namespace tavio {
namespace {

constexpr const char* kCreateFiles =
    "CREATE TABLE IF NOT EXISTS files ("
    "relative_path TEXT PRIMARY KEY, mtime INTEGER NOT NULL, sha256_hash TEXT NOT NULL, "
    "size INTEGER NOT NULL, synced INTEGER DEFAULT 0, synced_at INTEGER, indexed_at INTEGER)";

// Each fails on every database that already has the column.
constexpr const char* kAddSyncedAt = "ALTER TABLE files ADD COLUMN synced_at INTEGER";
// The second each row was indexed in; rows of older clients have none.
constexpr const char* kAddIndexedAt = "ALTER TABLE files ADD COLUMN indexed_at INTEGER";

constexpr const char* kCreateSyncedIndex = "CREATE INDEX IF NOT EXISTS idx_synced ON files(synced)";

// Older clients stored keys with their original case. Of each set of case
// twins keep the row synced last (then the newest mtime), then lower-case
// every key. LOWER touches only A to Z, which is what those keys needed.
constexpr const char* kKeyMigration =
    "DELETE FROM files WHERE rowid NOT IN ("
    "SELECT MIN(rowid) FROM files GROUP BY LOWER(relative_path) HAVING COUNT(*) = 1 "
    "UNION "
    "SELECT rowid FROM (SELECT rowid, ROW_NUMBER() OVER (PARTITION BY LOWER(relative_path) "
    "ORDER BY synced_at DESC NULLS LAST, mtime DESC) as rn FROM files "
    "WHERE LOWER(relative_path) IN (SELECT LOWER(relative_path) FROM files "
    "GROUP BY LOWER(relative_path) HAVING COUNT(*) > 1)) WHERE rn = 1);"
    "UPDATE files SET relative_path = LOWER(relative_path) WHERE relative_path != LOWER(relative_path);";

// Without an upper-case key there are no case twins either, and the
// migration, which sorts the whole table, has nothing to do.
constexpr const char* kAnyUpperCaseKey = "SELECT 1 FROM files WHERE relative_path != LOWER(relative_path) LIMIT 1";

constexpr const char* kCreateRest[] = {
    "CREATE TABLE IF NOT EXISTS html_pages ("
    "namespace TEXT NOT NULL, path TEXT NOT NULL, content TEXT NOT NULL, updated_at INTEGER NOT NULL, "
    "dirty INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (namespace, path))",
    "CREATE INDEX IF NOT EXISTS idx_html_pages_dirty ON html_pages(namespace, dirty)",
    "CREATE TABLE IF NOT EXISTS chunk_manifest ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), manifest_json TEXT NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS source_cache ("
    "path TEXT PRIMARY KEY, content TEXT NOT NULL, sha256_hash TEXT NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS project_structure ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), structure_json TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1, "
    "updated_at INTEGER NOT NULL, synced INTEGER DEFAULT 0, server_version INTEGER)",
    "CREATE TABLE IF NOT EXISTS held_deletions ("
    "relative_path TEXT PRIMARY KEY, reason TEXT NOT NULL, held_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS bound_folders ("
    "path TEXT PRIMARY KEY, device INTEGER NOT NULL, inode INTEGER NOT NULL, born_ns INTEGER)",
};

// Lets the seeding read every cached hash from the index alone: read from
// the table, each hash sits behind its text.
constexpr const char* kCreateSourceHashIndex =
    "CREATE INDEX IF NOT EXISTS idx_source_cache_hash ON source_cache(path, sha256_hash)";

}  // namespace

Result<void> apply_index_schema(db::Connection& conn) {
  TRY(conn.execute(kCreateFiles));
  (void)conn.execute(kAddSyncedAt);
  (void)conn.execute(kAddIndexedAt);
  TRY(conn.execute(kCreateSyncedIndex));
  // A failed migration leaves the keys as they were; the index still works.
  auto upper = conn.query_optional(kAnyUpperCaseKey, [](const db::Statement& row) { return row.integer(0); });
  if (!upper || *upper) (void)conn.execute_batch(kKeyMigration);
  for (const char* sql : kCreateRest) {
    TRY(conn.execute(sql));
  }
  // Only speed depends on it; a database that cannot take it still works.
  (void)conn.execute(kCreateSourceHashIndex);
  return {};
}

}  // namespace tavio
