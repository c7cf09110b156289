#include "watcher/inotify_tree.h"

#include <fmt/format.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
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

// A folder deleted while it is being watched or listed is no error: its
// removal is reported by the notifications of its parent.
bool vanished(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}
bool vanished(const Error& error) {
  const auto* ec = error.find<std::error_code>();
  return ec != nullptr && vanished(*ec);
}

bool hidden_name(const fs::path& path) { return path.filename().native().starts_with('.'); }

bool is_within(const fs::path& path, const fs::path& top) {
  return std::mismatch(top.begin(), top.end(), path.begin(), path.end()).first == top.end();
}

}  // namespace

Result<InotifyTree> InotifyTree::open(const fs::path& root) {
  UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd.valid()) return fail(os_error("Cannot set up file-system notifications", errno));
  InotifyTree tree(std::move(fd), root);
  auto wd = TRY(tree.watch_tree(root, 0, nullptr));
  tree.root_wd_ = wd;
  return tree;
}

Result<int> InotifyTree::watch_folder(const fs::path& folder, uint32_t extra_flags) {
  int wd = inotify_add_watch(fd_.get(), folder.c_str(), kWatchedEvents | extra_flags);
  if (wd < 0) {
    int code = errno;
    if (code == ENOSPC) {
      return fail(Error::with_payload(
          fmt::format("Cannot watch {}: the system limit of {} inotify watches is reached; raise "
                      "fs.inotify.max_user_watches ({}) to watch this folder",
                      folder.string(), watch_limit(), kWatchLimitFile),
          std::error_code(code, std::generic_category())));
    }
    return fail(os_error(fmt::format("Cannot watch {}", folder.string()), code));
  }
  folders_.insert_or_assign(wd, folder);
  return wd;
}

Result<int> InotifyTree::watch_tree(const fs::path& top, uint32_t top_flags,
                                    const std::function<void(fs::path)>& found) {
  const int top_wd = TRY(watch_folder(top, top_flags));
  std::vector<fs::path> to_list{top};
  while (!to_list.empty()) {
    fs::path folder = std::move(to_list.back());
    to_list.pop_back();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& entry = it->path();
      if (found) found(entry);
      std::error_code type_ec;
      if (it->symlink_status(type_ec).type() != fs::file_type::directory || hidden_name(entry)) continue;
      // Watched before it is listed, so nothing created in between is missed.
      if (auto wd = watch_folder(entry, IN_DONT_FOLLOW); !wd) {
        if (vanished(wd.error())) continue;
        return fail(std::move(wd).error());
      }
      to_list.push_back(entry);
    }
    if (ec && !vanished(ec)) return fail(os_error(fmt::format("Cannot list {}", folder.string()), ec.value()));
  }
  return top_wd;
}

void InotifyTree::unwatch_tree(const fs::path& top) {
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (is_within(it->second, top)) {
      inotify_rm_watch(fd_.get(), it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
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
    folders_.erase(it);
    return;
  }
  if (event.len == 0) {
    // A sub-folder going away is reported by its parent; only the root has no parent here.
    if (event.wd == root_wd_ && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))) handlers.changed(root_);
    return;
  }

  fs::path path = it->second / event.name;
  handlers.changed(path);
  if (!(event.mask & IN_ISDIR)) return;
  // The watches of a moved folder still carry its old path: drop them and,
  // when it moved within the tree, watch it afresh under its new one.
  if (event.mask & IN_MOVED_FROM) unwatch_tree(path);
  if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && !hidden_name(path)) {
    auto watched = watch_tree(path, IN_DONT_FOLLOW, handlers.changed);
    if (!watched && !vanished(watched.error())) handlers.error(std::move(watched.error()));
  }
}

}  // namespace tavio
