/*
 * Starts a hash for each file added and hands the results back in that order, whichever finishes
 * first.
 */
#include "indexer/hash_ahead.h"

#include "indexer/clock.h"
#include "indexer/indexer.h"

namespace tavio {

void HashAhead::add(std::filesystem::path path, const struct stat& scanned) {
  const int64_t indexed_at = index_second_now();
  // Where no thread can be started the hash is taken when it is waited for.
  auto sha256 = std::async(std::launch::async | std::launch::deferred,
                           [path] { return Indexer::hash_file(path); });
  // The task has its own copy of the path, so moving this one does not disturb it.
  pending_.push_back({std::move(path), scanned, std::move(sha256), indexed_at});
}

std::vector<HashAhead::Hashed> HashAhead::take(std::size_t keep) {
  std::vector<Hashed> hashed;
  // With 5 pending and `keep` at 3 the first 2 are taken; `keep` at or above the count takes none.
  const std::size_t taken = pending_.size() > keep ? pending_.size() - keep : 0;
  hashed.reserve(taken);
  for (std::size_t i = 0; i < taken; ++i) {
    Pending& file = pending_[i];
    hashed.push_back({std::move(file.path), file.scanned, file.sha256.get(), file.indexed_at});
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
  return hashed;
}

}  // namespace tavio
