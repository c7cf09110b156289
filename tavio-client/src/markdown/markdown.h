#pragma once

#include <string>
#include <string_view>

namespace tavio {

// CommonMark with tables, footnotes, strikethrough, task lists, smart
// punctuation and heading attributes ({#id .class key=value}); a leading
// metadata block (--- or +++) is dropped; raw HTML passes through.
// Empty or white-space-only text renders to "".
std::string markdown_to_html(std::string_view text);

}  // namespace tavio
