#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/unique_fd.h"
#include "watcher/batch_channel.h"
#include "watcher/inotify_tree.h"
#include "watcher/watch_event.h"

namespace tavio {

// How long the notifications of a path must rest before it is reported: an
// editor saving a file in several steps gives one event.
inline constexpr std::chrono::milliseconds kWatchSettleTime{500};

// Watches a folder and everything below it on a thread of its own and hands
// the settled, classified paths over in batches. A folder reached under
// several names (through links) has each change reported under each name. Destroying it stops the
// thread at once and waits for it; batches not yet taken are lost.
class FileWatcher {
 public:
  // Fails, with nothing left running, when any folder of the tree cannot be
  // watched (a missing path, the system's watch limit reached ...).
  static Result<std::unique_ptr<FileWatcher>> start(const std::filesystem::path& folder);

  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // The next batch, never empty; waits for it without a deadline. None only
  // when the watcher's thread has ended and no batch can come any more.
  std::optional<std::vector<WatchEvent>> next_events();

  // The next batch if one is waiting; returns at once.
  std::optional<std::vector<WatchEvent>> try_next_events();
  bool has_events() { return channel_.has_batch(); }
  // `notify` runs on the watcher's thread after each batch it hands over.
  void notify_on_events(std::function<void()> notify) { channel_.on_send(std::move(notify)); }

 private:
  FileWatcher(std::filesystem::path folder, InotifyTree tree, UniqueFd wake);
  void run();

  const std::filesystem::path folder_;
  InotifyTree tree_;
  UniqueFd wake_;  // an eventfd; a write tells the thread to stop
  BatchChannel channel_;
  std::thread thread_;
};

// One delivery of the debouncer: the paths below `folder` that settled
// together, or an error met while watching. Sends the classified batch, if
// not empty.
void handle_debounced_events(BatchChannel& sender, const std::filesystem::path& folder,
                             Result<std::vector<std::filesystem::path>> delivery);

}  // namespace tavio
