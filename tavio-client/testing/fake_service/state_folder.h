#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "base/error.h"
#include "base/mutex.h"
#include "fake_service/state.h"

namespace tavio::testing::fake {

// Locking: the names of the blobs written so far are protected by mutex_,
// which is taken before the state's own mutex, never after it.
//
// The service's state kept in a folder across restarts: `state.json` holds
// everything but the files' bytes, which go once each into `blobs/`, named
// by their SHA-256. Every write replaces its file atomically.
class StateFolder {
 public:
  explicit StateFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Reads the saved state into `state`, which is empty; nothing saved yet
  // leaves it so. A state file that cannot be read is moved aside to
  // state.json.corrupt (or the first free name after it), with a message on
  // standard error, and the service starts empty; failing that, the error.
  Result<void> load(State& state);
  // Writes the whole state.
  Result<void> save(State& state);

 private:
  Result<void> read(State& state, const std::filesystem::path& state_file);

  const std::filesystem::path folder_;
  Mutex mutex_;
  // The bytes of every file saved, by the name of their blob; held so that
  // a file's bytes are hashed once, not on every save.
  std::map<SharedBytes, std::string> blobs_ GUARDED_BY(mutex_);
};

}  // namespace tavio::testing::fake
