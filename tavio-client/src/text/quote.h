#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavio {

// Replaces every invalid or cut UTF-8 sequence with one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// At most the first `max_bytes` of the text, cut between two characters and
// made valid UTF-8, followed by "\u2026" when anything was cut: how a body or
// line of outside input appears in an error or log line.
std::string text_prefix(std::string_view text, std::size_t max_bytes);

// The quoted form of a path or text in messages: enclosed in double quotes,
// backslash and quote escaped, \t \r \n, other control characters as \u{..}.
std::string quote_text(std::string_view text);

// The same for a name on disk, which may hold bytes that are not UTF-8:
// each of them is written as \x{..}, so that two names that differ only
// there read differently.
std::string quote_name(std::string_view bytes);

}  // namespace tavio
