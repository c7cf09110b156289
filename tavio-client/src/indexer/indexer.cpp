#include "indexer/indexer.h"

#include <fmt/format.h>

#include "indexer/schema.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace tavio {
namespace {

// Every command and the running watch open index.db on their own, and a
// sync writes to it in many small transactions: the connections of this
// process take turns to write (db::WriteTurns), however long a turn lasts.
// What is left for this timeout is a lock held by another process (another
// copy of the program, a backup tool), which fails the statement after it.
constexpr int kBusyTimeoutMs = 5'000;

// A sync marks files synced in a transaction per group of uploads; with a
// rollback journal each one waits for several flushes to disk. Written
// ahead and flushed at checkpoints only, the index stays consistent after a
// crash, which may lose the last marks: those files are announced again and
// the service answers that it holds them.
constexpr const char* kWriteAhead = "PRAGMA journal_mode=WAL";
constexpr const char* kFlushAtCheckpoints = "PRAGMA synchronous=NORMAL";
// A first sync writes every file's row, the text of every source and a mark
// per group of uploads: tens of megabytes of log. Checkpointed every 4 MiB,
// as by default, each of those flushes the log and the database to disk
// again; every 64 MiB, a few times. The log is cut back to 4 MiB after each
// checkpoint, so an idle index does not keep the space.
constexpr const char* kCheckpointEvery = "PRAGMA wal_autocheckpoint=16384";
constexpr const char* kLogKeptAfterCheckpoint = "PRAGMA journal_size_limit=4194304";

}  // namespace

Result<Indexer> Indexer::open(const std::filesystem::path& db_path, const std::filesystem::path& root) {
  const std::string& raw = db_path.native();
  auto open_error = [&] { return fmt::format("Failed to open database at {}", to_valid_utf8(raw)); };
  if (raw.find('\0') != std::string::npos || !is_valid_utf8(raw)) {
    return fail(Error("path is not valid UTF-8 text without NUL characters").context(open_error()));
  }

  constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  auto conn = TRY_CONTEXT(db::Connection::open(raw, kFlags), open_error());
  sqlite3_extended_result_codes(conn.handle(), 1);
  conn.set_busy_timeout(kBusyTimeoutMs);
  conn.take_write_turns();
  // Only speed depends on them; a file system without shared memory for the
  // log keeps the rollback journal.
  (void)conn.execute(kWriteAhead);
  (void)conn.execute(kFlushAtCheckpoints);
  (void)conn.execute(kCheckpointEvery);
  (void)conn.execute(kLogKeptAfterCheckpoint);

  TRY(apply_index_schema(conn));
  return Indexer(root, std::move(conn));
}

Result<Indexer> Indexer::open_without_folder(const std::filesystem::path& db_path) { return open(db_path, {}); }

}  // namespace tavio
