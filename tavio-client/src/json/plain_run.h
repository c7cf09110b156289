#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavio::json {

// Whether a JSON string holds the byte as it is: printable ASCII other than
// the quote and the backslash.
constexpr bool is_plain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// How many bytes from `begin` on are plain, looked at eight at a time: the
// paths and hashes of a long listing are nearly all plain.
inline std::size_t plain_run(const char* begin, const char* end) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest of a word");
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  // A high bit at each byte that is zero, and perhaps at bytes after it;
  // the lowest one marked is always the first zero.
  const auto zero_bytes = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
  const char* p = begin;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // Below 0x20 is marked as borrowing from the byte's high bit; not ASCII
    // by that high bit itself.
    const std::uint64_t stops = ((word - kOnes * 0x20) & ~word & kHighs) | (word & kHighs) |
                                zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\'));
    if (stops != 0) return static_cast<std::size_t>(p - begin) + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
  }
  while (p != end && is_plain(*p)) ++p;
  return static_cast<std::size_t>(p - begin);
}

}  // namespace tavio::json
