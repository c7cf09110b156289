#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace tavio {

// What a stored hash was taken from: the file with this modification second
// and size, read from `hashed_at` (a second of the file system's coarse
// clock) on.
struct HashTaken {
  int64_t mtime = 0;
  int64_t size = 0;
  int64_t hashed_at = 0;
};

// Whether a file in state `now` still holds the bytes the hash was taken
// of, without reading them: every write stamps the status-change time,
// which no caller can set back, so a file whose status last changed a whole
// second before its hash began (room for one long write still under way)
// is as it was then.
inline bool unchanged_since_hashed(const HashTaken& taken, const struct stat& now) {
  return now.st_size == taken.size && now.st_mtim.tv_sec == taken.mtime && now.st_ctim.tv_sec + 1 < taken.hashed_at;
}

}  // namespace tavio
