#include "watcher/watch_event.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "base/log.h"
#include "base/log_targets.h"

namespace tavio {
namespace {

// Only the components below the watched folder count: a folder bound inside
// ~/.sites is watched like any other. A path outside it counts whole.
bool is_hidden(const std::filesystem::path& folder, const std::filesystem::path& path) {
  // A trailing "/" on the folder adds no component.
  const std::filesystem::path base = folder.has_filename() ? folder : folder.parent_path();
  auto [base_end, below] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
  if (base_end != base.end()) below = path.begin();
  return std::any_of(below, path.end(), [](const auto& component) { return component.native().starts_with('.'); });
}

}  // namespace

std::optional<WatchEvent> classify_watch_path(const std::filesystem::path& folder, std::filesystem::path path) {
  if (is_hidden(folder, path)) return std::nullopt;

  std::error_code ec;
  if (path.filename() == "_page.txt" || std::filesystem::is_directory(path, ec)) {
    log::debug(kWatcherLog, "Structural change detected: {}", path.string());
    return WatchEvent{WatchEventKind::Structural, std::move(path)};
  }

  // Looked at again: the entry may have become a folder since the test above.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return WatchEvent{WatchEventKind::Removed, std::move(path)};
  if (S_ISDIR(info.st_mode)) return WatchEvent{WatchEventKind::Structural, std::move(path)};
  return WatchEvent{WatchEventKind::Changed, std::move(path)};
}

}  // namespace tavio
