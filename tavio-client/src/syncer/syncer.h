#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/folder_id.h"
#include "base/mutex.h"
#include "indexer/file_record.h"
#include "indexer/indexer.h"
#include "syncer/structure_sync.h"
#include "syncer/upload_state.h"

namespace tavio {

namespace api {
class ApiClient;
}
class KeyResolver;

// What re-indexing one changed file found.
struct ChangedFile {
  bool needs_sync = false;  // the row now waits for upload
  bool is_new = false;      // the index learned of the file in this call
};

// Locking: the index is protected by indexer_mutex_, the build trigger's
// state by trigger_mutex_; neither is held across a request to the service.
//
// The sync engine over one bound folder. A running watch shares one Syncer
// between its loop and its build-trigger poller (hold it in a shared_ptr).
class Syncer {
 public:
  using Clock = std::chrono::steady_clock;
  // The monotonic clock of the build trigger; tests pass their own.
  using Now = std::function<Clock::time_point()>;

  // `structure_lock` serialises the structure step with the application's
  // structure edits; they must share one.
  Syncer(std::shared_ptr<const api::ApiClient> api, Indexer indexer, std::filesystem::path root, Now now = Clock::now,
         std::shared_ptr<Mutex> structure_lock = std::make_shared<Mutex>());
  Syncer(const Syncer&) = delete;
  Syncer& operator=(const Syncer&) = delete;

  const std::filesystem::path& root() const { return root_; }
  const UploadState& upload_state() const { return upload_state_; }

  // --- Full sync -----------------------------------------------------------
  // Structure step, orphan cleanup, uploads, cached-page push, deferred
  // build. The number of files synced; fails only when the index cannot list
  // the unsynced files or mark one synced.
  Result<std::size_t> sync_all();
  // The full sync's own way of reconcile_structure.
  Result<void> sync_structure();
  // Reconciles the stored project structure with the server's copy, the
  // way `way` says; the structure that results (the stored one when a
  // failed request was only warned of).
  Result<ProjectStructure> reconcile_structure(const StructureSyncWay& way);
  // Deletes remote files whose local file is proven absent; the count.
  Result<std::size_t> cleanup_orphans();
  // One outcome per record, in order; never fails as a whole.
  std::vector<Result<void>> upload_batch(std::span<const FileRecord> files);
  Result<void> sync_cached_pages();

  // Full scan, then stores the text of every text source in the source
  // cache; the scanned records.
  Result<std::vector<FileRecord>> seed_source_cache();

  // Remote deletions that a check could not prove right are held in the
  // index (Indexer::held_deletions) until the owner confirms them here:
  // deletes on the service the held files among `keys` that are still gone
  // from the bound folder and forgets them; a held file that is back is
  // only released, for the sync to upload. The number deleted.
  Result<std::size_t> confirm_held_deletions(std::span<const std::string> keys);

  // --- Change handlers of the watch ----------------------------------------
  Result<ChangedFile> index_changed_file(const std::filesystem::path& path);
  // The removed paths of one watch batch, "/"-separated as on disk ("" is
  // the bound folder itself). Deletes the indexed files they took, on the
  // service and in the index, unless the batch is held back.
  Result<void> handle_folder_deleted(const std::vector<std::string>& removed);
  Result<void> delete_remote(std::string_view key);
  Result<void> cache_source_file(std::string_view relative);
  Result<void> uncache_source_file(std::string_view relative);

  // Carries edits of known text sources into the service's current copies
  // of the cached pages; an edit it cannot carry into every page that shows
  // it records a change, for the build to bring it.
  Result<void> forward_sync(std::span<const std::filesystem::path> paths);

  // --- Build trigger -------------------------------------------------------
  void record_change();
  // The job id of a requested build; none when nothing is due or uploads
  // are active (then the build is deferred).
  Result<std::optional<std::string>> maybe_trigger_architect();
  // Runs a deferred build once no upload is active; logs its own failures.
  void trigger_deferred_architect();

 private:
  // Runs `step` on the index under the index lock.
  template <class Step>
  auto with_index(Step step) EXCLUDES(indexer_mutex_) {
    MutexLock lock(indexer_mutex_);
    return step(indexer_);
  }

  // Lets a check made again before each delete cost one lookup.
  struct AbsenceProof {
    std::filesystem::path witness;  // a file that showed the folder is not empty
  };
  // Why the bound folder cannot prove a local file absent now; none when it
  // can. `seen` is the caller's resolver of this same moment, whose lookups
  // the check shares; without it the check looks afresh.
  std::optional<std::string> absence_unproven(AbsenceProof& proof, KeyResolver* seen = nullptr);
  // Why the folder at the root is not the one bound there, if it is not.
  std::optional<std::string> bound_folder_unproven();
  // The identity the root was bound with; a root bound before identities
  // were kept is recorded as it was when this engine was made.
  Result<FolderIdentity> bound_identity();
  // Judges, before a full scan drops the rows of files that are gone, what
  // those rows show; deletions it cannot prove right are held.
  Result<void> hold_lost_before_scan();
  Result<std::unordered_set<std::string>> held_keys();
  // Keeps the keys' remote files for the owner to confirm; logs the reason.
  Result<void> hold_deletions(std::span<const std::string> keys, const std::string& reason);

  bool change_due() REQUIRES(trigger_mutex_);
  Result<std::size_t> upload_unsynced(std::span<const FileRecord> files);
  Result<void> upload_one(KeyResolver& resolver, const FileRecord& file, std::string_view upload_url,
                          std::string_view hash);

  // Steps of reconcile_structure, which holds the structure lock across them.
  Result<ProjectStructure> create_structure(const StructureSyncWay& way, const StructureSyncWay::FirstStructure& first)
      REQUIRES(*structure_lock_);
  Result<ProjectStructure> push_first_structure(const StructureSyncWay& way, const StructureSyncWay::FirstPush& first,
                                                StoredProjectStructure& local) REQUIRES(*structure_lock_);
  Result<ProjectStructure> push_structure_changes(const StructureSyncWay& way, StoredProjectStructure& local,
                                                  std::int64_t base_version) REQUIRES(*structure_lock_);
  Result<void> save_server_structure(const ProjectStructure& structure, std::int64_t version, std::string_view text)
      REQUIRES(*structure_lock_);
  Result<void> mark_structure_pushed(std::int64_t local_version, std::int64_t new_version, std::string_view text)
      REQUIRES(*structure_lock_);

  // Steps of forward_sync.
  struct ManifestInUse {
    ChunkManifest manifest;
    bool replaced = false;  // the stored manifest was of another build, or none was stored
  };
  Result<std::optional<ManifestInUse>> current_chunk_manifest();
  bool build_unchanged(std::string_view build_id);
  std::optional<std::string> read_page_again(CachedPageKind kind, const std::string& path);
  void cache_source_or_warn(std::string_view key, std::string_view relative);
  Result<std::optional<std::string>> last_seen_text(const std::string& key, std::string_view text);

  const std::filesystem::path root_;
  const std::optional<FolderIdentity> root_id_;  // the bound folder when this engine was made
  const std::shared_ptr<const api::ApiClient> api_;
  Mutex indexer_mutex_;
  Indexer indexer_ GUARDED_BY(indexer_mutex_);
  const Now now_;
  const std::shared_ptr<Mutex> structure_lock_;

  Mutex trigger_mutex_;
  std::optional<Clock::time_point> last_change_ GUARDED_BY(trigger_mutex_);
  bool architect_pending_ GUARDED_BY(trigger_mutex_) = false;
  bool architect_deferred_ GUARDED_BY(trigger_mutex_) = false;

  UploadState upload_state_;
};

}  // namespace tavio
