#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "base/error.h"

namespace tavio {

// Hashes a run of large files side by side while the scan walks on; the scan
// takes the results in the order the files were added and writes their rows
// then, so rows, records and failures come in walk order as if each file had
// been hashed in turn. Used by one thread.
class HashAhead {
 public:
  // Files at least this large are worth a thread of their own: hashing them
  // costs far more than starting one.
  static constexpr off_t kLargeFile = 4 << 20;

  struct Hashed {
    std::filesystem::path path;
    struct stat scanned;
    Result<std::string> sha256;
    int64_t indexed_at;  // the second before the read began
  };

  bool empty() const { return pending_.empty(); }
  bool full() const { return pending_.size() >= kInFlight; }
  void add(std::filesystem::path path, const struct stat& scanned);
  // Waits for every file added; in the order added.
  std::vector<Hashed> take();

 private:
  static constexpr std::size_t kInFlight = 4;

  struct Pending {
    std::filesystem::path path;
    struct stat scanned;
    std::future<Result<std::string>> sha256;
    int64_t indexed_at;
  };
  std::vector<Pending> pending_;
};

}  // namespace tavio
