#pragma once

#include <cstdint>

#include "base/error.h"

namespace tavio {

// The one clock of the index: the system clock in whole Unix seconds. A
// clock set before 1970 is an error, so that no write stores a time that
// makes no sense.
Result<int64_t> unix_now();

// The time a file's sync mark records: the same clock, 0 before 1970, so
// that a mark never fails for the clock.
int64_t sync_mark_now();

// The failure for any time before 1970.
Error before_epoch_error();

}  // namespace tavio
