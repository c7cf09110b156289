#include <system_error>

#include "api/client.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "indexer/key_path.h"
#include "syncer/syncer.h"
#include "text/keys.h"
#include "text/quote.h"

namespace tavio {
namespace {

// Only a folder that is there can prove a file absent. An empty one cannot
// either: it is what an unmounted drive or a cleared sync folder looks like,
// and taking it at its word would delete the whole site.
bool folder_can_prove_absence(const std::filesystem::path& root) {
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) return false;
  std::filesystem::directory_iterator entries(root, ec);
  return !ec && entries != std::filesystem::directory_iterator();
}

}  // namespace

// A remote file is deleted only on proof that its local file is absent: the
// key resolves to nothing (not found, or not a folder on the way) in the
// listings of a bound folder that exists and is not empty, looked at again
// right before each delete. Any other failure to look deletes nothing. Each
// folder is listed once per check, however many remote files it holds.
Result<std::size_t> Syncer::cleanup_orphans() {
  log::info(kSyncerLog, "Checking for orphaned remote files...");
  auto remote = TRY(api_->get_manifest());
  if (remote.empty()) {
    log::debug(kSyncerLog, "No remote files to check");
    return 0;
  }
  log::debug(kSyncerLog, "Remote has {} files, checking against local folder", remote.size());

  auto folder_missing = [&] {
    if (folder_can_prove_absence(root_)) return false;
    log::warn(kSyncerLog, "Bound folder {} is missing or empty; no remote file is deleted", quote_text(root_.native()));
    return true;
  };
  std::size_t deleted = 0;
  KeyResolver resolver(root_, KeyResolver::Lookup::Listing);
  bool proven = !folder_missing();
  for (std::size_t i = 0; proven && i < remote.size(); ++i) {
    const api::ManifestEntry& entry = remote[i];
    auto local = resolver.resolve(normalize_path_key(entry.path));
    if (!local) {
      log::warn(kSyncerLog, "Cannot check {} against the local folder: {}", entry.path, local.error().message());
      continue;
    }
    if (*local) continue;
    if (folder_missing()) break;

    log::info(kSyncerLog, "Deleting orphaned remote file: {}", entry.path);
    if (auto removed = api_->delete_file(remote_path(entry.path)); !removed) {
      log::warn(kSyncerLog, "Failed to delete {}: {}", entry.path, removed.error().message());
      continue;
    }
    ++deleted;
    log::debug(kSyncerLog, "Deleted: {}", entry.path);
  }

  if (deleted > 0) {
    log::info(kSyncerLog, "Deleted {} orphaned remote file(s)", deleted);
  } else {
    log::debug(kSyncerLog, "No orphaned remote files found");
  }
  return deleted;
}

}  // namespace tavio
