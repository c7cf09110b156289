/*
 * Walks an index through HTML text to find where a tag, a declaration or raw text ends, building
 * no tree. The position is passed by reference, so a caller chains the scans by handing each the
 * index the last one left. False means the text ran out first.
 */
#include "html/tokens.h"

namespace tavio::html {

// Appends to `tag.name` and only ever raises `self_closing`, so each call needs a fresh Tag.
bool read_tag(std::string_view html, std::size_t& at, Tag& tag) {
  while (at < html.size() && !is_space(html[at]) && html[at] != '/' && html[at] != '>') {
    tag.name.push_back(lower(html[at++]));
  }
  const std::size_t attributes = at;
  while (true) {
    while (at < html.size() && is_space(html[at])) ++at;
    if (at >= html.size()) return false;
    if (html[at] == '>') break;
    if (html[at] == '/') {
      if (++at < html.size() && html[at] == '>') {
        tag.self_closing = true;
        break;
      }
      continue;
    }
    ++at;  // the name's first character, which may be "="
    while (at < html.size() && !is_space(html[at]) && html[at] != '/' && html[at] != '>' && html[at] != '=') ++at;
    while (at < html.size() && is_space(html[at])) ++at;
    if (at >= html.size() || html[at] != '=') continue;
    ++at;
    while (at < html.size() && is_space(html[at])) ++at;
    if (at >= html.size()) return false;
    // An unquoted value keeps its slashes: `<a href=x/>` has the value "x/" and is not
    // self-closing.
    const char quote = html[at];
    if (quote == '"' || quote == '\'') {
      if (!skip_past(html, quote, ++at)) return false;
    } else {
      while (at < html.size() && !is_space(html[at]) && html[at] != '>') ++at;
    }
  }
  tag.attributes = html.substr(attributes, at - attributes);
  ++at;
  return true;
}

bool skip_markup_declaration(std::string_view html, std::size_t lt, std::size_t& at) {
  if (html.substr(lt, 4) != "<!--") return skip_past(html, '>', at);
  const std::size_t body = lt + 4;
  if (html.substr(body, 1) == ">") return at = body + 1, true;
  if (html.substr(body, 2) == "->") return at = body + 2, true;
  const std::size_t plain = html.find("-->", body);
  const std::size_t bang = html.find("--!>", body);
  if (plain == std::string_view::npos && bang == std::string_view::npos) return false;
  // A missing terminator is npos, the largest value, so the found one wins. In "<!--a--!>b-->"
  // `bang` is 5 and `plain` 10, so `at` becomes 9, the "b".
  at = plain < bang ? plain + 3 : bang + 4;
  return true;
}

bool skip_past(std::string_view html, char c, std::size_t& at) {
  const std::size_t found = html.find(c, at);
  if (found == std::string_view::npos) return false;
  at = found + 1;
  return true;
}

bool skip_raw_text(std::string_view html, std::string_view name, std::size_t& at) {
  for (std::size_t close = html.find("</", at); close != std::string_view::npos; close = html.find("</", close + 2)) {
    const std::size_t after = close + 2 + name.size();
    // Any later "</" would leave even less room for the name.
    if (after > html.size()) return false;
    bool same = true;
    // Only the text is lowered, so `name` must come in lower case.
    for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(html[close + 2 + i]) == name[i];
    if (same && (after == html.size() || is_space(html[after]) || html[after] == '/' || html[after] == '>')) {
      at = close;
      return true;
    }
  }
  return false;
}

}  // namespace tavio::html
