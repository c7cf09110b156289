#pragma once

#include <chrono>
#include <memory>

#include "syncer/syncer.h"
#include "watch/stop_channel.h"
#include "watch/watch_texts.h"

namespace tavio::app {

// Asks the watch's Syncer, one check per `interval` counted from the end of
// the previous check, whether a build is due, and lets it request one. The
// Syncer decides and logs the request; this only keeps the clock, logs a
// failed check and ends, silently, when the stop channel reports something.
void run_architect_poller(StopReceiver stop, std::shared_ptr<Syncer> syncer, std::chrono::milliseconds interval,
                          const WatchTexts& texts);

}  // namespace tavio::app
