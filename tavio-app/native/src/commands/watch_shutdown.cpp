/*
 * Signals the watch loop to stop and clears the watching flag.
 */
#include "commands/watch_shutdown.h"

#include "base/log.h"
#include "commands/stop_channel.h"
#include "lib/app_state.h"

namespace tavio::app {

void send_watch_shutdown(AppState& state) {
  auto slot = state.watch_slot->lock();
  // Moving the sender out leaves the slot null, so a second call sends nothing.
  if (std::shared_ptr<WatchStopSender> sender = std::move(*slot)) {
    log::info("app_lib::commands", "Sending shutdown signal to watch loop");
    sender->send();
  }
  state.is_watching->set(false);
}

}  // namespace tavio::app
