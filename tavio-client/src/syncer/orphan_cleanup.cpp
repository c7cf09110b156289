#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "api/client.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "indexer/key_path.h"
#include "syncer/syncer.h"
#include "text/keys.h"

namespace tavio {

// A remote file is deleted only on proof that its local file is absent: the
// key resolves to nothing (not found, or not a folder on the way) in the
// bound folder, while that folder can prove absence at all
// (absence_unproven), looked at again right before each delete. Any other
// failure to look deletes nothing. What the folder cannot prove is held with
// the reason, and a held file waits for the owner's confirmation whatever
// later checks find; it is released once it is back in the folder or gone
// from the service. The proof and the entries share one look at the folder:
// each key costs one lookup, each folder at most one listing.
Result<std::size_t> Syncer::cleanup_orphans(KeyResolver& pass) {
  log::info(kSyncerLog, "Checking for orphaned remote files...");
  auto remote = TRY(api_->get_manifest());
  const std::unordered_set<std::string> held = TRY(held_keys());
  std::unordered_set<std::string> listed;  // the held keys the service still lists
  std::vector<std::string> released;
  auto release_unlisted = [&]() -> Result<void> {
    for (const std::string& key : held) {
      if (!listed.contains(key)) released.push_back(key);
    }
    return with_index([&](Indexer& index) { return index.release_held_deletions(released); });
  };
  if (remote.empty()) {
    log::debug(kSyncerLog, "No remote files to check");
    TRY(release_unlisted());
    return 0;
  }
  log::debug(kSyncerLog, "Remote has {} files, checking against local folder", remote.size());

  AbsenceProof proof;
  std::optional<std::string> unproven = absence_unproven(proof, &pass);
  std::vector<std::string> holding;
  std::size_t deleted = 0;
  for (const api::ManifestEntry& entry : remote) {
    const std::string key = normalize_path_key(entry.path);
    const bool was_held = held.contains(key);
    if (was_held) listed.insert(key);
    auto local = pass.exists(key);
    if (!local) {
      // A folder that cannot prove anything is reported once, by its reason.
      if (!unproven) log::warn(kSyncerLog, "Cannot check {} against the local folder: {}", entry.path, local.error().message());
      continue;
    }
    if (*local) {
      if (was_held) released.push_back(key);
      continue;
    }
    if (was_held) continue;
    if (!unproven) unproven = absence_unproven(proof);  // again: a drive unmounted meanwhile proves nothing more
    if (unproven) {
      holding.push_back(key);
      continue;
    }

    log::info(kSyncerLog, "Deleting orphaned remote file: {}", entry.path);
    if (auto removed = api_->delete_file(remote_path(entry.path)); !removed) {
      log::warn(kSyncerLog, "Failed to delete {}: {}", entry.path, removed.error().message());
      continue;
    }
    ++deleted;
    log::debug(kSyncerLog, "Deleted: {}", entry.path);
  }
  if (unproven) TRY(hold_deletions(holding, *unproven));
  TRY(release_unlisted());

  if (deleted > 0) {
    log::info(kSyncerLog, "Deleted {} orphaned remote file(s)", deleted);
  } else if (!unproven) {
    log::debug(kSyncerLog, "No orphaned remote files found");
  }
  return deleted;
}

}  // namespace tavio
