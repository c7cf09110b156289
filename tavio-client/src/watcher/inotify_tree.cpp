#include "watcher/inotify_tree.h"

#include <fmt/format.h>
#include <sys/inotify.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/os_error.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWatchedEvents = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

constexpr const char* kWatchLimitFile = "/proc/sys/fs/inotify/max_user_watches";
// Inside a user namespace (a container) a lower limit of its own may apply.
constexpr const char* kNamespaceWatchLimitFile = "/proc/sys/user/max_inotify_watches";

// The lowest of the limits that apply.
std::string watch_limit() {
  std::optional<long> lowest;
  for (const char* file : {kWatchLimitFile, kNamespaceWatchLimitFile}) {
    long value = 0;
    if ((std::ifstream(file) >> value) && (!lowest || value < *lowest)) lowest = value;
  }
  return lowest ? std::to_string(*lowest) : "unknown";
}

// An entry that is gone, or that leads to no folder (a link to a file, a
// broken link, a loop of links), while it is being watched or listed is no
// error: a removal is reported by the notifications of its parent.
bool vanished(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
         ec == std::errc::too_many_symbolic_link_levels;
}
bool vanished(const Error& error) {
  const auto* ec = error.find<std::error_code>();
  return ec != nullptr && vanished(*ec);
}

bool hidden_name(const fs::path& path) { return path.filename().native().starts_with('.'); }

}  // namespace

Result<InotifyTree> InotifyTree::open(const fs::path& root) {
  UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd.valid()) return fail(os_error("Cannot set up file-system notifications", errno));
  InotifyTree tree(std::move(fd), root);
  // A trailing "/" adds no component: the names of the root's entries are
  // then found below its own.
  const fs::path top = root.has_filename() ? root : root.parent_path();
  TRY(tree.watch_tree(top, nullptr));
  tree.root_wd_ = tree.names_.at(top.native());
  return tree;
}

Result<int> InotifyTree::add_watch(const fs::path& name) {
  const int wd = inotify_add_watch(fd_.get(), name.c_str(), kWatchedEvents);
  if (wd >= 0) return wd;
  int code = errno;
  if (code == ENOSPC) {
    return fail(Error::with_payload(
        fmt::format("Cannot watch {}: the system limit of {} inotify watches is reached; raise "
                    "fs.inotify.max_user_watches ({}) to watch this folder",
                    name.string(), watch_limit(), kWatchLimitFile),
        std::error_code(code, std::generic_category())));
  }
  return fail(os_error(fmt::format("Cannot watch {}", name.string()), code));
}

// The system follows a link to a folder and gives a folder it watches
// already the same descriptor, so that no folder is watched twice.
Result<bool> InotifyTree::watch_name(const fs::path& name) {
  int wd = TRY(add_watch(name));
  if (auto known = names_.find(name.native()); known != names_.end()) {
    if (known->second == wd) return false;
    // It reached another folder before; forgetting that may end the watch
    // just given, when the folder was reached only below the name.
    unwatch(name);
    wd = TRY(add_watch(name));
  }
  // A folder on the way is watched already, so nothing is left to undo.
  if (on_the_way(name, wd)) return false;
  folders_[wd].push_back(name.native());
  names_.emplace(name.native(), wd);
  return true;
}

bool InotifyTree::on_the_way(const fs::path& name, int wd) const {
  // Every name above a watched one is watched, up to the root, whose
  // parent is none.
  for (std::string_view above = name.native();;) {
    const std::size_t slash = above.rfind('/');
    if (slash == std::string_view::npos) return false;
    above = above.substr(0, slash);
    auto at = names_.find(above);
    if (at == names_.end()) return false;
    if (at->second == wd) return true;
  }
}

Result<> InotifyTree::watch_tree(const fs::path& name, const std::function<void(fs::path)>& found) {
  if (!TRY(watch_name(name))) return {};
  std::vector<fs::path> to_list{name};
  while (!to_list.empty()) {
    fs::path folder = std::move(to_list.back());
    to_list.pop_back();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& entry = it->path();
      if (found) found(entry);
      std::error_code type_ec;
      const fs::file_type type = it->symlink_status(type_ec).type();
      if ((type != fs::file_type::directory && type != fs::file_type::symlink) || hidden_name(entry)) continue;
      // Watched before it is listed, so nothing created in between is missed.
      auto watched = watch_name(entry);
      if (!watched) {
        if (vanished(watched.error())) continue;  // a link to no folder, too
        return fail(std::move(watched).error());
      }
      if (*watched) to_list.push_back(entry);
    }
    if (ec && !vanished(ec)) return fail(os_error(fmt::format("Cannot list {}", folder.string()), ec.value()));
  }
  return {};
}

void InotifyTree::unwatch(const fs::path& name) {
  auto forget = [&](decltype(names_)::iterator it) {
    auto folder = folders_.find(it->second);
    if (folder != folders_.end()) {
      std::erase(folder->second, it->first);
      if (folder->second.empty()) {
        inotify_rm_watch(fd_.get(), folder->first);
        folders_.erase(folder);
      }
    }
    return names_.erase(it);
  };
  if (auto it = names_.find(name.native()); it != names_.end()) forget(it);
  // The names below it are the ones that begin with it and a "/".
  const std::string below = (name / "").native();
  for (auto it = names_.lower_bound(below); it != names_.end() && it->first.starts_with(below);) it = forget(it);
}

void InotifyTree::recheck_names(int wd, const Handlers& handlers) {
  const std::vector<std::string> names = folders_.at(wd);
  for (const std::string& name : names) {
    const int now = inotify_add_watch(fd_.get(), name.c_str(), kWatchedEvents);
    if (now == wd) continue;
    // A watch that this look made is made again below, if at all.
    if (now >= 0 && !folders_.contains(now)) inotify_rm_watch(fd_.get(), now);
    handlers.changed(name);
    unwatch(name);
    if (now < 0) continue;
    auto watched = watch_tree(name, handlers.changed);
    if (!watched && !vanished(watched.error())) handlers.error(std::move(watched.error()));
  }
}

Result<> InotifyTree::read_events(const Handlers& handlers) {
  // One read per call: the caller's wait in between also sees its stop signal
  // when notifications keep coming.
  alignas(inotify_event) char buffer[64 * 1024];
  ssize_t length = ::read(fd_.get(), buffer, sizeof buffer);
  if (length < 0 && (errno == EAGAIN || errno == EINTR)) return {};
  if (length < 0) return fail(os_error("Cannot read file-system notifications", errno));
  for (ssize_t offset = 0; offset < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    handle(*event, handlers);
  }
  return {};
}

void InotifyTree::handle(const inotify_event& event, const Handlers& handlers) {
  if (event.mask & IN_Q_OVERFLOW) {
    handlers.error(Error("Too many file-system notifications at once: the notification queue overflowed and changes "
                         "were missed"));
    return;
  }
  auto it = folders_.find(event.wd);
  if (it == folders_.end()) return;
  if (event.mask & IN_IGNORED) {
    const std::vector<std::string> names = std::move(it->second);
    folders_.erase(it);
    for (const std::string& name : names) unwatch(name);
    return;
  }
  if (event.len == 0) {
    if (!(event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))) return;
    // A folder below the root going away is reported by its parent, under
    // its own name; a link to it has no such report.
    if (event.wd == root_wd_) {
      handlers.changed(root_);
    } else {
      recheck_names(event.wd, handlers);
    }
    return;
  }

  // Once for each name of the folder. What the entry reached before, as a
  // folder or a link to one, goes with a removed or replaced entry; the
  // watches of a moved folder still carry its old names, so it is watched
  // afresh under its new one.
  const std::vector<std::string> names = it->second;
  for (const std::string& folder : names) {
    fs::path path = fs::path(folder) / event.name;
    handlers.changed(path);
    if (event.mask & (IN_DELETE | IN_MOVED_FROM)) unwatch(path);
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && !hidden_name(path)) {
      auto watched = watch_tree(path, handlers.changed);
      if (!watched && !vanished(watched.error())) handlers.error(std::move(watched.error()));
    }
  }
}

}  // namespace tavio
