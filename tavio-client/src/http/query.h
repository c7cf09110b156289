#pragma once

#include <string>
#include <string_view>

namespace tavio::http {

// Percent-encodes a query value byte by byte: A-Z, a-z, 0-9 and "-._~" stay,
// every other byte (the "/" and the blank included) becomes "%XX" with
// upper-case hexadecimal digits.
std::string percent_encode(std::string_view value);

}  // namespace tavio::http
