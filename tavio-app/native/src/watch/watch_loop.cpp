#include "watch/watch_loop.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/unix_time.h"
#include "indexer/key_path.h"
#include "text/keys.h"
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
  // Changed paths that could not be indexed, such as on a full disk.
  std::set<std::filesystem::path>& unindexed;
  KeyResolver& keys;  // the batch's one look at each folder
};

void handle_changed(const WatchLoop& loop, const WatchEvent& event, BatchWork& work) {
  const WatchTexts& t = *loop.texts;
  log::debug(kCommandsLog, "{}File changed: {}", t.prefix, event.path.string());
  auto indexed = loop.syncer->index_changed_file(event.path, work.keys);
  if (!indexed) {
    log::error(kCommandsLog, "{}Error indexing file {}: {}", t.prefix, event.path.string(),
               indexed.error().message());
    work.unindexed.insert(event.path);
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
  if (auto cached = loop.syncer->cache_source_file(*relative, work.keys); !cached) {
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
  if (auto removed = loop.syncer->handle_folder_deleted(work.removed, work.keys); !removed) {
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
  if (auto indexed = loop.syncer->index_changed_file(event.path, work.keys); !indexed) {
    log::error(kCommandsLog, "{}Error indexing file {}: {}", t.prefix, event.path.string(),
               indexed.error().message());
    work.unindexed.insert(event.path);
  }
}

// The owed paths go first, each as a change, unless the batch reports the
// path itself; they are owed again only if they fail again.
std::vector<WatchEvent> with_owed(std::set<std::filesystem::path>& owed, std::vector<WatchEvent> batch) {
  for (const WatchEvent& event : batch) owed.erase(event.path);
  std::vector<WatchEvent> events;
  events.reserve(owed.size() + batch.size());
  for (const std::filesystem::path& path : owed) events.push_back({WatchEventKind::Changed, path});
  owed.clear();
  std::move(batch.begin(), batch.end(), std::back_inserter(events));
  return events;
}

// The keys of the owed paths, for the sync status.
std::vector<std::string> owed_keys(const WatchLoop& loop, const std::set<std::filesystem::path>& owed) {
  std::vector<std::string> keys;
  for (const std::filesystem::path& path : owed) {
    if (auto relative = relative_event_path(loop.folder, path)) keys.push_back(normalize_path_key(*relative));
  }
  return keys;
}

void process_batch(const WatchLoop& loop, const std::vector<WatchEvent>& batch, std::set<std::filesystem::path>& owed) {
  const WatchTexts& t = *loop.texts;
  KeyResolver keys(loop.syncer->root());
  BatchWork work{
      .forward = {}, .removed = {}, .removed_events = {}, .changed = false, .unindexed = owed, .keys = keys};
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
    if (auto forwarded = loop.syncer->forward_sync(work.forward, work.keys); !forwarded) {
      log::error(kCommandsLog, "{}Forward sync error: {}", t.prefix, forwarded.error().message());
    }
  }
  loop.unindexed_files->set(owed_keys(loop, owed));
  loop.is_syncing->set(true);
  if (auto synced = loop.syncer->sync_all(keys)) {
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
  std::set<std::filesystem::path> owed;
  auto owed_tried = std::chrono::steady_clock::now();
  while (!loop.stop.wait_for(loop.pass, batch_waiting)) {
    auto batch = loop.watcher->try_next_events();
    const bool retry_due = !owed.empty() && std::chrono::steady_clock::now() - owed_tried >= loop.unindexed_retry;
    if (!batch && !retry_due) continue;
    owed_tried = std::chrono::steady_clock::now();
    process_batch(loop, with_owed(owed, batch ? std::move(*batch) : std::vector<WatchEvent>{}), owed);
  }
  log::info(kCommandsLog, "{}", t.loop_stopped);
  if (clear_watching_unless_replaced(*loop.watch_slot, *loop.is_watching, loop.stop)) {
    loop.unindexed_files->set({});  // no longer tried; the next watch's scan finds them
  }
  if (t.logs_loop_end) log::info(kCommandsLog, "Watch loop ended");
}

}  // namespace tavio::app
