#include <sys/stat.h>

#include <algorithm>

#include "base/file_io.h"
#include "base/log.h"
#include "indexer/indexer.h"
#include "indexer/write_batch.h"
#include "text/quote.h"

namespace tavio {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTarget = "tavio_client::indexer";
}  // namespace

// A folder by device and inode: a link back to a folder being walked is a
// cycle, and the walk must not follow it.
struct Indexer::DirId {
  dev_t device;
  ino_t inode;
  bool operator==(const DirId&) const = default;
};

Result<std::vector<FileRecord>> Indexer::full_scan() {
  log::info(kTarget, "Starting full scan of {}", to_valid_utf8(root_.native()));
  // One read of every row serves the stale check and the walk.
  std::vector<FileRecord> rows = TRY(all_files());
  const int64_t removed = TRY(remove_stale(rows));
  if (removed > 0) log::info(kTarget, "Cleaned up {} stale database entries", removed);

  KnownRows known;
  known.reserve(rows.size());
  for (FileRecord& row : rows) {
    std::string key = row.relative_path;
    known.emplace(std::move(key), std::move(row));
  }
  std::vector<FileRecord> records;
  records.reserve(known.size());
  rows = {};
  TRY(scan_dir(root_, records, &known));
  log::info(kTarget, "Full scan complete: {} files indexed", records.size());
  return records;
}

Result<void> Indexer::scan_dir(const fs::path& folder, std::vector<FileRecord>& records) {
  return scan_dir(folder, records, nullptr);
}

Result<void> Indexer::scan_dir(const fs::path& folder, std::vector<FileRecord>& records, KnownRows* known) {
  WriteBatch batch(conn_);
  std::vector<DirId> ancestors;
  auto scanned = scan_tree(folder, records, ancestors, batch, known);
  // The rows written before a failure stay, so commit in either case.
  auto committed = batch.commit();
  TRY(std::move(scanned));
  return committed;
}

Result<void> Indexer::scan_tree(const fs::path& folder, std::vector<FileRecord>& records,
                                std::vector<DirId>& ancestors, WriteBatch& batch, KnownRows* known) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(os_error(ec));

  struct stat st;
  bool tracked = ::stat(folder.c_str(), &st) == 0;
  if (tracked) ancestors.push_back({st.st_dev, st.st_ino});

  Result<void> result;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    bool hidden = path.filename().native().starts_with('.');
    if (hidden || ::stat(path.c_str(), &st) != 0) continue;

    if (S_ISDIR(st.st_mode)) {
      if (std::ranges::find(ancestors, DirId{st.st_dev, st.st_ino}) != ancestors.end()) {
        log::debug(kTarget, "Skipping link back to an enclosing folder: {}", to_valid_utf8(path.native()));
        continue;
      }
      result = scan_tree(path, records, ancestors, batch, known);
    } else if (S_ISREG(st.st_mode)) {
      auto record = index_file(path, &st, &batch, known);
      if (record && *record) records.push_back(std::move(**record));
      if (!record) result = fail(record.error());
    }
    if (!result) break;
  }
  if (result && ec) result = fail(os_error(ec));

  if (tracked) ancestors.pop_back();
  return result;
}

}  // namespace tavio
