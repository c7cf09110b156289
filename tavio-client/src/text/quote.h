#pragma once

#include <string>
#include <string_view>

namespace tavio {

// Replaces every invalid or cut UTF-8 sequence with one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// The quoted form of a path or text in messages: enclosed in double quotes,
// backslash and quote escaped, \t \r \n, other control characters as \u{..}.
std::string quote_text(std::string_view text);

}  // namespace tavio
