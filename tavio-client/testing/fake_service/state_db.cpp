#include "fake_service/state_db.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "base/os_error.h"

namespace tavio::testing::fake {
namespace {

constexpr std::string_view kSitePrefix = "site:";

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS fields (
  scope TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY (scope, name)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS entries (
  scope TEXT NOT NULL, field TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY (scope, field, key)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS stored_files (
  id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, path TEXT NOT NULL, blob TEXT NOT NULL, sha256 TEXT NOT NULL,
  content_type TEXT NOT NULL, uploaded_at INTEGER NOT NULL);
)";

// Earlier services kept the files in a table keyed by user id and path.
constexpr const char* kTakeOverKeyedFiles = R"(
INSERT INTO stored_files (user_id, path, blob, sha256, content_type, uploaded_at)
  SELECT user_id, path, blob, sha256, content_type, uploaded_at FROM files;
DROP TABLE files;
)";

// A commit is in the log when the answer goes out, which a killed process
// cannot lose, and reaches the file itself at checkpoints. The service alone
// opens it: held exclusively, the log's index is in its memory rather than
// in a shared file, and no transaction takes a file lock.
constexpr const char* kExclusive = "PRAGMA locking_mode=EXCLUSIVE";
constexpr const char* kWriteAhead = "PRAGMA journal_mode=WAL";
constexpr const char* kFlushAtCheckpoints = "PRAGMA synchronous=NORMAL";
// Each checkpoint waits for two flushes to the disk, which cost more than
// the thousand commits of the default interval; ten times as many (a log of
// up to 40 MB) make that wait a small part of a sync.
constexpr const char* kCheckpointInterval = "PRAGMA wal_autocheckpoint=10000";

// A file that does not begin as a database is not handed to SQLite, which
// would drop the -wal and -shm files beside it.
Result<void> check_header(const std::filesystem::path& file) {
  constexpr std::string_view kHeader("SQLite format 3\0", 16);
  std::ifstream in(file, std::ios::binary);
  std::string start(kHeader.size(), '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  if (!start.empty() && start != kHeader) return fail("file is not a database");
  return {};
}

// Made before SQLite opens it, so that it and its -wal and -shm files (which
// take its mode) are never readable by others.
Result<void> create_private(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(os_error_from_errno(errno));
  ::close(fd);
  return {};
}

}  // namespace

std::string site_scope(const std::string& user_id) { return std::string(kSitePrefix) + user_id; }

std::optional<std::string> user_of_scope(const std::string& scope) {
  if (!scope.starts_with(kSitePrefix)) return std::nullopt;
  return scope.substr(kSitePrefix.size());
}

Result<StateDb> StateDb::open(const std::filesystem::path& file) {
  TRY(check_header(file));
  TRY(create_private(file));
  auto conn = TRY(db::Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX));
  TRY(conn.execute(kExclusive));
  TRY(conn.execute(kWriteAhead));
  TRY(conn.execute(kFlushAtCheckpoints));
  TRY(conn.execute(kCheckpointInterval));
  TRY(conn.execute_batch(kSchema));
  StateDb db(std::move(conn));
  TRY(db.take_over_keyed_files());
  TRY(db.read_file_ids());
  return db;
}

Result<void> StateDb::take_over_keyed_files() {
  auto keyed = TRY(conn_.query_optional("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'files'",
                                        [](const db::Statement& row) { return row.integer(0); }));
  if (!keyed) return {};
  auto transaction = TRY(db::Transaction::begin(conn_));
  TRY(conn_.execute_batch(kTakeOverKeyedFiles));
  return transaction.commit();
}

Result<void> StateDb::read_file_ids() {
  auto rows = TRY(conn_.query_all("SELECT id, user_id, path FROM stored_files", [](const db::Statement& row) {
    return row.columns<std::int64_t, std::string, std::string>();
  }));
  file_ids_.clear();
  next_file_id_ = 1;
  for (auto& [id, user_id, path] : rows) {
    file_ids_[{std::move(user_id), std::move(path)}] = id;
    next_file_id_ = std::max(next_file_id_, id + 1);
  }
  return {};
}

Result<bool> StateDb::holds_state() {
  auto found = TRY(conn_.query_optional(
      "SELECT 1 FROM fields LIMIT 1", [](const db::Statement& row) { return row.integer(0); }));
  return found.has_value();
}

Result<std::vector<FieldRow>> StateDb::fields() {
  return conn_.query_all("SELECT scope, name, value FROM fields", [](const db::Statement& row) -> Result<FieldRow> {
    auto [scope, name, value] = TRY(row.columns<std::string, std::string, std::string>());
    return FieldRow{std::move(scope), std::move(name), std::move(value)};
  });
}

Result<std::vector<EntryRow>> StateDb::entries() {
  return conn_.query_all("SELECT scope, field, key, value FROM entries",
                         [](const db::Statement& row) -> Result<EntryRow> {
                           auto [scope, field, key, value] =
                               TRY(row.columns<std::string, std::string, std::string, std::string>());
                           return EntryRow{std::move(scope), std::move(field), std::move(key), std::move(value)};
                         });
}

Result<std::vector<FileRow>> StateDb::files() {
  return conn_.query_all(
      "SELECT user_id, path, blob, sha256, content_type, uploaded_at FROM stored_files",
      [](const db::Statement& row) -> Result<FileRow> {
        auto [user_id, path, blob, sha256, content_type, uploaded_at] =
            TRY(row.columns<std::string, std::string, std::string, std::string, std::string, std::int64_t>());
        return FileRow{std::move(user_id), std::move(path), std::move(blob), std::move(sha256),
                       std::move(content_type), uploaded_at};
      });
}

Result<void> StateDb::write(const StateChanges& changes) {
  auto written = write_rows(changes);
  // Rolled back: the numbers held may name rows that are not there.
  if (!written) TRY_CONTEXT(read_file_ids(), written.error().message());
  return written;
}

Result<void> StateDb::write_rows(const StateChanges& changes) {
  auto transaction = TRY(db::Transaction::begin(conn_));
  if (changes.replace_all) {
    TRY(conn_.execute_batch("DELETE FROM fields; DELETE FROM entries; DELETE FROM stored_files;"));
    file_ids_.clear();
  }
  for (const std::string& user_id : changes.removed_sites) {
    const std::string scope = site_scope(user_id);
    TRY(conn_.execute("DELETE FROM fields WHERE scope = ?", scope));
    TRY(conn_.execute("DELETE FROM entries WHERE scope = ?", scope));
    TRY(conn_.execute("DELETE FROM stored_files WHERE user_id = ?", user_id));
    std::erase_if(file_ids_, [&user_id](const auto& file) { return file.first.first == user_id; });
  }
  for (const FieldRow& field : changes.fields) {
    TRY(conn_.execute("INSERT OR REPLACE INTO fields (scope, name, value) VALUES (?, ?, ?)", field.scope, field.name,
                      field.value));
  }
  for (const EntryRow& entry : changes.entries) {
    if (entry.value) {
      TRY(conn_.execute("INSERT OR REPLACE INTO entries (scope, field, key, value) VALUES (?, ?, ?, ?)", entry.scope,
                        entry.field, entry.key, *entry.value));
    } else {
      TRY(conn_.execute("DELETE FROM entries WHERE scope = ? AND field = ? AND key = ?", entry.scope, entry.field,
                        entry.key));
    }
  }
  for (const auto& [user_id, path] : changes.removed_files) {
    auto id = file_ids_.find({user_id, path});
    if (id == file_ids_.end()) continue;
    TRY(conn_.execute("DELETE FROM stored_files WHERE id = ?", id->second));
    file_ids_.erase(id);
  }
  for (const FileRow& file : changes.files) {
    auto [id, added] = file_ids_.try_emplace({file.user_id, file.path}, next_file_id_);
    if (added) ++next_file_id_;
    TRY(conn_.execute(
        "INSERT OR REPLACE INTO stored_files (id, user_id, path, blob, sha256, content_type, uploaded_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        id->second, file.user_id, file.path, file.blob, file.sha256, file.content_type, file.uploaded_at));
  }
  return transaction.commit();
}

}  // namespace tavio::testing::fake
