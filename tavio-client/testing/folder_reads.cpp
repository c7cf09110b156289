#include "folder_reads.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tavio::testing {

FolderReads::FolderReads(const std::filesystem::path& folder)
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  // The closes come between the opens, so that no two opens in a row are
  // merged into one event.
  if (!inotify_.valid() || ::inotify_add_watch(inotify_.get(), folder.c_str(), IN_OPEN | IN_CLOSE | IN_ONLYDIR) < 0) {
    throw std::runtime_error("cannot watch " + folder.string() + ": " + std::strerror(errno));
  }
}

int FolderReads::take() {
  int opens = 0;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: the events so far are all read
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_OPEN) != 0 && event->len == 0) ++opens;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opens;
}

}  // namespace tavio::testing
