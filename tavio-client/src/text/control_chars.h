#pragma once

#include <string_view>

namespace tavio {

// U+0000 to U+001F and U+007F.
inline bool is_ascii_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// True when the text holds an ASCII control character (U+0000 to U+001F,
// U+007F): what must never reach a request header, where a CR LF would end
// the line and start another header.
bool has_control_character(std::string_view text);

}  // namespace tavio
