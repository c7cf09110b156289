/*
 * Keeps the project structure as JSON in one row, id 1, beside a local version, a synced flag and
 * the server's version. A local save raises the version and clears the flag, while a server save
 * replaces the structure and sets it. After a push, the pushed version is compared with the stored
 * one, so that a local save made in between stays marked as unsynced.
 */
#include "base/log.h"
#include "base/log_targets.h"
#include "indexer/clock.h"
#include "indexer/indexer.h"
#include "json/record.h"

namespace tavio {
namespace {

// One above the stored version. No row, or a stored version that is not an
// integer, starts the count afresh; a database error must not, or the count
// would silently restart. The statement is finalised on return: a read still
// open while the connection then writes would turn lock waits into
// immediate "database is locked" failures.
Result<int64_t> next_local_version(db::Connection& conn) {
  auto stmt = TRY(conn.prepare("SELECT version FROM project_structure WHERE id = 1"));
  auto row = TRY(stmt.step());
  if (!row) return 1;
  auto stored = stmt.integer(0);
  return stored ? *stored + 1 : 1;
}

}  // namespace

Result<std::optional<StoredProjectStructure>> Indexer::project_structure() {
  struct Row {
    std::string structure_json;
    int64_t version;
    bool synced;
    std::optional<int64_t> server_version;
  };
  auto row = TRY(conn_.query_optional(
      "SELECT structure_json, version, synced, server_version FROM project_structure WHERE id = 1",
      [](const db::Statement& s) -> Result<Row> {
        // Read by position: the types must follow the order of the SELECT's columns.
        auto [json, version, synced, server_version] =
            TRY(s.columns<std::string, int64_t, int32_t, std::optional<int64_t>>());
        return Row{std::move(json), version, synced != 0, server_version};
      }));
  // No row means nothing was saved yet and is not an error; JSON that fails to decode is one.
  if (!row) return std::nullopt;
  auto structure =
      TRY_CONTEXT(json::decode<ProjectStructure>(row->structure_json), "Failed to parse project structure JSON");
  return StoredProjectStructure{std::move(structure), row->version, row->synced, row->server_version};
}

Result<int64_t> Indexer::save_local_structure(const ProjectStructure& structure) {
  auto now = TRY(unix_now());
  std::string json = json::encode(structure);

  auto version = TRY(next_local_version(conn_));

  // The update leaves server_version out, so an existing row keeps the server version it last
  // recorded; NULL is written only when the row is first created.
  TRY(conn_.execute(
      "INSERT INTO project_structure (id, structure_json, version, updated_at, synced, server_version) "
      "VALUES (1, ?, ?, ?, 0, NULL) ON CONFLICT(id) DO UPDATE SET structure_json = excluded.structure_json, "
      "version = excluded.version, updated_at = excluded.updated_at, synced = 0",
      json, version, now));
  log::debug(kIndexerLog, "Updated project structure (version {})", version);
  return version;
}

Result<void> Indexer::save_server_structure(const ProjectStructure& structure, int64_t server_version) {
  auto now = TRY(unix_now());
  // The server's number goes into both version columns, even when it is lower than the local one:
  // with 7 stored and 5 from the server, version becomes 5 and the next local save makes it 6.
  TRY(conn_.execute(
      "INSERT INTO project_structure (id, structure_json, version, updated_at, synced, server_version) "
      "VALUES (1, ?, ?, ?, 1, ?) ON CONFLICT(id) DO UPDATE SET structure_json = excluded.structure_json, "
      "version = excluded.version, updated_at = excluded.updated_at, synced = 1, "
      "server_version = excluded.server_version",
      json::encode(structure), server_version, now, server_version));
  log::info(kIndexerLog, "Updated project structure from server (version {})", server_version);
  return {};
}

Result<void> Indexer::mark_structure_synced(int64_t server_version) {
  auto now = TRY(unix_now());
  // Sets the flag whatever local version is stored; without a row it changes nothing and still
  // succeeds.
  TRY(conn_.execute("UPDATE project_structure SET synced = 1, server_version = ?, updated_at = ? WHERE id = 1",
                              server_version, now));
  log::info(kIndexerLog, "Marked project structure as synced (server version {})", server_version);
  return {};
}

Result<void> Indexer::mark_structure_pushed(int64_t pushed_version, int64_t server_version) {
  const int64_t now = TRY(unix_now());
  // The server version is recorded in either case, but the flag is set only if the stored version
  // is the pushed one. With 3 pushed and 4 saved meanwhile, synced stays 0 and version 4 still
  // counts as unsent. RETURNING gives the flag after the update, so the log line below is skipped
  // then, as it is when there is no row.
  auto synced = TRY(conn_.query_optional(
      "UPDATE project_structure SET server_version = ?, updated_at = ?, "
      "synced = CASE WHEN version = ? THEN 1 ELSE synced END WHERE id = 1 RETURNING synced",
      [](const db::Statement& row) { return row.integer(0); }, server_version, now, pushed_version));
  if (synced == 1) log::info(kIndexerLog, "Marked project structure as synced (server version {})", server_version);
  return {};
}

}  // namespace tavio
