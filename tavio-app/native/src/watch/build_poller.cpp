/*
 * Repeats the Syncer's build check on a timer until the watch stops.
 */
#include "watch/build_poller.h"

#include "base/log.h"
#include "base/log_targets.h"

namespace tavio::app {

void run_architect_poller(StopReceiver stop, std::shared_ptr<Syncer> syncer, std::chrono::milliseconds interval,
                          const WatchTexts& texts) {
  // Waiting comes first, so the first check runs one interval after the start; a failed check does
  // not end the loop.
  while (!stop.wait_for(interval)) {
    if (auto checked = syncer->maybe_trigger_architect(); !checked) {
      log::error(kCommandsLog, "{}Architect trigger error: {}", texts.prefix, checked.error().message());
    }
  }
}

}  // namespace tavio::app
