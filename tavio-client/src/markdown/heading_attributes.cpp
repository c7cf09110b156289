/*
 * Splits a trailing attribute block off a heading's text and writes such attributes out as escaped
 * HTML. split_heading_attributes takes the last braces, cuts their content into tokens at spaces
 * and tabs, and refuses the whole block when one token does not fit. Names are checked while
 * splitting; values are taken as written and escaped later, in render_heading_attributes.
 */
#include "markdown/heading_attributes.h"

namespace tavio {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string escape_attribute(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// A heading's text can come from a page's text written back into its source,
// so no attribute written there may become an event handler.
bool names_a_handler(std::string_view name) {
  // The test is by prefix in either letter case, so onclick and OnClick are caught, and so is a
  // plain word such as once.
  return name.size() >= 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N');
}

bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || c == '/' || c == '{' || c == '}' ||
        is_space(c)) {
      return false;
    }
  }
  return true;
}

// Smart punctuation may already have turned the quotes typographic.
std::string_view unquote(std::string_view value) {
  for (auto [open, close] : {std::pair{"\"", "\""}, std::pair{"\u201C", "\u201D"}}) {
    std::string_view o(open), c(close);
    // The size check keeps a lone quote, which both starts and ends with itself, from making the
    // length below wrap around. A typographic quote is three bytes in UTF-8, so one letter between
    // two of them is substr(3, 1).
    if (value.size() >= o.size() + c.size() && value.starts_with(o) && value.ends_with(c)) {
      return value.substr(o.size(), value.size() - o.size() - c.size());
    }
  }
  return value;
}

}  // namespace

std::optional<std::pair<std::string_view, HeadingAttributes>> split_heading_attributes(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (text.empty() || text.back() != '}') return std::nullopt;
  size_t open = text.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;

  // For "T {#x}" the size is 6 and open is 2, so this takes 2 bytes from offset 3: "#x".
  std::string_view inside = text.substr(open + 1, text.size() - open - 2);
  HeadingAttributes attributes;
  size_t i = 0;
  while (i < inside.size()) {
    if (is_space(inside[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < inside.size() && !is_space(inside[end])) ++end;
    std::string_view token = inside.substr(i, end - i);
    i = end;
    if (token.starts_with('#')) {
      if (!valid_name(token.substr(1))) return std::nullopt;
      // A later id replaces an earlier one, while classes and other attributes add up in the order
      // written.
      attributes.id = std::string(token.substr(1));
    } else if (token.starts_with('.')) {
      if (!valid_name(token.substr(1))) return std::nullopt;
      attributes.classes.emplace_back(token.substr(1));
    } else {
      // The first "=" divides the token, so a=b=c has the value b=c.
      size_t eq = token.find('=');
      std::string_view name = token.substr(0, eq);
      if (eq == std::string_view::npos || !valid_name(name) || names_a_handler(name)) return std::nullopt;
      std::string_view value = token.substr(eq + 1);
      value = unquote(value);
      attributes.others.emplace_back(token.substr(0, eq), value);
    }
  }
  if (!attributes.id && attributes.classes.empty() && attributes.others.empty()) return std::nullopt;

  // The heading is a view into the caller's text; the attributes are copies.
  std::string_view heading = text.substr(0, open);
  while (!heading.empty() && is_space(heading.back())) heading.remove_suffix(1);
  return std::pair{heading, std::move(attributes)};
}

std::string render_heading_attributes(const HeadingAttributes& attributes) {
  std::string out;
  // Each attribute brings its own leading space, so the result can go straight after a tag name.
  if (attributes.id) out += " id=\"" + escape_attribute(*attributes.id) + "\"";
  if (!attributes.classes.empty()) {
    out += " class=\"";
    for (size_t i = 0; i < attributes.classes.size(); ++i) {
      if (i > 0) out += ' ';
      out += escape_attribute(attributes.classes[i]);
    }
    out += "\"";
  }
  for (const auto& [name, value] : attributes.others) out += " " + escape_attribute(name) + "=\"" + escape_attribute(value) + "\"";
  return out;
}

}  // namespace tavio
