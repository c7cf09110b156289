#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace tavio {

// Length of the well-formed UTF-8 sequence that starts at `text[at]`, or 0
// when the bytes there are not one (overlong forms and surrogates included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// Where `utf8_sequence_length` gives 0: how many bytes from `text[at]` make
// up the cut or broken sequence (at least 1), which is replaced as one.
std::size_t utf8_invalid_length(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

// How many UTF-16 units the first `bytes` bytes of the text make, as the
// editor counts its text: a broken sequence counts as the one replacement
// character it shows as, a character cut at `bytes` counts whole.
std::size_t utf16_length(std::string_view text, std::size_t bytes);

// utf16_length of each of the byte offsets, which ascend, in one pass.
std::vector<std::size_t> utf16_lengths(std::string_view text, std::span<const std::size_t> ascending_bytes);

}  // namespace tavio
