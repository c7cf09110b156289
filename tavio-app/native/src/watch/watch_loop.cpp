#include "watch/watch_loop.h"

#include <algorithm>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/unix_time.h"
#include "text/quote.h"
#include "watch/watch_slot.h"

namespace tavio::app {
namespace {

// What the events of one batch leave for the steps after it.
struct BatchWork {
  std::vector<std::filesystem::path> forward;  // known files that changed
  // Removed paths below the folder, and their events: handled together, so
  // that the batch as a whole is judged before anything is deleted.
  std::vector<std::string> removed;
  std::vector<const WatchEvent*> removed_events;
  bool changed = false;  // something for the build trigger
};

void handle_changed(const WatchLoop& loop, const WatchEvent& event, BatchWork& work) {
  const WatchTexts& t = *loop.texts;
  log::debug(kCommandsLog, "{}File changed: {}", t.prefix, event.path.string());
  auto indexed = loop.syncer->index_changed_file(event.path);
  if (!indexed) {
    log::error(kCommandsLog, "{}Error indexing file {}: {}", t.prefix, event.path.string(),
               indexed.error().message());
    return;
  }
  if (!indexed->needs_sync) return;
  if (!indexed->is_new) {
    work.forward.push_back(event.path);
    return;
  }
  work.changed = true;
  auto relative = relative_event_path(loop.folder, event.path);
  if (!relative) return;
  if (auto cached = loop.syncer->cache_source_file(*relative); !cached) {
    log::warn(kCommandsLog, "{}Failed to cache source file {}: {}", t.prefix, *relative,
              cached.error().message());
  }
}

void note_removed(const WatchLoop& loop, const WatchEvent& event, BatchWork& work) {
  log::debug(kCommandsLog, "{}File deleted: {}", loop.texts->prefix, event.path.string());
  work.changed = true;
  auto relative = relative_event_path(loop.folder, event.path);
  if (!relative) return;
  work.removed.push_back(std::move(*relative));
  work.removed_events.push_back(&event);
}

void handle_removed(const WatchLoop& loop, const BatchWork& work) {
  const WatchTexts& t = *loop.texts;
  if (work.removed.empty()) return;
  if (auto removed = loop.syncer->handle_folder_deleted(work.removed); !removed) {
    for (const WatchEvent* event : work.removed_events) {
      log::error(kCommandsLog, "{}Error removing file {}: {}", t.prefix, event->path.string(),
                 removed.error().message());
    }
  }
  // Also after a failed or held server-side removal: the local file is gone.
  for (const std::string& relative : work.removed) {
    if (auto uncached = loop.syncer->uncache_source_file(relative); !uncached) {
      log::warn(kCommandsLog, "{}Failed to remove source cache for {}: {}", t.prefix, relative,
                uncached.error().message());
    }
  }
}

void handle_structural(const WatchLoop& loop, const WatchEvent& event, BatchWork& work) {
  const WatchTexts& t = *loop.texts;
  log::debug(kCommandsLog, "{}Structural change: {}", t.prefix, event.path.string());
  work.changed = true;
  if (auto indexed = loop.syncer->index_changed_file(event.path); !indexed) {
    log::error(kCommandsLog, "{}Error indexing file {}: {}", t.prefix, event.path.string(),
               indexed.error().message());
  }
}

void process_batch(const WatchLoop& loop, const std::vector<WatchEvent>& batch) {
  const WatchTexts& t = *loop.texts;
  BatchWork work;
  for (const WatchEvent& event : batch) {
    switch (event.kind) {
      case WatchEventKind::Changed:
        handle_changed(loop, event, work);
        break;
      case WatchEventKind::Removed:
        note_removed(loop, event, work);
        break;
      case WatchEventKind::Structural:
        handle_structural(loop, event, work);
        break;
    }
  }
  handle_removed(loop, work);

  if (!work.forward.empty()) {
    if (auto forwarded = loop.syncer->forward_sync(work.forward); !forwarded) {
      log::error(kCommandsLog, "{}Forward sync error: {}", t.prefix, forwarded.error().message());
    }
  }
  loop.is_syncing->set(true);
  if (auto synced = loop.syncer->sync_all()) {
    if (*synced > 0) log::info(kCommandsLog, fmt::runtime(t.synced_count), *synced);
    loop.last_sync->set(static_cast<std::int64_t>(unix_seconds_now()));
  } else {
    log::error(kCommandsLog, "{}Sync error: {}", t.prefix, synced.error().message());
  }
  loop.is_syncing->set(false);
  if (work.changed) loop.syncer->record_change();
}

}  // namespace

std::optional<std::string> relative_event_path(const std::filesystem::path& folder,
                                               const std::filesystem::path& path) {
  // A trailing "/" on the folder adds no component.
  const std::filesystem::path base = folder.has_filename() ? folder : folder.parent_path();
  auto [base_end, path_at] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
  if (base_end != base.end()) return std::nullopt;
  std::filesystem::path rest;
  for (; path_at != path.end(); ++path_at) rest /= *path_at;
  std::string text = to_valid_utf8(rest.string());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

void run_watch_loop(WatchLoop loop) {
  const WatchTexts& t = *loop.texts;
  log::info(kCommandsLog, "{}Watch loop started", t.prefix);
  // A batch wakes the wait at once rather than at the end of the pass; a
  // stop that is there as well is taken first.
  loop.watcher->notify_on_events(loop.stop.waker());
  const auto batch_waiting = [&] { return loop.watcher->has_events(); };
  while (!loop.stop.wait_for(loop.pass, batch_waiting)) {
    if (auto batch = loop.watcher->try_next_events()) process_batch(loop, *batch);
  }
  log::info(kCommandsLog, "{}", t.loop_stopped);
  clear_watching_unless_replaced(*loop.watch_slot, *loop.is_watching, loop.stop);
  if (t.logs_loop_end) log::info(kCommandsLog, "Watch loop ended");
}

}  // namespace tavio::app
