/*
 * Marks things as sent where the index still holds what was sent: a file by its hash, an HTML page
 * by its content, the project structure by its version. Something changed during the upload does
 * not match and keeps its state, which is no error. The condition sits in the UPDATE itself, so no
 * change can slip in between a check and the write.
 */
#include <sqlite3.h>

#include <vector>

#include "base/log.h"
#include "indexer/clock.h"
#include "indexer/indexer.h"

namespace tavio {
namespace {

constexpr const char* kTarget = "tavio_client::indexer";

}  // namespace

// One transaction for the group; a mark is logged only once it is on disk.
Result<std::size_t> Indexer::mark_synced_if_hash(std::span<const SentFile> files) {
  const int64_t now = TRY(unix_now());
  auto tx = TRY(db::Transaction::begin(conn_));
  std::vector<std::string_view> marked;
  Result<void> stopped;
  for (const SentFile& file : files) {
    stopped = conn_.execute("UPDATE files SET synced = 1, synced_at = ? WHERE relative_path = ? AND sha256_hash = ?",
                            now, file.key, file.sha256);
    if (!stopped) break;
    // Zero changed rows means that the key is gone or its hash has moved on.
    if (sqlite3_changes(conn_.handle()) > 0) marked.push_back(file.key);
  }
  TRY(tx.commit());
  for (std::string_view key : marked) log::info(kTarget, "Marked synced: {}", key);
  // A failed update is returned after the earlier marks are committed and logged.
  TRY(std::move(stopped));
  return marked.size();
}

Result<void> Indexer::clear_html_page_dirty_if(std::string_view ns, std::string_view path, std::string_view content) {
  const int64_t now = TRY(unix_now());
  return conn_.execute(
      "UPDATE html_pages SET dirty = 0, updated_at = ? WHERE namespace = ? AND path = ? AND content = ?", now, ns,
      path, content);
}

Result<void> Indexer::mark_structure_pushed(int64_t pushed_version, int64_t server_version) {
  const int64_t now = TRY(unix_now());
  // With version 8 pushed and 9 now stored, server_version is updated but synced stays as it was.
  auto synced = TRY(conn_.query_optional(
      "UPDATE project_structure SET server_version = ?, updated_at = ?, "
      "synced = CASE WHEN version = ? THEN 1 ELSE synced END WHERE id = 1 RETURNING synced",
      [](const db::Statement& row) { return row.integer(0); }, server_version, now, pushed_version));
  if (synced == 1) log::info(kTarget, "Marked project structure as synced (server version {})", server_version);
  return {};
}

}  // namespace tavio
