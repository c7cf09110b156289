/*
 * Runs the thread that turns inotify notifications into batches of events. The loop in run sleeps
 * in poll until the tree has something to read, the debouncer's next batch is due or the stop
 * signal arrives. Notifications go into the debouncer, and paths that have settled go through
 * handle_debounced_events into the channel, where next_events picks them up.
 */
#include "watcher/file_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/os_error.h"
#include "watcher/debouncer.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;
using Clock = Debouncer::Clock;

// Paths that fall due within this window of the earliest go out in one batch.
constexpr std::chrono::milliseconds kBatchWindow{20};

int poll_timeout_ms(std::optional<Clock::time_point> due, Clock::time_point now) {
  // A negative timeout makes poll wait without limit, which is right while no path is pending.
  if (!due) return -1;
  auto wait = *due - now;
  if (wait <= Clock::duration::zero()) return 0;
  // Rounded up: a remaining 0.3 ms cut to 0 would make poll return at once, again and again, until
  // the path is due.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

}  // namespace

void handle_debounced_events(BatchChannel& sender, const fs::path& folder, Result<std::vector<fs::path>> delivery) {
  if (!delivery) {
    log::warn(kWatcherLog, "Watch error: {}", delivery.error().chain());
    return;
  }
  std::vector<WatchEvent> batch;
  for (fs::path& path : *delivery) {
    if (auto event = classify_watch_path(folder, std::move(path))) batch.push_back(std::move(*event));
  }
  if (batch.empty()) return;
  log::debug(kWatcherLog, "Sending {} watch events", batch.size());
  sender.send(std::move(batch));
}

Result<std::unique_ptr<FileWatcher>> FileWatcher::start(const fs::path& folder) {
  UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) return fail(os_error("Cannot create the watcher's stop signal", errno));
  // Opened before the thread exists, so a failure returns with nothing to stop; the descriptors
  // close with their owners.
  auto tree = TRY(InotifyTree::open(folder));
  std::unique_ptr<FileWatcher> watcher(new FileWatcher(folder, std::move(tree), std::move(wake)));
  log::info(kWatcherLog, "File watcher started on {}", folder.string());
  return watcher;
}

// thread_ is the last member declared, so the others, channel_ included, are built before run
// starts using them.
FileWatcher::FileWatcher(fs::path folder, InotifyTree tree, UniqueFd wake)
    : folder_(std::move(folder)), tree_(std::move(tree)), wake_(std::move(wake)), thread_([this] { run(); }) {}

FileWatcher::~FileWatcher() {
  const uint64_t one = 1;
  // Writing to an eventfd only fails when its counter would overflow.
  [[maybe_unused]] ssize_t written = ::write(wake_.get(), &one, sizeof one);
  // The thread uses the tree, the channel and the folder, so it must have ended before the members
  // are destroyed.
  thread_.join();
}

std::optional<std::vector<WatchEvent>> FileWatcher::next_events() { return channel_.receive(); }

std::optional<std::vector<WatchEvent>> FileWatcher::try_next_events() { return channel_.try_receive(); }

void FileWatcher::run() {
  Debouncer debouncer(kWatchSettleTime);
  const InotifyTree::Handlers handlers{
      .changed = [&](fs::path path) { debouncer.note(path, Clock::now()); },
      .error = [&](Error error) { handle_debounced_events(channel_, folder_, fail(std::move(error))); },
  };
  pollfd fds[] = {{tree_.fd(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  for (;;) {
    int ready = ::poll(fds, 2, poll_timeout_ms(debouncer.next_due(kBatchWindow), Clock::now()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      handlers.error(os_error("Cannot wait for file-system notifications", errno));
      break;
    }
    // Tested before anything else is read or taken, so a stop does not wait for pending paths;
    // they are dropped.
    if (fds[1].revents != 0) break;
    if (fds[0].revents != 0) {
      if (auto read = tree_.read_events(handlers); !read) {
        handlers.error(std::move(read.error()));
        break;
      }
    }
    if (auto due = debouncer.take_due(Clock::now()); !due.empty()) {
      handle_debounced_events(channel_, folder_, std::move(due));
    }
  }
  // Reached after a stop and after a fatal error alike. Without it a caller blocked in next_events
  // would wait forever.
  channel_.close();
}

}  // namespace tavio
