#pragma once

#include <filesystem>
#include <optional>

namespace tavio {

enum class WatchEventKind {
  Changed,     // a file was created or modified
  Removed,     // the path no longer exists
  Structural,  // a folder, or a file named "_page.txt", changed
};

struct WatchEvent {
  WatchEventKind kind;
  std::filesystem::path path;  // absolute, below the watched folder as it was given

  friend bool operator==(const WatchEvent&, const WatchEvent&) = default;
};

// Sorts one settled path below the watched `folder` into its kind by looking
// at the file system now. None for a hidden path: one with any component
// below the folder that begins with ".".
std::optional<WatchEvent> classify_watch_path(const std::filesystem::path& folder, std::filesystem::path path);

}  // namespace tavio
