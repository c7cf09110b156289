/*
 * Counts this process's inotify watches by finding its inotify descriptors in /proc and adding up
 * the watch lines of each.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace tavio::testing {

// Watches as the kernel lists them for this process.
inline int kernel_watch_count() {
  namespace fs = std::filesystem;
  int watches = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // A link that cannot be read gives an empty path, so its descriptor is skipped.
    if (fs::read_symlink(fd.path(), ec) != "anon_inode:inotify") continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    for (std::string line; std::getline(info, line);) watches += line.starts_with("inotify wd:");
  }
  return watches;
}

}  // namespace tavio::testing
