#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/unique_fd.h"

struct inotify_event;

namespace tavio {

// The inotify watches over one folder tree: one watch per folder, however
// many names reach it. Links to folders are followed as the folder scan
// follows them: never into a folder that the link's own path passes
// through. Folders whose name begins with "." are left out.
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

  // Watches the folder that `name` reaches, under that name, and every
  // folder below it; `found` sees every entry below. Nothing when the name
  // reaches no folder, or one on its own way (a link back).
  Result<> watch_tree(const std::filesystem::path& name, const std::function<void(std::filesystem::path)>& found);
  // The descriptor of the folder `name` reaches, links followed.
  Result<int> add_watch(const std::filesystem::path& name);
  // Whether the folder is watched under `name` from now on; false as well
  // when it already was.
  Result<bool> watch_name(const std::filesystem::path& name);
  // Whether the folder of watch `wd` is one that `name`'s path passes
  // through above it.
  bool on_the_way(const std::filesystem::path& name, int wd) const;
  // Forgets `name` and the names below it; a folder left without a name is
  // no longer watched.
  void unwatch(const std::filesystem::path& name);
  // After a folder itself moved or went: each of its names that reaches it
  // no longer is reported, and watched afresh if it reaches another folder.
  void recheck_names(int wd, const Handlers& handlers);
  void handle(const ::inotify_event& event, const Handlers& handlers);

  UniqueFd fd_;
  std::filesystem::path root_;
  int root_wd_ = -1;
  // Names are kept as native strings: a path object keeps its components
  // besides, which doubled the memory a large tree takes.
  // The names under the root that reach each watched folder, by watch
  // descriptor: the system gives one folder one descriptor.
  std::unordered_map<int, std::vector<std::string>> folders_;
  // The descriptor of each name.
  std::map<std::string, int, std::less<>> names_;
};

}  // namespace tavio
