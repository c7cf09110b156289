#pragma once

#include <chrono>

#include "syncer/syncer.h"

namespace tavio::app {

// The clocks of a running watch. The program uses the defaults; tests pass
// shorter passes and a clock they can move, so the 30 quiet seconds of the
// build trigger go by at once.
struct WatchTiming {
  std::chrono::milliseconds loop_pass{100};     // longest wait of the loop; a batch wakes it at once
  std::chrono::milliseconds build_check{5000};  // between build-trigger checks
  // Longest wait before changes that could not be indexed are tried again.
  std::chrono::milliseconds unindexed_retry{30000};
  Syncer::Now clock = Syncer::Clock::now;       // the build trigger's clock
};

}  // namespace tavio::app
