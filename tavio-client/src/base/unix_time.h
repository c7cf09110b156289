#pragma once

#include <cstdint>

namespace tavio {

// The system clock in whole seconds since 1970-01-01 00:00 UTC, fractions cut
// off; 0 when the clock reads earlier than that.
uint64_t unix_seconds_now();

}  // namespace tavio
