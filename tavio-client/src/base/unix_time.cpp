/*
 * Reads the system clock as an unsigned count of seconds.
 */
#include "base/unix_time.h"

#include <chrono>

namespace tavio {

uint64_t unix_seconds_now() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // Cast directly, -1 would become 18446744073709551615.
  return seconds.count() < 0 ? 0 : static_cast<uint64_t>(seconds.count());
}

}  // namespace tavio
