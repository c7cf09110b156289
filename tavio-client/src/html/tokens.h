#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Where the HTML tokenizer ends a tag, a comment or raw text, for the scans
// that judge a document before it is parsed.
namespace tavio::html {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Tag {
  std::string name;             // lower case
  std::string_view attributes;  // as written, up to the closing ">" or "/>"
  bool self_closing = false;
};

// From the first letter of the name to past the closing ">", with the
// tokenizer's attribute rules (a quoted value may hold ">"). False when
// the text ends first: the parser drops such a tag.
bool read_tag(std::string_view html, std::size_t& at, Tag& tag);

// From the "<" of a "<!" to past its end: "<!--" comments end at the first
// "-->" or "--!>" ("<!-->" and "<!--->" are whole ones); a doctype, CDATA
// outside SVG and MathML, or bogus comment at the first ">". False when the
// text ends first.
bool skip_markup_declaration(std::string_view html, std::size_t lt, std::size_t& at);

// Past the next `c`; false when there is none.
bool skip_past(std::string_view html, char c, std::size_t& at);

// Up to the "</" of the end tag of `name` (any case), which is left for the
// scan; false when there is none.
bool skip_raw_text(std::string_view html, std::string_view name, std::size_t& at);

}  // namespace tavio::html
