#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavio {

// One row of the `files` table: a file of the bound folder as last indexed.
struct FileRecord {
  std::string relative_path;  // the file key: relative, "/"-separated, lower case
  int64_t mtime = 0;          // whole Unix seconds
  std::string sha256_hash;    // 64 lower-case hex digits
  int64_t size = 0;           // bytes
  bool synced = false;        // this content is known to be on the server
  std::optional<int64_t> synced_at;

  bool operator==(const FileRecord&) const = default;
};

// Of a row, only what a pass over the whole index for the sync needs.
struct IndexedKey {
  std::string key;
  bool synced = false;

  bool operator==(const IndexedKey&) const = default;
};

}  // namespace tavio
