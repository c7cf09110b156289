#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/file_io.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "indexer/clock.h"
#include "indexer/hash_ahead.h"
#include "indexer/indexer.h"
#include "indexer/key_path.h"
#include "indexer/key_twins.h"
#include "indexer/write_batch.h"
#include "text/keys.h"
#include "text/quote.h"

namespace tavio {

namespace fs = std::filesystem;

namespace {
// Whether the known row can be trusted unread (unchanged_since_indexed).
template <class KnownRow>
bool trusted(const KnownRow& row, const std::string& key, const struct stat& st) {
  const FileRecord& record = row.record;
  if (st.st_mtim.tv_sec < 0 ||
      !unchanged_since_indexed(record.mtime, record.size, row.indexed_at, st.st_mtim.tv_sec, st.st_size)) {
    return false;
  }
  log::debug(kIndexerLog, "File {} unchanged (mtime match)", key);
  log::debug(kIndexerLog, "Indexed: {} (size: {}, needs_sync: {})", key, record.size, !record.synced);
  return true;
}

}  // namespace

// One read of every row serves the walk and the stale check: the walk takes
// out the rows of the files it meets, and only the rows left are looked for
// on disk, where a dot-name, a folder or what a link leads to still keeps
// its row.
Result<std::vector<FileRecord>> Indexer::full_scan() {
  log::info(kIndexerLog, "Starting full scan of {}", to_valid_utf8(root_.native()));
  ScanRows rows{.known = TRY(known_rows()), .met = {}};
  std::vector<FileRecord> records;
  records.reserve(rows.known.size());
  rows.met.reserve(rows.known.size());

  auto scanned = scan_dir(root_, records, &rows);
  std::vector<std::string> unmet;
  unmet.reserve(rows.known.size());
  for (auto& [key, row] : rows.known) unmet.push_back(key);
  rows = {};
  // Stale rows go even when the walk stopped early: what it did not reach is
  // looked for on disk like any other unmet row.
  const int64_t removed = TRY(remove_stale(unmet));
  TRY(std::move(scanned));
  if (removed > 0) log::info(kIndexerLog, "Cleaned up {} stale database entries", removed);
  log::info(kIndexerLog, "Full scan complete: {} files indexed", records.size());
  return records;
}

Result<void> Indexer::scan_dir(const fs::path& folder, std::vector<FileRecord>& records) {
  return scan_dir(folder, records, nullptr);
}

Result<void> Indexer::scan_dir(const fs::path& folder, std::vector<FileRecord>& records, ScanRows* rows) {
  WriteBatch batch(conn_);
  std::vector<FolderId> ancestors;  // a link back to one of them is a cycle
  std::string relative;
  auto scanned = scan_tree(folder, relative, records, ancestors, batch, rows);
  // The rows written before a failure stay, so commit in either case.
  auto committed = batch.commit();
  TRY(std::move(scanned));
  return committed;
}

// A known file whose modification second and size still match costs a map
// lookup and nothing else: its key is put together from the names of the
// walk, as index_file would form it from the path.
Result<void> Indexer::scan_tree(const fs::path& folder, std::string& relative, std::vector<FileRecord>& records,
                                std::vector<FolderId>& ancestors, WriteBatch& batch, ScanRows* rows) {
  DIR* stream = ::opendir(folder.c_str());
  if (stream == nullptr) {
    Error error = os_error_from_errno(errno);
    if (relative.empty()) return fail(std::move(error));
    // One folder below the start that cannot be read is left out with its
    // rows, which are neither indexed nor taken for deleted; the walk goes on.
    log::warn(kIndexerLog, "Skipping unreadable folder {}: {}", to_valid_utf8(folder.native()), error.message());
    return {};
  }
  // Entries are looked at relative to the open folder, not by their full path.
  const int dir = ::dirfd(stream);

  struct stat st;
  bool tracked = ::fstat(dir, &st) == 0;
  if (tracked) ancestors.push_back({st.st_dev, st.st_ino});

  const std::size_t folder_length = relative.size();
  HashAhead ahead;
  Result<void> result;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) result = fail(os_error_from_errno(errno));
      break;
    }
    // Also skips "." and "..".
    if (entry->d_name[0] == '.' || ::fstatat(dir, entry->d_name, &st, 0) != 0) continue;

    relative.resize(folder_length);
    relative += entry->d_name;
    if (S_ISDIR(st.st_mode)) {
      const fs::path path = folder / entry->d_name;
      if (std::ranges::find(ancestors, FolderId{st.st_dev, st.st_ino}) != ancestors.end()) {
        log::debug(kIndexerLog, "Skipping link back to an enclosing folder: {}", to_valid_utf8(path.native()));
        continue;
      }
      relative += '/';
      result = index_hashed(ahead, records, batch);
      if (result) result = scan_tree(path, relative, records, ancestors, batch, rows);
    } else if (S_ISREG(st.st_mode)) {
      result = scan_file(folder / entry->d_name, relative, st, records, ahead, batch, rows);
    }
    if (!result) break;
  }
  // What was hashed ahead was met before the walk ended or failed.
  if (auto hashed = index_hashed(ahead, records, batch); !hashed) result = std::move(hashed);
  ::closedir(stream);
  relative.resize(folder_length);

  if (tracked) ancestors.pop_back();
  return result;
}

// A known file whose row can be trusted keeps it; a new or changed large
// file joins the ones hashed ahead; any other file is indexed now, after
// those. Each known row is taken out when its file is met, so that only the
// rows of files the walk does not meet are left.
Result<void> Indexer::scan_file(fs::path path, const std::string& relative, const struct stat& st,
                                std::vector<FileRecord>& records, HashAhead& ahead, WriteBatch& batch,
                                ScanRows* rows) {
  if (rows != nullptr) {
    std::string key = normalize_path_key(relative);
    // Left out before it can be taken for a twin of another such name.
    if (key_refused(path, key)) return {};
    auto [met, first] = rows->met.try_emplace(key);
    MetName& seen = met->second;
    if (!first) return scan_twin(path, relative, key, st, seen, records, ahead, batch);
    if (relative != key) seen.name = relative;
    auto row = rows->known.extract(key);
    if (row && trusted(row.mapped(), key, st)) {
      TRY(index_hashed(ahead, records, batch));
      records.push_back(std::move(row.mapped().record));
      return {};
    }
    seen.written = true;
    if (row) seen.before = std::move(row.mapped());
    // One with a time before 1970 fails when its turn comes, unhashed.
    if (st.st_size >= HashAhead::kLargeFile && st.st_mtim.tv_sec >= 0) {
      // No transaction is held while files are hashed.
      if (ahead.empty()) TRY(batch.commit());
      ahead.add(std::move(path), st);
      return ahead.full() ? index_hashed(ahead, records, batch, ahead.keep_when_full()) : Result<void>{};
    }
  }
  TRY(index_hashed(ahead, records, batch));
  auto record = TRY(index_file(path, &st, &batch, nullptr));
  if (record) records.push_back(std::move(*record));
  return {};
}

// The first name keeps the row; a name that comes before it takes the row
// over as if the first had never been met.
Result<void> Indexer::scan_twin(const fs::path& path, const std::string& relative, const std::string& key,
                                const struct stat& st, MetName& seen, std::vector<FileRecord>& records,
                                HashAhead& ahead, WriteBatch& batch) {
  const std::string earlier = seen.name.empty() ? key : seen.name;
  const bool takes_over = name_order_before(relative, earlier);
  report_key_twins(root_, takes_over ? relative : earlier, takes_over ? earlier : relative, key);
  if (!takes_over) return {};

  TRY(index_hashed(ahead, records, batch));  // the earlier name's record, if hashed ahead
  std::erase_if(records, [&](const FileRecord& record) { return record.relative_path == key; });
  if (seen.written) TRY(restore_row(key, seen.before, batch));
  seen.name = relative == key ? "" : relative;
  seen.written = true;
  auto record = TRY(index_file(path, &st, &batch, nullptr));
  if (record) records.push_back(std::move(*record));
  return {};
}

Result<void> Indexer::index_hashed(HashAhead& ahead, std::vector<FileRecord>& records, WriteBatch& batch,
                                   std::size_t keep) {
  if (ahead.empty()) return {};
  for (HashAhead::Hashed& file : ahead.take(keep)) {
    auto record = TRY(index_file(file.path, &file.scanned, &batch, &file));
    if (record) records.push_back(std::move(*record));
  }
  // No transaction is held while the files left are hashed.
  if (!ahead.empty()) TRY(batch.commit());
  return {};
}

}  // namespace tavio
