#pragma once

#include <cstdint>
#include <string_view>

namespace tavio::app {

// SipHash-1-3 with its 128-bit output: two 64-bit halves.
struct SipHash128 {
  std::uint64_t first = 0;
  std::uint64_t second = 0;

  friend bool operator==(const SipHash128&, const SipHash128&) = default;
};

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

}  // namespace tavio::app
