#include "indexer/clock.h"

namespace tavio {

Result<int64_t> unix_seconds(std::chrono::system_clock::time_point time) {
  auto since = time.time_since_epoch();
  if (since.count() < 0) return fail("time is before the Unix epoch");
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

}  // namespace tavio
