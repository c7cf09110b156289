#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The perfect-hash index of the embedded assets: a hash key and one
// displacement pair per bucket of paths send every stored path to a slot of
// its own. The build's generator and the run-time lookup both use it.
namespace tavio::app {

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

struct PathHashes {
  std::uint32_t g = 0;   // picks the displacement pair
  std::uint32_t f1 = 0;  // scaled by d1
  std::uint32_t f2 = 0;
};

// SipHash-1-3-128 of the bytes with the keys 0 and `key`: g and f1 are the
// high and low 32 bits of the first half, f2 the low 32 bits of the second.
PathHashes path_hashes(std::string_view path, std::uint64_t key);

// (d2 + f1 * d1 + f2) modulo `slots`, in wrapping 32-bit arithmetic, with
// the pair at g modulo the number of pairs. None when there are no pairs.
std::optional<std::size_t> path_slot(const PathHashes& hashes, std::span<const Displacement> pairs,
                                     std::size_t slots);

}  // namespace tavio::app
