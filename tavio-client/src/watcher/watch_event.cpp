#include "watcher/watch_event.h"

#include <sys/stat.h>

#include <system_error>

#include "base/log.h"
#include "base/log_targets.h"

namespace tavio {
namespace {

bool is_hidden(const std::filesystem::path& path) {
  for (const auto& component : path) {
    if (component.native().starts_with('.')) return true;
  }
  return false;
}

}  // namespace

std::optional<WatchEvent> classify_watch_path(std::filesystem::path path) {
  if (is_hidden(path)) return std::nullopt;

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
