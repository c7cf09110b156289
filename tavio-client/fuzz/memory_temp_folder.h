#pragma once

#include <stdlib.h>

#include <filesystem>
#include <system_error>

// Fixtures of targets that save files go to a memory file system where
// there is one: each save syncs to disk, which slows a run to a crawl.
inline void use_memory_temp_folder() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) ::setenv("TMPDIR", "/dev/shm", 1);
}
