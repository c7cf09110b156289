#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_io.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "base/unique_fd.h"
#include "indexer/clock.h"
#include "indexer/hash_ahead.h"
#include "indexer/indexer.h"
#include "indexer/key_path.h"
#include "indexer/key_twins.h"
#include "indexer/write_batch.h"
#include "text/keys.h"
#include "text/quote.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSelectColumns = "SELECT relative_path, mtime, sha256_hash, size, synced, synced_at";
constexpr const char* kSelectRecord = "SELECT relative_path, mtime, sha256_hash, size, synced, synced_at FROM files";

std::string display(const fs::path& path) { return to_valid_utf8(path.native()); }

Result<FileRecord> read_file_record(const db::Statement& row) {
  auto [path, mtime, hash, size, synced, synced_at] =
      TRY(row.columns<std::string, int64_t, std::string, int64_t, int32_t, std::optional<int64_t>>());
  return FileRecord{std::move(path), mtime, std::move(hash), size, synced != 0, synced_at};
}

// The path below `root`, compared component by component; none when the
// path does not start with every component of `root`.
std::optional<fs::path> strip_root(const fs::path& path, const fs::path& root) {
  auto significant = [](const fs::path& part) { return !part.empty() && part != "."; };
  auto it = path.begin();
  for (const fs::path& part : root) {
    if (!significant(part)) continue;
    while (it != path.end() && !significant(*it)) ++it;
    if (it == path.end() || *it != part) return std::nullopt;
    ++it;
  }
  fs::path rest;
  for (; it != path.end(); ++it) {
    if (significant(*it)) rest /= *it;
  }
  return rest;
}

struct StoredState {
  int64_t mtime;
  std::string sha256_hash;
  int64_t size;
  bool synced;
  std::optional<int64_t> synced_at;
  std::optional<int64_t> indexed_at;
};

// A row that does not convert is no use and counts as absent; a database
// error is passed up rather than taken for a missing row, which would reset
// the file's sync state on a transient failure. The statement is kept: a
// first scan looks up every file, and compiling it each time cost more than
// the lookup.
Result<std::optional<StoredState>> stored_state(db::Connection& conn, const std::string& key) {
  auto read = [](const db::Statement& row) -> Result<std::optional<StoredState>> {
    auto columns =
        row.columns<int64_t, std::string, int64_t, int32_t, std::optional<int64_t>, std::optional<int64_t>>();
    if (!columns) return std::nullopt;
    auto& [mtime, hash, size, synced, synced_at, indexed_at] = *columns;
    return StoredState{mtime, std::move(hash), size, synced != 0, synced_at, indexed_at};
  };
  auto stored = TRY(conn.query_optional(
      "SELECT mtime, sha256_hash, size, synced, synced_at, indexed_at FROM files WHERE relative_path = ?", read, key));
  return stored ? std::move(*stored) : std::nullopt;
}

}  // namespace

Result<std::string> Indexer::hash_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail(os_error_from_errno(errno));
  Sha256 hasher;
  // Large reads: a large file costs a read call per block on top of the hashing.
  char block[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_from_errno(errno));
    if (n == 0) break;
    hasher.update(std::string_view(block, static_cast<size_t>(n)));
  }
  return hasher.finish_hex();
}

namespace {

// The name that comes first among those with the key, when it is another
// regular file than `path`; a lookup that fails leaves `path` to be indexed.
std::optional<fs::path> first_twin(KeyResolver& pass, const fs::path& root, const fs::path& path,
                                   const fs::path& relative) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto chosen = pass.resolve(path_key(relative));
  if (!chosen || !*chosen || **chosen == root / relative) return std::nullopt;
  if (::stat((*chosen)->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return (*chosen)->lexically_relative(root);
}

}  // namespace

Result<std::optional<FileRecord>> Indexer::index_file(const fs::path& path) {
  KeyResolver once(root_);
  return index_file(path, once);
}

Result<std::optional<FileRecord>> Indexer::index_file(const fs::path& path, KeyResolver& pass) {
  if (auto relative = strip_root(path, root_)) {
    if (auto first = first_twin(pass, root_, path, *relative)) {
      report_key_twins(root_, first->native(), relative->native(), path_key(*relative));
      return std::nullopt;
    }
  }
  return index_file(path, nullptr, nullptr, nullptr);
}

Result<std::optional<FileRecord>> Indexer::index_file(const fs::path& path, const struct stat* scanned,
                                                      WriteBatch* batch, HashAhead::Hashed* hashed) {
  // Before the file is read, so that a write after the read falls in this
  // second or a later one.
  const int64_t indexed_at = hashed != nullptr ? hashed->indexed_at : index_second_now();
  struct stat st;
  if (scanned != nullptr) {
    st = *scanned;
  } else if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;

  auto relative = strip_root(path, root_);
  if (!relative) return fail(path_not_under_root_error(path, root_));
  std::string key = path_key(*relative);
  if (key_refused(path, key)) return std::nullopt;

  if (scanned == nullptr && ::stat(path.c_str(), &st) != 0) {
    return fail(os_error_from_errno(errno).context(fmt::format("Failed to get metadata for {}", display(path))));
  }
  // Whole seconds, fractions dropped; a time before 1970 fails.
  if (st.st_mtim.tv_sec < 0) return fail(before_epoch_error());
  int64_t mtime = st.st_mtim.tv_sec;
  int64_t size = st.st_size;

  auto stored = TRY(stored_state(conn_, key));

  std::string hash;
  // A size change within the same second still means new content.
  bool unchanged =
      stored && unchanged_since_indexed(stored->mtime, stored->size, stored->indexed_at, mtime, size);
  if (unchanged) {
    log::debug(kIndexerLog, "File {} unchanged (mtime match)", key);
    hash = stored->sha256_hash;
  } else if (hashed != nullptr) {
    hash = TRY(std::move(hashed->sha256));
  } else {
    // Hashing a large file inside the scan's transaction would hold other
    // connections' writes up for too long.
    if (batch != nullptr && size >= HashAhead::kLargeFile) {
      TRY(batch->commit());
    }
    hash = TRY(hash_file(path));
  }

  FileRecord record{key, mtime, hash, size, false, std::nullopt};
  if (stored && stored->sha256_hash == hash) {
    record.synced = stored->synced;
    record.synced_at = stored->synced_at;
  }

  // The row of an unchanged file already holds exactly these values:
  // rewriting it would cost a write per file on every scan for nothing.
  if (!unchanged) {
    TRY(write_file_record(record, indexed_at, batch));
  }

  log::debug(kIndexerLog, "Indexed: {} (size: {}, needs_sync: {})", key, size, !record.synced);
  return record;
}

Result<void> Indexer::restore_row(const std::string& key, const std::optional<KnownRow>& before, WriteBatch& batch) {
  if (before) return write_file_record(before->record, before->indexed_at, &batch);
  TRY(batch.before_write());
  TRY(conn_.execute("DELETE FROM files WHERE relative_path = ?", key));
  return batch.after_write();
}

Result<void> Indexer::write_file_record(const FileRecord& record, std::optional<int64_t> indexed_at,
                                        WriteBatch* batch) {
  if (batch != nullptr) {
    TRY(batch->before_write());
  }
  auto written = conn_.execute(
      "INSERT OR REPLACE INTO files (relative_path, mtime, sha256_hash, size, synced, synced_at, indexed_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      record.relative_path, record.mtime, record.sha256_hash, record.size, int64_t{record.synced ? 1 : 0},
      record.synced_at, indexed_at);
  if (!written || batch == nullptr) return written;
  return batch->after_write();
}

Result<std::optional<FileRecord>> Indexer::file_record(std::string_view key) {
  return conn_.query_optional(std::string(kSelectRecord) + " WHERE relative_path = ?", read_file_record, key);
}

Result<int64_t> Indexer::count_files() {
  auto count = TRY(conn_.query_optional("SELECT COUNT(*) FROM files", [](const db::Statement& s) { return s.integer(0); }));
  return count.value_or(0);
}

Result<std::vector<FileRecord>> Indexer::unsynced_files() {
  return conn_.query_all(std::string(kSelectRecord) + " WHERE synced = 0", read_file_record);
}

Result<std::optional<HashTaken>> Indexer::hash_taken(std::string_view key, std::string_view sha256) {
  auto read = [](const db::Statement& row) -> Result<std::optional<HashTaken>> {
    auto [mtime, size, indexed_at] = TRY(row.columns<int64_t, int64_t, std::optional<int64_t>>());
    if (!indexed_at) return std::nullopt;
    return HashTaken{mtime, size, *indexed_at};
  };
  auto taken = TRY(conn_.query_optional(
      "SELECT mtime, size, indexed_at FROM files WHERE relative_path = ? AND sha256_hash = ?", read, key, sha256));
  return taken ? std::move(*taken) : std::nullopt;
}

Result<std::vector<FileRecord>> Indexer::all_files() { return conn_.query_all(kSelectRecord, read_file_record); }

Result<Indexer::KnownRows> Indexer::known_rows() {
  auto read = [](const db::Statement& row) -> Result<KnownRow> {
    FileRecord record = TRY(read_file_record(row));
    return KnownRow{std::move(record), TRY(row.optional_integer(6))};
  };
  std::vector<KnownRow> rows = TRY(conn_.query_all(std::string(kSelectColumns) + ", indexed_at FROM files", read));
  KnownRows known;
  known.reserve(rows.size());
  for (KnownRow& row : rows) {
    std::string key = row.record.relative_path;
    known.emplace(std::move(key), std::move(row));
  }
  return known;
}

Result<std::vector<IndexedKey>> Indexer::indexed_keys() {
  return conn_.query_all("SELECT relative_path, synced FROM files", [](const db::Statement& row) -> Result<IndexedKey> {
    auto [key, synced] = TRY(row.columns<std::string, int32_t>());
    return IndexedKey{std::move(key), synced != 0};
  });
}

Result<std::vector<FileRecord>> Indexer::recently_synced_files() {
  return conn_.query_all(std::string(kSelectRecord) + " WHERE synced = 1 ORDER BY synced_at DESC", read_file_record);
}

Result<void> Indexer::mark_synced(std::string_view key) {
  const int64_t now = sync_mark_now();
  if (auto updated = conn_.execute("UPDATE files SET synced = 1, synced_at = ? WHERE relative_path = ?", now, key);
      !updated) {
    return updated;
  }
  log::info(kIndexerLog, "Marked synced: {}", key);
  return {};
}

// One transaction for the group; a mark is logged only once it is on disk.
Result<std::size_t> Indexer::mark_synced_if_hash(std::span<const SentFile> files) {
  const int64_t now = sync_mark_now();
  auto tx = TRY(db::Transaction::begin(conn_));
  std::vector<std::string_view> marked;
  Result<void> stopped;
  for (const SentFile& file : files) {
    stopped = conn_.execute("UPDATE files SET synced = 1, synced_at = ? WHERE relative_path = ? AND sha256_hash = ?",
                            now, file.key, file.sha256);
    if (!stopped) break;
    if (sqlite3_changes(conn_.handle()) > 0) marked.push_back(file.key);
  }
  TRY(tx.commit());
  for (std::string_view key : marked) log::info(kIndexerLog, "Marked synced: {}", key);
  TRY(std::move(stopped));
  return marked.size();
}

Result<void> Indexer::remove_file(std::string_view key) {
  TRY(conn_.execute("DELETE FROM files WHERE relative_path = ?", key));
  log::info(kIndexerLog, "Removed from index: {}", key);
  return {};
}

Result<int64_t> Indexer::cleanup_stale() {
  std::vector<IndexedKey> rows = TRY(indexed_keys());
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  for (IndexedKey& row : rows) keys.push_back(std::move(row.key));
  return remove_stale(keys);
}

Result<int64_t> Indexer::remove_stale(std::span<const std::string> keys) {
  WriteBatch batch(conn_);
  KeyResolver resolver(root_, KeyResolver::Lookup::Listing);  // many keys: each folder read once
  int64_t removed = 0;
  for (const std::string& key : keys) {
    // Stale only on proof: a key that no file can be uploaded under, or one
    // that resolves to nothing. A folder that cannot be read keeps the rows
    // below it.
    bool stale = !check_upload_key(key);
    if (!stale) {
      auto found = resolver.exists(key);
      stale = found && !*found;
    }
    if (!stale) continue;

    log::debug(kIndexerLog, "Removing stale entry: {}", key);
    TRY(batch.before_write());
    TRY(conn_.execute("DELETE FROM files WHERE relative_path = ?", key));
    TRY(batch.after_write());
    ++removed;
  }
  TRY(batch.commit());
  return removed;
}

}  // namespace tavio
