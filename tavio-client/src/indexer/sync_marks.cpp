#include <sqlite3.h>

#include "base/log.h"
#include "indexer/clock.h"
#include "indexer/indexer.h"

namespace tavio {
namespace {

constexpr const char* kTarget = "tavio_client::indexer";

}  // namespace

Result<bool> Indexer::mark_synced_if_hash(std::string_view key, std::string_view sha256) {
  auto now = unix_now();
  if (!now) return fail(std::move(now.error()));
  if (auto updated = conn_.execute(
          "UPDATE files SET synced = 1, synced_at = ? WHERE relative_path = ? AND sha256_hash = ?", *now, key, sha256);
      !updated) {
    return fail(std::move(updated.error()));
  }
  if (sqlite3_changes(conn_.handle()) == 0) return false;
  log::info(kTarget, "Marked synced: {}", key);
  return true;
}

Result<void> Indexer::clear_html_page_dirty_if(std::string_view ns, std::string_view path, std::string_view content) {
  auto now = unix_now();
  if (!now) return fail(std::move(now.error()));
  return conn_.execute(
      "UPDATE html_pages SET dirty = 0, updated_at = ? WHERE namespace = ? AND path = ? AND content = ?", *now, ns,
      path, content);
}

Result<void> Indexer::mark_structure_pushed(int64_t pushed_version, int64_t server_version) {
  auto now = unix_now();
  if (!now) return fail(std::move(now.error()));
  auto synced = conn_.query_optional(
      "UPDATE project_structure SET server_version = ?, updated_at = ?, "
      "synced = CASE WHEN version = ? THEN 1 ELSE synced END WHERE id = 1 RETURNING synced",
      [](const db::Statement& row) { return row.integer(0); }, server_version, *now, pushed_version);
  if (!synced) return fail(std::move(synced.error()));
  if (*synced == 1) log::info(kTarget, "Marked project structure as synced (server version {})", server_version);
  return {};
}

}  // namespace tavio
