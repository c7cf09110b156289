#pragma once

#include <filesystem>

#include "base/unique_fd.h"

namespace tavio::testing {

// Counts the times a folder is opened to be listed, through inotify: an open
// of the folder itself is an IN_OPEN event on its watch with no name, while
// the opens of the files in it name them. Looking a name up, or taking its
// metadata, opens nothing.
class FolderReads {
 public:
  // Throws std::runtime_error when the folder cannot be watched.
  explicit FolderReads(const std::filesystem::path& folder);

  // The opens since the watch began or since the last call.
  int take();

 private:
  UniqueFd inotify_;
};

}  // namespace tavio::testing
