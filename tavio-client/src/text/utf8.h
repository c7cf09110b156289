#pragma once

#include <cstddef>
#include <string_view>

namespace tavio {

// Length of the well-formed UTF-8 sequence that starts at `text[at]`, or 0
// when the bytes there are not one (overlong forms and surrogates included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// Where `utf8_sequence_length` gives 0: how many bytes from `text[at]` make
// up the cut or broken sequence (at least 1), which is replaced as one.
std::size_t utf8_invalid_length(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

}  // namespace tavio
