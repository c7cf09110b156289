/*
 * Scans the text byte by byte and stops at the first control character.
 */
#include "text/control_chars.h"

#include <algorithm>

namespace tavio {

bool has_control_character(std::string_view text) {
  return std::ranges::any_of(text, [](char ch) { return is_ascii_control(static_cast<unsigned char>(ch)); });
}

}  // namespace tavio
