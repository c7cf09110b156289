/*
 * Decodes UTF-8 by its lead bytes. sequence_start does the byte checks, and both length functions
 * read its result: one reports complete sequences, the other how far to skip over a broken one.
 * Walkers such as utf16_lengths call the first and fall back on the second, so they advance by at
 * least one byte each step. The offset passed in must lie inside the text.
 */
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tavio {

namespace {

// The sequence that the lead byte at `text[at]` announces, and how many of
// its bytes are there and well-formed (0 for a byte that leads nothing).
struct SequenceStart {
  std::size_t length;
  std::size_t well_formed;
};

SequenceStart sequence_start(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, 1};
  std::size_t length;
  // Narrowed below for four lead bytes: E0 and F0 would otherwise admit overlong forms, ED
  // surrogates, and F4 code points above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    // Zero well-formed bytes never equals the length of 1, so the byte counts as invalid and
    // utf8_invalid_length raises the skip to 1.
    return {1, 0};
  }
  const std::size_t available = std::min(length, text.size() - at);
  std::size_t k = 1;
  // If the second byte is out of range, k stays 1 and the loop below does not run. ED A0 80 thus
  // breaks after ED, and its three bytes are replaced one by one.
  if (k < available && byte(k) >= lo && byte(k) <= hi) ++k;
  while (k > 1 && k < available && (byte(k) & 0xC0) == 0x80) ++k;
  return {length, k};
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const SequenceStart start = sequence_start(text, at);
  return start.well_formed == start.length ? start.length : 0;
}

std::size_t utf8_invalid_length(std::string_view text, std::size_t at) {
  return std::max<std::size_t>(1, sequence_start(text, at).well_formed);
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // Most text is ASCII: eight bytes at a time while no high bit is set.
    std::uint64_t word;
    if (text.size() - at >= sizeof word) {
      std::memcpy(&word, text.data() + at, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        at += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::size_t utf16_length(std::string_view text, std::size_t bytes) { return utf16_lengths(text, {&bytes, 1}).front(); }

std::vector<std::size_t> utf16_lengths(std::string_view text, std::span<const std::size_t> ascending_bytes) {
  std::vector<std::size_t> lengths;
  lengths.reserve(ascending_bytes.size());
  std::size_t at = 0;
  std::size_t units = 0;
  for (const std::size_t bytes : ascending_bytes) {
    const std::size_t until = std::min(bytes, text.size());
    // A character that straddles the offset carries `at` past `until`; the next offset goes on
    // from there and counts nothing twice.
    while (at < until) {
      const std::size_t length = utf8_sequence_length(text, at);
      if (length == 0) {
        at += utf8_invalid_length(text, at);
        ++units;
      } else {
        at += length;
        units += length == 4 ? 2 : 1;
      }
    }
    lengths.push_back(units);
  }
  return lengths;
}

}  // namespace tavio
