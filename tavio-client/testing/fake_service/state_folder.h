#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/mutex.h"
#include "fake_service/state.h"
#include "fake_service/state_db.h"

namespace tavio::testing::fake {

// Locking: the database and what its rows hold are protected by mutex_,
// which is taken before the state's own mutex, never after it; blobs are
// written under neither.
//
// The service's state kept in a folder across restarts: `state.db` holds
// everything but the files' bytes, a row for each field of the state's and
// the sites' field tables, for each entry of their Keyed fields and for each
// file; the bytes go once each into `blobs/`, named by their SHA-256. A save
// writes the rows that changed since the one before, in one transaction.
class StateFolder {
 public:
  explicit StateFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Reads the saved state into `state`, which is empty; from then on its
  // changes are noted for the saves. A state.db that cannot be opened or
  // read is moved aside, with its -wal and -shm files, to state.db.corrupt
  // (or the first free name after it), with a message on standard error, and
  // the service starts empty. A state.json of earlier services is then taken
  // in, in one transaction, and renamed state.json.imported; one that cannot
  // be read is moved aside to state.json.corrupt likewise. Failing those, the
  // error.
  Result<void> load(State& state);
  // Writes what changed since the last save; after a failure, the next save
  // writes everything.
  Result<void> save(State& state);

 private:
  // A file to be saved (none: to be removed), its blob once written.
  struct FileChange {
    std::string user_id;
    std::string path;
    std::optional<File> file;
    std::string blob;
  };

  Result<void> open_database(State& state) REQUIRES(mutex_);
  Result<void> read_database(State& state) REQUIRES(mutex_);
  Result<void> take_in_json(State& state) REQUIRES(mutex_);
  // `written`: the changes whose blobs were written by the caller.
  Result<void> write_changes(State& state, std::span<const FileChange> written) REQUIRES(mutex_);
  Result<void> write_rows(StateChanges& changes, std::vector<FileChange>& files, std::span<const FileChange> written)
      REQUIRES(mutex_);
  Result<void> write_blobs(std::vector<FileChange>& files, std::span<const FileChange> written);
  void collect(State& state, StateChanges& changes, std::vector<FileChange>& files) REQUIRES(mutex_, state.mutex);
  void hold_as_written(State& state) REQUIRES(mutex_, state.mutex);

  const std::filesystem::path folder_;
  Mutex mutex_;
  std::optional<StateDb> db_ GUARDED_BY(mutex_);
  // What the rows hold of the service's fields (as JSON text) and of each
  // site's (its Keyed fields left empty), to tell which fields changed.
  std::map<std::string, std::string> written_fields_ GUARDED_BY(mutex_);
  std::map<std::string, Site> written_sites_ GUARDED_BY(mutex_);
  // The rows may not hold the state: the next save replaces them all.
  bool rewrite_ GUARDED_BY(mutex_) = false;
  std::atomic<bool> blob_folder_made_{false};
};

}  // namespace tavio::testing::fake
