#pragma once

#include <cstdint>
#include <string>

namespace tavio {

// One row of `held_deletions`: a remote file whose deletion waits for the
// owner's word, because the check that would have deleted it could not
// trust the bound folder.
struct HeldDeletion {
  std::string key;     // the file key; the remote path is "/" followed by it
  std::string reason;  // why the check held it
  int64_t held_at = 0;  // Unix seconds

  bool operator==(const HeldDeletion&) const = default;
};

}  // namespace tavio
