#include <optional>
#include <string>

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
// failure to look deletes nothing. The proof and the entries share one look
// at the folder: each key costs one lookup, each folder at most one listing.
Result<std::size_t> Syncer::cleanup_orphans() {
  log::info(kSyncerLog, "Checking for orphaned remote files...");
  auto remote = TRY(api_->get_manifest());
  if (remote.empty()) {
    log::debug(kSyncerLog, "No remote files to check");
    hold_.release();
    return 0;
  }
  log::debug(kSyncerLog, "Remote has {} files, checking against local folder", remote.size());

  KeyResolver resolver(root_);
  AbsenceProof proof;
  std::optional<std::string> held = absence_unproven(proof, &resolver);
  std::size_t deleted = 0;
  for (std::size_t i = 0; !held && i < remote.size(); ++i) {
    const api::ManifestEntry& entry = remote[i];
    auto local = resolver.exists(normalize_path_key(entry.path));
    if (!local) {
      log::warn(kSyncerLog, "Cannot check {} against the local folder: {}", entry.path, local.error().message());
      continue;
    }
    if (*local) continue;
    held = absence_unproven(proof);  // again: a drive unmounted meanwhile proves nothing more
    if (held) break;

    log::info(kSyncerLog, "Deleting orphaned remote file: {}", entry.path);
    if (auto removed = api_->delete_file(remote_path(entry.path)); !removed) {
      log::warn(kSyncerLog, "Failed to delete {}: {}", entry.path, removed.error().message());
      continue;
    }
    ++deleted;
    log::debug(kSyncerLog, "Deleted: {}", entry.path);
  }
  if (held) {
    hold_deletions(std::move(*held));
  } else {
    hold_.release();
  }

  if (deleted > 0) {
    log::info(kSyncerLog, "Deleted {} orphaned remote file(s)", deleted);
  } else if (!held) {
    log::debug(kSyncerLog, "No orphaned remote files found");
  }
  return deleted;
}

}  // namespace tavio
