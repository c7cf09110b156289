/*
 * Reads the system clock in whole Unix seconds; a time before 1970 comes out as an error or as 0,
 * depending on the function.
 */
#include "indexer/clock.h"

#include <time.h>

#include <chrono>

namespace tavio {

Error before_epoch_error() { return Error("time is before the Unix epoch"); }

Result<int64_t> unix_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Tested before the cast, which rounds toward zero: half a second before 1970 would come out as
  // 0.
  if (since.count() < 0) return fail(before_epoch_error());
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

int64_t sync_mark_now() { return unix_now().value_or(0); }

int64_t index_second_now() {
  struct timespec now {};
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 || now.tv_sec < 0) return 0;
  return now.tv_sec;
}

}  // namespace tavio
