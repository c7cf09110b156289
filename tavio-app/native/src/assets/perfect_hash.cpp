/*
 * Maps a path to its slot in two steps: path_hashes derives three 32-bit values, and path_slot
 * combines them with one displacement pair.
 */
#include "assets/perfect_hash.h"

#include "assets/siphash.h"

namespace tavio::app {

PathHashes path_hashes(std::string_view path, std::uint64_t key) {
  SipHash128 h = siphash13_128(0, key, path);
  return PathHashes{static_cast<std::uint32_t>(h.first >> 32), static_cast<std::uint32_t>(h.first),
                    static_cast<std::uint32_t>(h.second)};
}

std::optional<std::size_t> path_slot(const PathHashes& hashes, std::span<const Displacement> pairs,
                                     std::size_t slots) {
  // Both counts serve as divisors below, so zero has to be ruled out first.
  if (pairs.empty() || slots == 0) return std::nullopt;
  const Displacement& d = pairs[hashes.g % pairs.size()];
  std::uint32_t mixed = d.d2 + hashes.f1 * d.d1 + hashes.f2;
  return mixed % slots;
}

}  // namespace tavio::app
