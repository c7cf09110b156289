#include "indexer/hash_ahead.h"

#include "indexer/clock.h"
#include "indexer/indexer.h"

namespace tavio {

void HashAhead::add(std::filesystem::path path, const struct stat& scanned) {
  const int64_t indexed_at = index_second_now();
  // Where no thread can be started the hash is taken when it is waited for.
  auto sha256 = std::async(std::launch::async | std::launch::deferred,
                           [path] { return Indexer::hash_file(path); });
  pending_.push_back({std::move(path), scanned, std::move(sha256), indexed_at});
}

std::vector<HashAhead::Hashed> HashAhead::take() {
  std::vector<Hashed> hashed;
  hashed.reserve(pending_.size());
  for (Pending& file : pending_) hashed.push_back({std::move(file.path), file.scanned, file.sha256.get(), file.indexed_at});
  pending_.clear();
  return hashed;
}

}  // namespace tavio
