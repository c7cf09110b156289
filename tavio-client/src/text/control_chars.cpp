#include "text/control_chars.h"

#include <algorithm>

namespace tavio {

bool has_control_character(std::string_view text) {
  return std::ranges::any_of(text, [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
  });
}

}  // namespace tavio
