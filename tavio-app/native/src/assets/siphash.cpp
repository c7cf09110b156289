/*
 * Computes a keyed 128-bit hash of a byte string. The input is mixed into a four-word state in
 * 8-byte blocks, and both output halves are then drawn from that same state, one after the other.
 * The embedded table is laid out with these values, so a change here would make stored paths miss
 * their slots.
 */
#include "assets/siphash.h"

#include <bit>

namespace tavio::app {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m) {
    v3 ^= m;
    round();  // one compression round
    v0 ^= m;
  }

  std::uint64_t finish_half() {
    round();  // three finalisation rounds
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

// Reads n bytes, at most 8, lowest first, so the result does not depend on the machine's byte
// order; zero bytes give 0.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return m;
}

}  // namespace

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le(p + i, 8));
  // The last block holds the 0 to 7 remaining bytes and the length's low byte on top.
  // "/index.html" has 11 bytes: one whole block, then "tml" with 11 in the top byte.
  s.compress(load_le(p + whole, bytes.size() - whole) | (static_cast<std::uint64_t>(bytes.size()) << 56));
  s.v2 ^= 0xee;
  SipHash128 out;
  out.first = s.finish_half();
  // The second half continues from the state the first one left, so the two cannot be swapped.
  s.v1 ^= 0xdd;
  out.second = s.finish_half();
  return out;
}

}  // namespace tavio::app
