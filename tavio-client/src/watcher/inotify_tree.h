#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <unordered_map>

#include "base/error.h"
#include "base/unique_fd.h"

struct inotify_event;

namespace tavio {

// The inotify watches over one folder tree: one watch per folder. Folders
// whose name begins with "." are left out, and symbolic links below the
// root are not followed (a link loop would otherwise never end).
class InotifyTree {
 public:
  // Watches `root` and every folder below it. Fails when any folder cannot
  // be watched, the system's watch limit included; then nothing is watched.
  static Result<InotifyTree> open(const std::filesystem::path& root);

  struct Handlers {
    std::function<void(std::filesystem::path)> changed;  // a path that had a notification
    std::function<void(Error)> error;                    // a problem while watching; watching goes on
  };

  // Reads the notifications waiting on `fd()`, reports the paths they name
  // and keeps the watches in step with folders that come and go. A new
  // folder's content is reported too, as it may have been filled before its
  // watch was in place. Fails only when the notifications cannot be read.
  Result<> read_events(const Handlers& handlers);

  int fd() const { return fd_.get(); }

 private:
  InotifyTree(UniqueFd fd, std::filesystem::path root) : fd_(std::move(fd)), root_(std::move(root)) {}

  Result<int> watch_folder(const std::filesystem::path& folder, uint32_t extra_flags);
  // Watches `top` and every folder below it; `found` sees every entry below
  // `top`. The watch descriptor of `top`.
  Result<int> watch_tree(const std::filesystem::path& top, uint32_t top_flags,
                         const std::function<void(std::filesystem::path)>& found);
  void unwatch_tree(const std::filesystem::path& top);
  void handle(const ::inotify_event& event, const Handlers& handlers);

  UniqueFd fd_;
  std::filesystem::path root_;
  int root_wd_ = -1;
  std::unordered_map<int, std::filesystem::path> folders_;  // by watch descriptor
};

}  // namespace tavio
