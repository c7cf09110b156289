#include <unordered_set>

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
  auto local = resolver.exists(key);
  return local && !*local;
}

// The indexed files that one removed path took with it.
struct Removal {
  std::string key;
  bool folder = false;  // the files are below the key
  std::vector<const IndexedKey*> files;
};

}  // namespace

Result<ChangedFile> Syncer::index_changed_file(const std::filesystem::path& path, KeyResolver& pass) {
  auto relative = relative_to(path, root_);
  if (!relative) return fail(path_not_under_root_error(path, root_));
  const std::string key = path_key(*relative);

  return with_index([&](Indexer& index) -> Result<ChangedFile> {
    auto before = TRY(index.file_record(key));
    auto after = TRY(index.index_file(path, pass));
    if (!after) return ChangedFile{};
    return ChangedFile{.needs_sync = !after->synced, .is_new = !before};
  });
}

// A removed folder takes every indexed file below it (by key prefix, so
// "docs" never takes "docsx/"); any other path takes the indexed file of its
// key, if there is one, so a folder path is never sent for deletion. Files
// whose key still names something on disk keep their remote copy and row,
// and so do held ones, which wait for the owner's confirmation.
Result<void> Syncer::handle_folder_deleted(const std::vector<std::string>& removed, KeyResolver& pass) {
  auto rows = TRY(with_index([](Indexer& index) { return index.indexed_keys(); }));
  const std::unordered_set<std::string> held = TRY(held_keys());
  std::unordered_set<std::string_view> taken;
  std::vector<Removal> removals;
  for (const std::string& relative : removed) {
    Removal removal{.key = normalize_path_key(relative), .folder = false, .files = {}};
    const std::string prefix = removal.key.empty() ? "" : removal.key + "/";
    for (const IndexedKey& row : rows) {
      const std::string key = normalize_path_key(row.key);
      const bool below = key.starts_with(prefix) && key != removal.key;
      if ((!below && key != removal.key) || taken.contains(row.key) || held.contains(row.key)) continue;
      if (!gone_from_disk(pass, row.key)) continue;
      removal.folder = removal.folder || below;
      removal.files.push_back(&row);
      taken.insert(row.key);
    }
    if (!removal.files.empty()) removals.push_back(std::move(removal));
  }
  if (removals.empty()) return {};

  // Judged on the folder as a whole, not on this batch alone: the files of
  // one removal may come in several batches.
  AbsenceProof proof;
  if (auto reason = absence_unproven(proof, &pass)) {
    std::vector<std::string> keys;
    for (const Removal& removal : removals) {
      for (const IndexedKey* file : removal.files) keys.push_back(file->key);
    }
    return hold_deletions(keys, *reason);
  }

  for (const Removal& removal : removals) {
    if (!removal.folder) {
      if (auto deleted = delete_remote(removal.files.front()->key); !deleted) {
        log::warn(kSyncerLog, "Failed to delete from server: {}", deleted.error().message());
      }
      continue;
    }
    log::info(kSyncerLog, "Folder deleted: {} - removing {} files", removal.key, removal.files.size());
    for (const IndexedKey* file : removal.files) {
      if (auto deleted = delete_remote(file->key); !deleted) {
        log::warn(kSyncerLog, "Failed to delete {} from server: {}", file->key, deleted.error().message());
      }
    }
  }
  return with_index([&](Indexer& index) -> Result<void> {
    for (const Removal& removal : removals) {
      for (const IndexedKey* file : removal.files) TRY(index.remove_file(file->key));
    }
    return {};
  });
}

Result<void> Syncer::delete_remote(std::string_view key) { return api_->delete_file(remote_path(key)); }

}  // namespace tavio
