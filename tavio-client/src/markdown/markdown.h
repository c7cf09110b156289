#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavio {

// CommonMark with tables, footnotes, strikethrough, task lists, smart
// punctuation and heading attributes ({#id .class key=value}); a leading
// metadata block (--- or +++) is dropped; raw HTML passes through.
// Empty or white-space-only text renders to "".
std::string markdown_to_html(std::string_view text);

// Whether `text` is empty or white space alone, Unicode's spaces among it
// (U+00A0, U+3000 ...): the text that renders to "".
bool is_blank(std::string_view text);

// The same, or none when the HTML would be longer than `max_bytes`. Table
// rows, which the parser pads to their table's width, are counted before
// parsing, so such a text is refused without the cost of parsing it.
std::optional<std::string> markdown_to_html_within(std::string_view text, std::size_t max_bytes);

}  // namespace tavio
