#include "api/client.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "indexer/key_path.h"
#include "syncer/syncer.h"
#include "text/keys.h"

namespace tavio {
namespace {

// The path below `root`, compared whole component by whole component; none
// when it does not lie under it.
std::optional<std::filesystem::path> relative_to(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) break;  // a trailing "/"
    if (p == path.end() || *p != *r) return std::nullopt;
  }
  std::filesystem::path relative;
  for (; p != path.end(); ++p) relative /= *p;
  return relative;
}

// Whether nothing on disk has the key any more. A rename that changes only
// letter case removes a path whose key still names a file; a key that cannot
// be looked up is no proof either.
bool gone_from_disk(KeyResolver& resolver, std::string_view key) {
  auto local = resolver.resolve(key);
  return local && !*local;
}

}  // namespace

Result<ChangedFile> Syncer::index_changed_file(const std::filesystem::path& path) {
  auto relative = relative_to(path, root_);
  if (!relative) return fail(path_not_under_root_error(path, root_));
  const std::string key = path_key(*relative);

  return with_index([&](Indexer& index) -> Result<ChangedFile> {
    auto before = TRY(index.file_record(key));
    auto after = TRY(index.index_file(path));
    if (!after) return ChangedFile{};
    return ChangedFile{.needs_sync = !after->synced, .is_new = !before};
  });
}

// A removed folder takes every indexed file below it (by key prefix, so
// "docs/" never takes "docsx/"); anything else is one file. Files whose key
// still names something on disk keep their remote copy and their row.
Result<void> Syncer::handle_folder_deleted(std::string_view relative) {
  const std::string key = normalize_path_key(relative);
  const std::string prefix = key + "/";
  auto files = TRY(with_index([](Indexer& index) { return index.all_files(); }));
  KeyResolver resolver(root_);
  std::vector<std::string> keys;
  for (const FileRecord& file : files) {
    if (normalize_path_key(file.relative_path).starts_with(prefix) && gone_from_disk(resolver, file.relative_path)) {
      keys.push_back(file.relative_path);
    }
  }

  if (keys.empty()) {
    if (!gone_from_disk(resolver, key)) return {};
    if (auto removed = delete_remote(key); !removed) {
      log::warn(kSyncerLog, "Failed to delete from server: {}", removed.error().message());
    }
    return with_index([&](Indexer& index) { return index.remove_file(key); });
  }

  log::info(kSyncerLog, "Folder deleted: {} - removing {} files", key, keys.size());
  for (const std::string& file : keys) {
    if (auto removed = delete_remote(file); !removed) {
      log::warn(kSyncerLog, "Failed to delete {} from server: {}", file, removed.error().message());
    }
  }
  return with_index([&](Indexer& index) -> Result<void> {
    for (const std::string& file : keys) {
      TRY(index.remove_file(file));
    }
    return {};
  });
}

Result<void> Syncer::delete_remote(std::string_view key) { return api_->delete_file(remote_path(key)); }

}  // namespace tavio
