/*
 * Asks the running watch loop to stop; a batch already in hand is still finished first.
 */
#include "watch/watch_shutdown.h"

#include "base/log.h"
#include "base/log_targets.h"
#include "core/app_state.h"
#include "watch/stop_channel.h"

namespace tavio::app {

void send_watch_shutdown(AppState& state) {
  auto slot = state.watch_slot->lock();
  // The move leaves the slot null, so an immediate second call sends nothing.
  if (std::shared_ptr<WatchStopSender> sender = std::move(*slot)) {
    log::info(kCommandsLog, "Sending shutdown signal to watch loop");
    sender->send();
  }
  state.is_watching->set(false);
}

}  // namespace tavio::app
