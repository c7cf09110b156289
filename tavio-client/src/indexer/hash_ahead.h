#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"

namespace tavio {

// Hashes a run of large files side by side while the scan walks on; the scan
// takes the results in the order the files were added and writes their rows
// as they come, so rows, records and failures come in walk order as if each file had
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
  bool full() const { return pending_.size() >= in_flight_; }
  void add(std::filesystem::path path, const struct stat& scanned);
  // Waits for the files added first until at most `keep` are left hashing;
  // in the order added. The others go on meanwhile, so one slow file does
  // not hold the threads of the files after it idle.
  std::vector<Hashed> take(std::size_t keep = 0);
  // What the files after the one taken need to go on hashing.
  std::size_t keep_when_full() const { return in_flight_ - 1; }

 private:
  // A thread per core, as a run of large files keeps each of them busy.
  const std::size_t in_flight_ = std::max<std::size_t>(std::thread::hardware_concurrency(), 2);

  struct Pending {
    std::filesystem::path path;
    struct stat scanned;
    std::future<Result<std::string>> sha256;
    int64_t indexed_at;
  };
  std::vector<Pending> pending_;
};

}  // namespace tavio
