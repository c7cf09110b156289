#include <string>
#include <unordered_set>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "indexer/key_path.h"
#include "syncer/syncer.h"
#include "text/keys.h"

namespace tavio {

Result<void> Syncer::hold_deletions(std::span<const std::string> keys, const std::string& reason) {
  log::warn(kSyncerLog, "Holding remote deletions: {}", reason);
  return with_index([&](Indexer& index) { return index.hold_deletions(keys, reason); });
}

Result<std::unordered_set<std::string>> Syncer::held_keys() {
  auto held = TRY(with_index([](Indexer& index) { return index.held_deletions(); }));
  std::unordered_set<std::string> keys;
  for (HeldDeletion& row : held) keys.insert(std::move(row.key));
  return keys;
}

// Runs before the scan, whose stale-row pass would leave only the files still
// there for the proof to count. The hold is stored before any row goes, so
// neither a failed request nor a restart carries the deletions out later.
Result<void> Syncer::hold_lost_before_scan() {
  auto rows = TRY(with_index([](Indexer& index) { return index.indexed_keys(); }));
  KeyResolver resolver(root_);
  std::vector<std::string> lost;
  for (const IndexedKey& row : rows) {
    if (!row.synced) continue;
    auto there = resolver.exists(row.key);
    if (there && !*there) lost.push_back(row.key);
  }
  if (lost.empty()) {
    // A first sync of the root records what is bound there; when it cannot,
    // the next check tries again.
    if (root_id_) (void)bound_identity();
    return {};
  }
  AbsenceProof proof;
  auto reason = absence_unproven(proof, &resolver);
  if (!reason) return {};
  return hold_deletions(lost, *reason);
}

Result<std::size_t> Syncer::confirm_held_deletions(std::span<const std::string> keys) {
  const std::unordered_set<std::string> held = TRY(held_keys());
  KeyResolver resolver(root_);
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> released;
  std::vector<std::string> deleted;
  for (const std::string& key : keys) {
    if (!held.contains(key) || !seen.insert(key).second) continue;
    auto local = resolver.exists(key);
    if (!local) {
      log::warn(kSyncerLog, "Cannot check {} against the local folder: {}", key, local.error().message());
      continue;
    }
    if (*local) {  // back again: the sync uploads it
      released.push_back(key);
      continue;
    }
    log::info(kSyncerLog, "Deleting confirmed remote file: {}", remote_path(key));
    if (auto removed = delete_remote(key); !removed) {
      log::warn(kSyncerLog, "Failed to delete {}: {}", remote_path(key), removed.error().message());
      continue;
    }
    deleted.push_back(key);
  }
  TRY(with_index([&](Indexer& index) -> Result<void> {
    for (const std::string& key : deleted) TRY(index.remove_file(key));
    released.insert(released.end(), deleted.begin(), deleted.end());
    return index.release_held_deletions(released);
  }));
  if (!deleted.empty()) log::info(kSyncerLog, "Deleted {} confirmed remote file(s)", deleted.size());
  return deleted.size();
}

}  // namespace tavio
