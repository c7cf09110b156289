#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace tavio {

// The whole content of an open file, read only when it is a regular file
// of at most `max_bytes`: a directory, FIFO, socket or device is refused
// before the first read, and so is a file that grows past the limit while
// it is read. Open with O_NONBLOCK, so that the open itself never waits.
Result<std::string> read_open_regular_file(int fd, std::uint64_t max_bytes);

}  // namespace tavio
