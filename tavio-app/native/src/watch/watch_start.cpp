#include "watch/watch_start.h"

#include <string>
#include <thread>

#include "api/client.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "core/preconditions.h"
#include "syncer/syncer.h"
#include "watch/build_poller.h"
#include "watch/stop_channel.h"
#include "watch/sync_start.h"
#include "watch/watch_loop.h"
#include "watch/watch_shutdown.h"
#include "watch/watch_slot.h"
#include "watch/watch_texts.h"
#include "watcher/file_watcher.h"

namespace tavio::app {
namespace {

// Builds and runs the watch whose sender is already in the slot: index,
// Syncer, folder watcher, seeding, initial full sync, the two tasks; then
// the watching flag, unless the watch was ended meanwhile. The watcher
// starts before the scan, so that what changes during the scan and the
// initial sync waits in its channel for the loop's first pass. A failure
// names its step around the step's error, whose own message the callers
// show.
Result<void> launch_watch(const AutoStartHandles& handles, const std::filesystem::path& folder,
                          StopReceiver stop, const WatchTiming& timing, const WatchTexts& texts,
                          bool records_initial_sync) {
  std::optional<Result<std::unique_ptr<FileWatcher>>> watcher;
  auto started = start_sync(handles, folder, timing.clock, texts.start, records_initial_sync, [&] {
    watcher.emplace(FileWatcher::start(folder));
    handles.unindexed_files->set({});  // a stopped watch's; this scan looks at every file
  });
  std::shared_ptr<Syncer> syncer = TRY_CONTEXT(std::move(started), "Failed to create indexer").syncer;
  // Sources edited while no watch ran were uploaded without reaching their
  // pages; a build brings them.
  if (syncer->upload_state().text_sources_sent > 0) syncer->record_change();

  // A watcher that could not start fails the start only now: the scan and
  // the sync have still done their work.
  auto started_watcher = TRY_CONTEXT(std::move(*watcher), "Failed to create watcher");

  std::thread(run_architect_poller, stop.subscribe(), syncer, timing.build_check, std::cref(texts)).detach();
  std::thread(run_watch_loop, WatchLoop{.syncer = syncer,
                                        .watcher = std::move(started_watcher),
                                        .stop = stop,
                                        .folder = folder,
                                        .watch_slot = handles.watch_slot,
                                        .is_syncing = handles.is_syncing,
                                        .last_sync = handles.last_sync,
                                        .is_watching = handles.is_watching,
                                        .unindexed_files = handles.unindexed_files,
                                        .pass = timing.loop_pass,
                                        .unindexed_retry = timing.unindexed_retry,
                                        .texts = &texts})
      .detach();
  set_watching_if_current(*handles.watch_slot, *handles.is_watching, stop);
  return {};
}

}  // namespace

AppResult<void> start_watch(AppState& state, const WatchTiming& timing) {
  log::info(kCommandsLog, "start_watch called");
  TRY(require_signed_in(state));
  const std::filesystem::path folder = *TRY(require_folder(state));

  send_watch_shutdown(state);
  log::info(kCommandsLog, "Starting watch on: {}", folder.string());
  auto channel = StopChannel::create();
  put_in_watch_slot(*state.watch_slot, std::move(channel.sender));

  auto launched =
      launch_watch(auto_start_handles(state), folder, channel.receiver, timing, kCommandWatchTexts, false);
  if (!launched) return fail(AppError::internal(launched.error().message() + ": " + launched.error().cause()->message()));
  log::info(kCommandsLog, "Watcher started successfully with architect polling");
  return {};
}

void auto_start_watch(const AutoStartHandles& handles, const WatchTiming& timing) {
  log::info(kAppLog, "App setup: Attempting auto-start watch...");
  log::info(kCommandsLog, "Checking if watch should auto-start...");
  if (!handles.api_client->is_authenticated()) {
    log::info(kCommandsLog, "Not authenticated, skipping auto-start");
    return;
  }
  auto folder = handles.current_folder->get();
  if (!folder) {
    log::info(kCommandsLog, "No folder configured, skipping auto-start");
    return;
  }
  if (handles.is_watching->get()) {
    log::info(kCommandsLog, "Already watching, skipping auto-start");
    return;
  }

  log::info(kCommandsLog, "Auto-starting watch...");
  auto channel = StopChannel::create();
  put_in_watch_slot(*handles.watch_slot, std::move(channel.sender));
  auto launched = launch_watch(handles, *folder, channel.receiver, timing, kAutoStartWatchTexts, true);
  if (!launched) {
    log::error(kCommandsLog, "{} for auto-start: {}", launched.error().message(), launched.error().cause()->message());
    return;
  }
  log::info(kCommandsLog, "Auto-start: Watch started successfully");
}

}  // namespace tavio::app
