#include "base/file_io.h"
#include "base/file_limits.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "indexer/key_path.h"
#include "syncer/syncer.h"
#include "text/keys.h"

namespace tavio {
namespace {

// Bounds of the texts read before they are written.
constexpr std::size_t kSeedGroupRows = 256;
constexpr std::size_t kSeedGroupBytes = 4 << 20;

Error not_found() { return os_error(std::make_error_code(std::errc::no_such_file_or_directory)); }

// Most keys spell their file's name exactly, so opening that spelling is
// tried first: a lookup ahead of the open would walk the same path twice.
// Only a name that differs in case on disk is looked for.
Result<std::string> read_source(const std::filesystem::path& root, KeyResolver& resolver, std::string_view key) {
  TRY(check_file_key(key));
  auto text = TRY(read_text_file(root / key, kSourceFileLimit));
  if (!text) {
    auto path = TRY(resolver.resolve(key));
    if (!path) return fail(not_found());
    text = TRY(read_text_file(*path, kSourceFileLimit));
  }
  if (!text) return fail(not_found());
  return std::move(*text);
}

}  // namespace

// Rows are stored under the file key, the form the seeding writes and the
// forward sync reads, whatever the case of the name on disk.
Result<void> Syncer::cache_source_file(std::string_view relative, KeyResolver& pass) {
  auto path = TRY(pass.resolve(relative));
  if (!path || !is_text_source(*path)) return {};
  auto text = TRY(read_text_file(*path, kSourceFileLimit));
  if (!text) return {};  // gone since it was resolved
  const std::string hash = sha256_hex(*text);
  return with_index(
      [&](Indexer& index) { return index.upsert_source_cache(normalize_path_key(relative), *text, hash); });
}

Result<void> Syncer::uncache_source_file(std::string_view relative) {
  return with_index([&](Indexer& index) { return index.delete_source_cache(normalize_path_key(relative)); });
}

// Files are read without the index lock, so the other holder of this
// Syncer can use the index between the scan and the writes. A source whose
// cached row already holds the hash the scan found is neither read nor
// written again; the others are written in groups of bounded size, so the
// texts of a whole folder are never held at once.
Result<std::vector<FileRecord>> Syncer::seed_source_cache() {
  TRY(hold_lost_before_scan());
  std::vector<FileRecord> scanned = TRY(with_index([](Indexer& index) { return index.full_scan(); }));

  std::vector<SourceText> pending;
  std::size_t pending_bytes = 0;
  auto write_pending = [&]() -> Result<void> {
    auto written = with_index([&](Indexer& index) { return index.upsert_source_cache(pending); });
    pending.clear();
    pending_bytes = 0;
    return written;
  };

  // Cached rows that cannot be read are simply written again.
  auto cached = with_index([](Indexer& index) { return index.source_cache_hashes(); });
  KeyResolver resolver(root_);
  for (const FileRecord& file : scanned) {
    // The cheaper test first: most files of a re-seeding are cached already.
    if (cached) {
      auto known = cached->find(file.relative_path);
      if (known != cached->end() && known->second == file.sha256_hash) continue;
    }
    if (!is_text_source(file.relative_path)) continue;

    auto text = read_source(root_, resolver, file.relative_path);
    if (!text) {
      log::warn(kSyncerLog, "Failed to read {} for cache seed: {}", file.relative_path, text.error().message());
      continue;
    }
    pending_bytes += text->size();
    std::string hash = sha256_hex(*text);
    pending.push_back({file.relative_path, std::move(*text), std::move(hash)});
    if (pending.size() >= kSeedGroupRows || pending_bytes >= kSeedGroupBytes) {
      TRY(write_pending());
    }
  }
  if (!pending.empty()) {
    TRY(write_pending());
  }
  return scanned;
}

}  // namespace tavio
