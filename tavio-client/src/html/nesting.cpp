#include "html/nesting.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/tokens.h"

// The scan follows the HTML tokenizer closely enough to see every tag the
// parser sees, and keeps a stack of open elements that pops only where the
// parser pops at least as much. Where the parser's choice would need more
// than that stack (insertion modes, the adoption agency), the scan keeps
// the elements open, so its depth is never below the parser's.
namespace tavio::html {
namespace {

enum Flag : std::uint32_t {
  kVoid = 1u << 0,           // never opened
  kRawText = 1u << 1,        // content is text up to its end tag
  kPlaintext = 1u << 2,      // the rest of the document is text
  kFormatting = 1u << 3,     // may be opened again after an end tag of another
  kSpecial = 1u << 4,        // stops the search of an unknown end tag
  kScope = 1u << 5,          // bounds the search of an end tag in scope
  kTableScope = 1u << 6,     // bounds the search of a table part's end tag
  kTablePart = 1u << 7,      // opened only inside a table
  kClosesSibling = 1u << 8,  // a start tag closes an open one of its name on top
  kClosesP = 1u << 9,        // a start tag closes an open p
  kBreakout = 1u << 10,      // leaves SVG or MathML content
  kIgnored = 1u << 11,       // html, head, body: never nest
  kHtmlPointSvg = 1u << 12,  // SVG elements whose content is HTML
  kMathPoint = 1u << 13,     // MathML elements whose content may be HTML
  kForeignSpecial = 1u << 14,
};

struct NamedFlags {
  std::string_view names;
  std::uint32_t flag;
};

constexpr NamedFlags kFlagTable[] = {
    {"area base basefont bgsound br col embed frame hr image img input keygen link meta param source track wbr",
     kVoid},
    {"script style xmp iframe noembed noframes textarea title", kRawText},
    {"plaintext", kPlaintext},
    {"a b big code em font i nobr s small strike strong tt u", kFormatting},
    {"address applet area article aside base basefont bgsound blockquote body br button caption center col "
     "colgroup dd details dir div dl dt embed fieldset figcaption figure footer form frame frameset h1 h2 h3 h4 "
     "h5 h6 head header hgroup hr html iframe img input keygen li link listing main marquee menu meta nav "
     "noembed noframes noscript object ol p param plaintext pre script section select source style summary "
     "table tbody td template textarea tfoot th thead title tr track ul wbr xmp",
     kSpecial},
    {"applet caption html table td th marquee object template", kScope},
    // Special, and bounds of a scope, as SVG or MathML elements only.
    {"mi mo mn ms mtext annotation-xml foreignobject desc title", kForeignSpecial},
    {"html table template", kTableScope},
    {"caption colgroup col tbody thead tfoot tr td th", kTablePart},
    {"option optgroup", kClosesSibling},
    {"address article aside blockquote center details dialog dir div dl fieldset figcaption figure footer "
     "header hgroup main menu nav ol p section summary ul h1 h2 h3 h4 h5 h6 pre listing form hr",
     kClosesP},
    {"b big blockquote body br center code dd div dl dt em embed h1 h2 h3 h4 h5 h6 head hr i img li listing "
     "menu meta nobr ol p pre ruby s small span strong strike sub sup table tt u ul var font",
     kBreakout},
    {"html head body", kIgnored},
    {"foreignobject desc title", kHtmlPointSvg},
    {"mi mo mn ms mtext annotation-xml", kMathPoint},
};

// Tag names as small numbers with their flags, so the stack compares numbers.
class Names {
 public:
  Names() {
    for (const NamedFlags& row : kFlagTable) {
      std::string_view list = row.names;
      while (!list.empty()) {
        const std::size_t space = list.find(' ');
        const int name = id(list.substr(0, space));
        flags_[static_cast<std::size_t>(name)] |= row.flag;
        list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
      }
    }
    p_ = id("p");
    li_ = id("li");
    dd_ = id("dd");
    dt_ = id("dt");
    table_ = id("table");
    svg_ = id("svg");
    math_ = id("math");
    ol_ = id("ol");
    ul_ = id("ul");
    button_ = id("button");
    address_ = id("address");
    div_ = id("div");
    br_ = id("br");
    td_ = id("td");
    th_ = id("th");
    tr_ = id("tr");
    tbody_ = id("tbody");
    thead_ = id("thead");
    tfoot_ = id("tfoot");
    caption_ = id("caption");
    colgroup_ = id("colgroup");
    select_ = id("select");
    template_ = id("template");
  }

  int id(std::string_view name) {
    auto [it, added] = ids_.try_emplace(std::string(name), static_cast<int>(flags_.size()));
    if (added) flags_.push_back(0);
    return it->second;
  }
  bool has(int name, std::uint32_t flag) const { return (flags_[static_cast<std::size_t>(name)] & flag) != 0; }

  int p_, li_, dd_, dt_, table_, svg_, math_, ol_, ul_, button_, address_, div_, br_;
  int td_, th_, tr_, tbody_, thead_, tfoot_, caption_, colgroup_, select_, template_;

 private:
  std::unordered_map<std::string, int> ids_;
  std::vector<std::uint32_t> flags_;
};

enum class Space { Html, Svg, Math };
// How the content of an element is tokenized: as HTML, as SVG or MathML
// (where "/>" closes and no element holds raw text), or either.
enum class Content { Html, Foreign, Either };

struct Open {
  int name;
  Space space;
  Content content;
};

class Scan {
 public:
  Scan(std::string_view html, std::size_t limit) : html_(html), limit_(limit) {}

  bool deeper() {
    std::size_t at = 0;
    while ((at = html_.find('<', at)) != std::string_view::npos) {
      const std::size_t lt = at++;
      if (at >= html_.size()) break;
      const char c = html_[at];
      if (c == '!') {
        if (!skip_markup_declaration(html_, lt, at)) break;
      } else if (c == '?') {
        if (!skip_past(html_, '>', at)) break;
      } else if (c == '/') {
        if (at + 1 < html_.size() && is_letter(html_[at + 1])) {
          Tag tag;
          ++at;
          if (!read_tag(html_, at, tag)) break;
          end_tag(names_.id(tag.name));
        } else if (at + 1 < html_.size() && html_[at + 1] == '>') {
          at += 2;
        } else if (!skip_past(html_, '>', at)) {
          break;
        }
      } else if (is_letter(c)) {
        Tag tag;
        if (!read_tag(html_, at, tag)) break;
        const int name = names_.id(tag.name);
        switch (start_tag(name, tag)) {
          case After::Markup: break;
          case After::RawText:
            if (!skip_raw_text(html_, tag.name, at)) return depth_ > limit_;
            break;
          case After::Text: return depth_ > limit_;
        }
      }
      if (depth_ > limit_) return true;
    }
    return depth_ > limit_;
  }

 private:
  enum class After { Markup, RawText, Text };

  Content content() const { return stack_.empty() ? Content::Html : stack_.back().content; }

  bool is_html_select(const Open& open) const { return open.name == names_.select_ && open.space == Space::Html; }

  // Inside a select (and not in a template within it) the parser ignores
  // most tags: they neither close nor end anything.
  bool in_select() const {
    if (open_selects_ == 0) return false;
    for (std::size_t i = stack_.size(); i-- > 0;) {
      if (is_html_select(stack_[i])) return true;
      if (stack_[i].name == names_.template_) return false;
    }
    return false;
  }

  bool is_special(const Open& open) const {
    return names_.has(open.name, kSpecial) || (open.space != Space::Html && names_.has(open.name, kForeignSpecial));
  }
  bool bounds(const Open& open, std::uint32_t bound) const {
    if (names_.has(open.name, bound)) return true;
    return bound == kScope && open.space != Space::Html && names_.has(open.name, kForeignSpecial);
  }

  After start_tag(int name, const Tag& tag) {
    if (names_.has(name, kIgnored)) return After::Markup;
    if (content() == Content::Foreign && names_.has(name, kBreakout)) {
      while (!stack_.empty() && stack_.back().space != Space::Html && stack_.back().content == Content::Foreign) pop();
    }
    const Content around = content();
    if (around == Content::Foreign) {
      const Space space = stack_.back().space;
      if (tag.self_closing) return After::Markup;
      Content inside = Content::Foreign;
      if (space == Space::Svg && names_.has(name, kHtmlPointSvg)) inside = Content::Html;
      if (space == Space::Math && names_.has(name, kMathPoint)) inside = Content::Either;
      push({name, space, inside});
      return After::Markup;
    }
    if (name == names_.svg_ || name == names_.math_) {
      if (tag.self_closing) return After::Markup;
      push({name, name == names_.svg_ ? Space::Svg : Space::Math, Content::Foreign});
      return After::Markup;
    }
    if (names_.has(name, kTablePart) && !table_open()) return After::Markup;
    if (names_.has(name, kVoid)) return After::Markup;
    close_before(name);
    if (!in_select()) add_implied_table_parts(name);
    if (around == Content::Html && names_.has(name, kPlaintext)) return After::Text;
    push({name, Space::Html, around});
    if (name == names_.select_) ++open_selects_;
    if (names_.has(name, kFormatting)) formatting_keys_.push_back(formatting_key(name, tag));
    // Inside a select the parser ignores most raw text elements, and the
    // markup after their tags is read as markup.
    const bool raw = around == Content::Html && names_.has(name, kRawText) && open_selects_ == 0;
    return raw ? After::RawText : After::Markup;
  }

  // What a start tag closes first, where the stack shows it for certain.
  void close_before(int name) {
    if (in_select()) {
      if (names_.has(name, kClosesSibling) && stack_.back().name == name) pop();
      return;
    }
    close_table_parts(name);
    if (names_.has(name, kClosesP)) {
      if (auto p = find_in_scope(names_.p_, kScope, names_.button_)) pop_to(*p);
    }
    if (name == names_.li_ || name == names_.dd_ || name == names_.dt_) {
      for (std::size_t i = stack_.size(); i-- > 0;) {
        const int open = stack_[i].name;
        if (open == name || (name != names_.li_ && (open == names_.dd_ || open == names_.dt_))) {
          pop_to(i);
          break;
        }
        if (is_special(stack_[i]) && open != names_.address_ && open != names_.div_ && open != names_.p_) break;
      }
    } else if (names_.has(name, kClosesSibling) && !stack_.empty() && stack_.back().name == name) {
      pop();
    }
  }

  // A new cell, row or section closes the open cell, row or section.
  void close_table_parts(int name) {
    const bool cell = name == names_.td_ || name == names_.th_;
    const bool row = name == names_.tr_;
    const bool section = name == names_.tbody_ || name == names_.thead_ || name == names_.tfoot_ ||
                         name == names_.caption_ || name == names_.colgroup_;
    if (!cell && !row && !section) return;
    if (auto open = find_any_in_scope({names_.td_, names_.th_}, kTableScope)) pop_to(*open);
    if (row || section) {
      if (auto open = find_any_in_scope({names_.tr_}, kTableScope)) pop_to(*open);
    }
    if (section) {
      if (auto open = find_any_in_scope({names_.tbody_, names_.thead_, names_.tfoot_}, kTableScope)) pop_to(*open);
    }
  }

  // A row outside a section, or a cell outside a row, gets them added.
  void add_implied_table_parts(int name) {
    const bool cell = name == names_.td_ || name == names_.th_;
    if (!cell && name != names_.tr_) return;
    const int top = stack_.back().name;
    const bool in_section = top == names_.tbody_ || top == names_.thead_ || top == names_.tfoot_;
    if (top != names_.tr_ && !in_section) push({names_.tbody_, Space::Html, Content::Html});
    if (cell && top != names_.tr_) push({names_.tr_, Space::Html, Content::Html});
  }

  void end_tag(int name) {
    if (names_.has(name, kIgnored) || name == names_.br_) return;
    if (in_select() && name != names_.select_ && name != names_.template_ && !names_.has(name, kClosesSibling)) return;
    if (names_.has(name, kTablePart) || name == names_.table_) {
      if (auto found = find_in_scope(name, kTableScope)) pop_to(*found);
    } else if (names_.has(name, kFormatting)) {
      end_formatting(name);
    } else if (names_.has(name, kSpecial) || (content() != Content::Html && names_.has(name, kForeignSpecial))) {
      const int extra = name == names_.li_ ? names_.ol_ : name == names_.p_ ? names_.button_ : -1;
      if (auto found = find_in_scope(name, kScope, extra, name == names_.li_ ? names_.ul_ : -1)) pop_to(*found);
    } else {
      for (std::size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].name == name) {
          pop_to(i);
          break;
        }
        if (is_special(stack_[i])) break;
      }
    }
  }

  // The adoption agency keeps the depth where a block was opened inside the
  // formatting element; otherwise the end tag pops it and what it holds.
  void end_formatting(int name) {
    const bool on_stack = std::any_of(stack_.begin(), stack_.end(), [&](const Open& open) { return open.name == name; });
    if (!on_stack) {
      forget_detached(name);
      return;
    }
    auto found = find_in_scope(name, kScope);
    if (!found) return;
    for (std::size_t i = *found + 1; i < stack_.size(); ++i) {
      if (is_special(stack_[i])) return;
    }
    pop_to(*found);
    forget_detached(name);
  }

  std::optional<std::size_t> find_in_scope(int name, std::uint32_t bound, int extra = -1, int extra2 = -1) const {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      const int open = stack_[i].name;
      if (open == name) return i;
      if (bounds(stack_[i], bound) || open == extra || open == extra2) return std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> find_any_in_scope(std::initializer_list<int> wanted, std::uint32_t bound) const {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      const int open = stack_[i].name;
      if (std::find(wanted.begin(), wanted.end(), open) != wanted.end()) return i;
      if (bounds(stack_[i], bound)) return std::nullopt;
    }
    return std::nullopt;
  }

  bool table_open() const { return find_in_scope(names_.table_, kTableScope).has_value(); }

  void push(Open open) {
    stack_.push_back(open);
    update_depth();
  }

  void pop() {
    // A formatting element closed by another's end tag stays in the
    // parser's list and is opened again with the next text.
    if (names_.has(stack_.back().name, kFormatting)) detach(stack_.back().name);
    if (is_html_select(stack_.back())) --open_selects_;
    stack_.pop_back();
  }

  void pop_to(std::size_t index) {
    while (stack_.size() > index + 1) pop();
    // The element itself is closed by its own end tag or by its sibling.
    const int name = stack_.back().name;
    if (is_html_select(stack_.back())) --open_selects_;
    stack_.pop_back();
    if (names_.has(name, kFormatting)) drop_key(name);
  }

  // The parser keeps at most three formatting entries of one name and
  // attributes since the last marker.
  void detach(int name) {
    const std::string key = formatting_key_of_last(name);
    std::size_t same = 0;
    for (const auto& [n, k] : detached_) same += k == key;
    if (same < 3) {
      detached_.emplace_back(name, key);
      update_depth();
    }
  }

  void forget_detached(int name) {
    for (std::size_t i = detached_.size(); i-- > 0;) {
      if (detached_[i].first == name) {
        detached_.erase(detached_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  std::string formatting_key(int name, const Tag& tag) const {
    return std::to_string(name) + ' ' + std::string(tag.attributes);
  }

  // The key of the latest start tag of this formatting element still held.
  std::string formatting_key_of_last(int name) {
    const std::string prefix = std::to_string(name) + ' ';
    for (std::size_t i = formatting_keys_.size(); i-- > 0;) {
      if (formatting_keys_[i].starts_with(prefix)) {
        std::string key = std::move(formatting_keys_[i]);
        formatting_keys_.erase(formatting_keys_.begin() + static_cast<std::ptrdiff_t>(i));
        return key;
      }
    }
    return prefix;
  }

  void drop_key(int name) { (void)formatting_key_of_last(name); }

  void update_depth() { depth_ = std::max(depth_, stack_.size() + detached_.size()); }

  std::string_view html_;
  std::size_t limit_;
  Names names_;
  std::vector<Open> stack_;
  std::vector<std::pair<int, std::string>> detached_;
  std::vector<std::string> formatting_keys_;  // of formatting elements on the stack
  std::size_t depth_ = 0;
  std::size_t open_selects_ = 0;
};

}  // namespace

bool nests_deeper_than(std::string_view html, std::size_t limit) { return Scan(html, limit).deeper(); }

}  // namespace tavio::html
