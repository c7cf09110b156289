/*
 * Makes bytes of uncertain encoding fit to show in messages. Repair comes first: text_prefix and
 * quote_text both pass their text through to_valid_utf8, so what they return is valid UTF-8.
 * quote_name must keep broken bytes apart instead, so it hands just the well-formed runs to
 * quote_text and writes the bytes between them in hex.
 */
#include "text/quote.h"

#include <fmt/format.h>

#include "text/control_chars.h"
#include "text/utf8.h"

namespace tavio {
std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t n = utf8_sequence_length(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += utf8_invalid_length(bytes, i);
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string text_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return to_valid_utf8(text);
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t length = utf8_sequence_length(text, end);
    if (length == 0) length = utf8_invalid_length(text, end);
    // The limit counts input bytes: "abcd" plus a two-byte character with a limit of 5 stops at 4,
    // since 4 + 2 > 5. Replacements and the ellipsis can make the result longer than max_bytes.
    if (end + length > max_bytes) break;
    end += length;
  }
  return to_valid_utf8(text.substr(0, end)) + "\u2026";
}

std::string quote_text(std::string_view text) {
  std::string valid = to_valid_utf8(text);
  std::string out = "\"";
  for (size_t i = 0; i < valid.size(); ++i) {
    const char ch = valid[i];
    const auto c = static_cast<unsigned char>(ch);
    // U+0080 to U+009F, the second range of control characters.
    if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(valid[++i]));
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (is_ascii_control(c)) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
  out += '"';
  return out;
}

std::string quote_name(std::string_view bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size();) {
    size_t run = i;
    while (run < bytes.size() && utf8_sequence_length(bytes, run) != 0) run += utf8_sequence_length(bytes, run);
    if (run > i) {
      const std::string quoted = quote_text(bytes.substr(i, run - i));
      // Leaves out the quotes that quote_text put around the run, one character at each end.
      out.append(quoted, 1, quoted.size() - 2);
      i = run;
      continue;
    }
    out += fmt::format("\\x{{{:02x}}}", static_cast<unsigned char>(bytes[i]));
    ++i;
  }
  out += '"';
  return out;
}

}  // namespace tavio
