#include "base/file_io.h"
#include "base/log.h"
#include "base/sha256.h"
#include "indexer/key_path.h"
#include "syncer/syncer.h"
#include "text/keys.h"

namespace tavio {
namespace {

constexpr const char* kTarget = "tavio_client::syncer";

struct CacheEntry {
  std::string key;
  std::string content;
  std::string hash;
};

Error not_found() { return os_error(std::make_error_code(std::errc::no_such_file_or_directory)); }

Result<std::string> read_source(KeyResolver& resolver, std::string_view key) {
  auto path = resolver.resolve(key);
  if (!path) return fail(std::move(path.error()));
  if (!*path) return fail(not_found());
  auto text = read_text_file(**path);
  if (!text) return fail(std::move(text.error()));
  if (!*text) return fail(not_found());
  return std::move(**text);
}

}  // namespace

// Rows are stored under the file key, the form the seeding writes and the
// forward sync reads, whatever the case of the name on disk.
Result<void> Syncer::cache_source_file(std::string_view relative) {
  auto path = resolve_key_path(root_, relative);
  if (!path) return fail(std::move(path.error()));
  if (!*path || !is_text_source(**path)) return {};
  auto text = read_text_file(**path);
  if (!text) return fail(std::move(text.error()));
  if (!*text) return {};  // gone since it was resolved
  const std::string hash = sha256_hex(**text);
  return with_index(
      [&](Indexer& index) { return index.upsert_source_cache(normalize_path_key(relative), **text, hash); });
}

Result<void> Syncer::uncache_source_file(std::string_view relative) {
  return with_index([&](Indexer& index) { return index.delete_source_cache(normalize_path_key(relative)); });
}

// Files are read without the index lock, so the other holder of this
// Syncer can use the index between the scan and the writes.
Result<std::vector<FileRecord>> Syncer::seed_source_cache() {
  auto scanned = with_index([](Indexer& index) { return index.full_scan(); });
  if (!scanned) return scanned;

  std::vector<CacheEntry> entries;
  KeyResolver resolver(root_);
  for (const FileRecord& file : *scanned) {
    if (!is_text_source(file.relative_path)) continue;
    auto text = read_source(resolver, file.relative_path);
    if (!text) {
      log::warn(kTarget, "Failed to read {} for cache seed: {}", file.relative_path, text.error().message());
      continue;
    }
    std::string hash = sha256_hex(*text);
    entries.push_back({file.relative_path, std::move(*text), std::move(hash)});
  }
  if (entries.empty()) return scanned;

  auto written = with_index([&](Indexer& index) -> Result<void> {
    for (const CacheEntry& entry : entries) {
      if (auto stored = index.upsert_source_cache(entry.key, entry.content, entry.hash); !stored) return stored;
    }
    return {};
  });
  if (!written) return fail(std::move(written.error()));
  return scanned;
}

}  // namespace tavio
