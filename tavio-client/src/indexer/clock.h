#pragma once

#include <chrono>
#include <cstdint>

#include "base/error.h"

namespace tavio {

// Whole seconds since the Unix epoch, fractions dropped; a time before the
// epoch is an error.
Result<int64_t> unix_seconds(std::chrono::system_clock::time_point time);

inline Result<int64_t> unix_now() { return unix_seconds(std::chrono::system_clock::now()); }

}  // namespace tavio
