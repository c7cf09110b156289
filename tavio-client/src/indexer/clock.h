#pragma once

#include <cstdint>

#include "base/error.h"

namespace tavio {

// The system clock in whole Unix seconds; a clock set before 1970 is an
// error, so that no write stores a time that makes no sense.
Result<int64_t> unix_now();

// The failure for any time before 1970.
Error before_epoch_error();

}  // namespace tavio
