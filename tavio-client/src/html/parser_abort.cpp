#include "html/parser_abort.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "html/tokens.h"

// The scan keeps the SVG and MathML elements the parser may have open. While
// it is sure of the tokenizer's state (no select, template or frameset so
// far, after which the parser may ignore start tags, and no escaped script),
// every svg or math start tag opens one and the scan follows the parser's
// foreign content rules. Once unsure, it reads raw text that holds svg or
// math as markup, gives up on a comment or tag that hides one, and in
// foreign content reads on only while no "<" hides inside a token, where
// another tokenizer state could start a tag. Where it gives up, or meets
// HTML inside SVG or MathML, any later start tag of a misread name is fatal.
namespace tavio::html {
namespace {

// The reset reads these names without the namespace. Head, body and table
// end foreign content before they are inserted, so are never foreign.
constexpr std::string_view kMisreadNames[] = {"html", "template", "caption", "colgroup", "tbody",  "thead",
                                              "tfoot", "tr",      "td",      "th",       "select", "frameset"};
constexpr std::string_view kForeignRoots[] = {"svg", "math"};
// Start tags that close the open SVG or MathML elements first (font only
// with some attributes).
constexpr std::string_view kBreakouts[] = {
    "b",  "big", "blockquote", "body", "br", "center", "code", "dd", "div",     "dl",   "dt",   "em",
    "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "meta", "menu",
    "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table", "tt",
    "u", "ul", "var"};
// Elements whose content may take HTML start tags, whatever their namespace
// and attributes.
constexpr std::string_view kIntegrationPoints[] = {"foreignobject", "desc", "title", "mi", "mo",
                                                   "mn", "ms", "mtext", "annotation-xml"};
// Text up to their end tag wherever the scan is sure.
constexpr std::string_view kRawText[] = {"script",  "style",    "xmp",      "iframe",
                                         "noembed", "noframes", "textarea", "title"};
// After these the parser may ignore svg, math and raw text start tags.
constexpr std::string_view kModeChangers[] = {"select", "template", "frameset"};

bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Where, from `from` on, "<" and one of `names` (any case) stand as the
// whole name of a start tag, wherever the tokenizer may be.
std::size_t find_start_tag(std::string_view text, std::size_t from, std::span<const std::string_view> names) {
  for (std::size_t lt = text.find('<', from); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
    for (std::string_view name : names) {
      const std::size_t after = lt + 1 + name.size();
      if (after >= text.size()) continue;
      const char end = text[after];
      if (!is_space(end) && end != '/' && end != '>') continue;
      bool same = true;
      for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(text[lt + 1 + i]) == name[i];
      if (same) return lt;
    }
  }
  return std::string_view::npos;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct Open {
  std::string_view name;  // as the parser matches end tags to it
  bool integration_point;
};

class Scan {
 public:
  explicit Scan(std::string_view html) : html_(html) {}

  bool risky() {
    for (std::size_t lt = html_.find('<'); lt != std::string_view::npos; lt = html_.find('<', at_)) {
      at_ = lt + 1;
      if (at_ >= html_.size()) break;
      switch (open_.empty() ? in_html(lt) : in_foreign(lt)) {
        case Step::Go: break;
        case Step::Done: return false;
        case Step::Risky: return true;
        case Step::Lost: return find_start_tag(html_, lt, kMisreadNames) != std::string_view::npos;
      }
    }
    return false;
  }

 private:
  enum class Step { Go, Done, Risky, Lost };
  static constexpr std::size_t kToEnd = std::string_view::npos;

  // The parser has no SVG or MathML element open.
  Step in_html(std::size_t lt) {
    const char c = html_[at_];
    std::size_t end = at_;
    if (c == '!') return html_token(lt, skip_markup_declaration(html_, lt, end) ? end : kToEnd);
    if (c == '/' && html_.substr(at_, 2) == "/>") return swallowed(lt);
    if (c == '?' || (c == '/' && !next_is_letter())) return html_token(lt, skip_past(html_, '>', end) ? end : kToEnd);
    if (c == '/') {
      Tag tag;
      return html_token(lt, read_tag(html_, ++end, tag) ? end : kToEnd);
    }
    if (!is_letter(c)) return Step::Go;
    Tag tag;
    const Step step = html_token(lt, read_tag(html_, end, tag) ? end : kToEnd);
    if (step != Step::Go) return step;
    if (is_one_of(tag.name, kForeignRoots)) {
      if (!tag.self_closing) return open(lt, end, false);
    } else if (is_one_of(tag.name, kModeChangers)) {
      sure_ = false;
    } else if (tag.name == "plaintext") {
      return raw_text(kToEnd, false);
    } else if (const auto* raw = std::find(std::begin(kRawText), std::end(kRawText), tag.name);
               raw != std::end(kRawText)) {
      return raw_text(raw_text_end(static_cast<std::size_t>(raw - std::begin(kRawText))), tag.name == "script");
    }
    return Step::Go;
  }

  // A comment, doctype or tag from `lt` to `end`, or to the end of the text.
  Step html_token(std::size_t lt, std::size_t end) {
    // Unsure, the parser may be in raw text that ends inside the token.
    if (!sure_ && root_within(lt + 1, end)) return Step::Lost;
    if (end == kToEnd) return Step::Done;
    at_ = end;
    return Step::Go;
  }

  // The content of a raw text element, from `at_` to `close`.
  Step raw_text(std::size_t close, bool script) {
    // Unsure, the parser may read it as markup: so does the scan.
    if (!sure_ && root_within(at_, close)) return Step::Go;
    if (close == kToEnd) return Step::Done;
    // Escaped script text may run past this end tag.
    if (script && html_.substr(at_, close - at_).find("<!--") != std::string_view::npos) sure_ = false;
    at_ = close;
    return Step::Go;
  }

  // Whether a svg or math start tag may begin in [from, to). The scan asks
  // from ever later places, so the answer is kept for the next question.
  bool root_within(std::size_t from, std::size_t to) {
    if (from < root_from_ || root_at_ < from) {
      root_from_ = from;
      root_at_ = find_start_tag(html_, from, kForeignRoots);
    }
    return root_at_ < to;
  }

  // Where the end tag of the raw text element kRawText[which] starts, from
  // `at_` on; kept per name, so that unclosed elements cost one search.
  std::size_t raw_text_end(std::size_t which) {
    auto& [from, found] = raw_text_ends_[which];
    if (at_ < from || found < at_) {
      from = at_;
      found = at_;
      if (!skip_raw_text(html_, kRawText[which], found)) found = kToEnd;
    }
    return found;
  }

  // Inside SVG or MathML.
  Step in_foreign(std::size_t lt) {
    const char c = html_[at_];
    std::size_t end = at_;
    if (c == '!' && html_.substr(lt, 9) == "<![CDATA[") {
      end = html_.find("]]>", lt + 9);
      return foreign_token(lt, end == kToEnd ? kToEnd : end + 3);
    }
    if (c == '!') return foreign_token(lt, skip_markup_declaration(html_, lt, end) ? end : kToEnd);
    if (c == '/' && html_.substr(at_, 2) == "/>") return swallowed(lt);
    if (c == '?' || (c == '/' && !next_is_letter())) {
      return foreign_token(lt, skip_past(html_, '>', end) ? end : kToEnd);
    }
    if (c == '/') {
      Tag tag;
      const Step step = foreign_token(lt, read_tag(html_, ++end, tag) ? end : kToEnd);
      return step == Step::Go ? foreign_end_tag(lt, end) : step;
    }
    if (!is_letter(c)) return Step::Go;
    Tag tag;
    const Step step = foreign_token(lt, read_tag(html_, end, tag) ? end : kToEnd);
    return step == Step::Go ? foreign_start_tag(lt, end, tag) : step;
  }

  // "</>" makes no token, and the parser takes the next tag's text from there.
  Step swallowed(std::size_t lt) {
    if (lt != swallowed_end_) swallowed_from_ = lt;
    swallowed_end_ = lt + 3;
    at_ = swallowed_end_;
    return Step::Go;
  }

  // The parser matches end tags to SVG and MathML elements by their text:
  // of an end tag all between "</" and ">", of a start tag the text after
  // "<" up to a space or "/"; a text that starts with "</" counts as an end
  // tag's.
  std::string_view name_as_written(std::size_t lt, std::size_t end) const {
    const std::size_t from = lt == swallowed_end_ ? swallowed_from_ : lt;
    std::string_view text = html_.substr(from + 1, end - from - 2);
    if (text.starts_with('/')) return text.substr(1);
    return text.substr(0, text.find_first_of(" \t\n\v\f\r/"));
  }

  // The names are compared up to a NUL, which the scan does not follow.
  Step open(std::size_t lt, std::size_t end, bool integration_point) {
    const std::string_view name = name_as_written(lt, end);
    if (name.find('\0') != std::string_view::npos) return Step::Lost;
    open_.push_back({name, integration_point});
    return Step::Go;
  }

  Step foreign_token(std::size_t lt, std::size_t end) {
    // Unsure, a "<" inside could start a tag in another tokenizer state.
    if (!sure_ && (end == kToEnd || html_.substr(lt + 1, end - lt - 1).find('<') != std::string_view::npos)) {
      return Step::Lost;
    }
    if (end == kToEnd) return Step::Done;
    at_ = end;
    return Step::Go;
  }

  // The parser closes the nearest open element of the name; without one it
  // turns to its HTML rules, which the scan does not follow.
  Step foreign_end_tag(std::size_t lt, std::size_t end) {
    const std::string_view name = name_as_written(lt, end);
    if (name.find('\0') != std::string_view::npos) return Step::Lost;
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (same_ignoring_case(open_[i].name, name)) {
        open_.resize(i);
        return Step::Go;
      }
      if (!sure_) break;  // unsure, only the current element's own end tag
    }
    return Step::Lost;
  }

  Step foreign_start_tag(std::size_t lt, std::size_t end, const Tag& tag) {
    if (open_.back().integration_point) return Step::Lost;
    if (is_one_of(tag.name, kBreakouts)) {
      while (!open_.empty() && !open_.back().integration_point) open_.pop_back();
      return open_.empty() ? Step::Go : Step::Lost;
    }
    if (tag.name == "font" && tag.attributes.find_first_not_of(" \t\n\f\r/") != std::string_view::npos) {
      return Step::Lost;
    }
    if (is_one_of(tag.name, kMisreadNames)) return Step::Risky;
    return tag.self_closing ? Step::Go : open(lt, end, is_one_of(tag.name, kIntegrationPoints));
  }

  bool next_is_letter() const { return at_ + 1 < html_.size() && is_letter(html_[at_ + 1]); }

  std::string_view html_;
  std::size_t at_ = 0;
  bool sure_ = true;
  std::vector<Open> open_;
  std::size_t swallowed_from_ = 0;      // the first of adjacent "</>"
  std::size_t swallowed_end_ = kToEnd;  // past the last
  std::size_t root_from_ = 0;
  std::size_t root_at_ = 0;
  std::array<std::pair<std::size_t, std::size_t>, std::size(kRawText)> raw_text_ends_{};  // from, found
};

}  // namespace

bool may_abort_parser(std::string_view html) {
  // Only svg and math start tags make SVG and MathML elements.
  if (find_start_tag(html, 0, kForeignRoots) == std::string_view::npos) return false;
  return Scan(html).risky();
}

}  // namespace tavio::html
