#include "syncer/page_sections.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "html/document_mode.h"
#include "html/dom.h"
#include "html/same_tree.h"

namespace tavio {
namespace {

using Sections = std::map<std::string, std::string>;

const std::string& id_of(const std::string& id) { return id; }
const std::string& id_of(const Sections::value_type& section) { return section.first; }

// Whether the text `id="{id}"` occurs for some id of `ids`. One pass over
// the page: every `id="` is followed up to the next quote; only ids that
// themselves hold a quote need a search of their own.
template <class Ids>
bool may_contain_id(std::string_view page, const Ids& ids) {
  constexpr std::string_view kMarker = "id=\"";
  for (size_t at = page.find(kMarker); at != std::string_view::npos; at = page.find(kMarker, at + 1)) {
    size_t value = at + kMarker.size();
    size_t close = page.find('"', value);
    if (close == std::string_view::npos) break;
    if (ids.contains(std::string(page.substr(value, close - value)))) return true;
  }
  for (const auto& entry : ids) {
    const std::string& id = id_of(entry);
    if (id.find('"') != std::string::npos && page.find("id=\"" + id + "\"") != std::string_view::npos) return true;
  }
  return false;
}

template <class Ids>
const std::string* wanted_id(const html::Node& element, const Ids& ids) {
  const std::string* id = element.attribute("id");
  return id != nullptr && ids.contains(*id) ? id : nullptr;
}

// The first element of every wanted id, in document order.
template <class Ids>
std::unordered_map<std::string, html::Node*> index_wanted_ids(html::Node& document, const Ids& ids) {
  std::unordered_map<std::string, html::Node*> first;
  html::visit_elements(document, [&](html::Node& element) {
    if (const std::string* id = wanted_id(element, ids)) first.try_emplace(*id, &element);
    return false;
  });
  return first;
}

// Whether the nodes hold an element with a wanted id: replacing them then
// changes which element comes first for that id.
bool holds_wanted_id(std::vector<std::unique_ptr<html::Node>>& nodes, const Sections& sections) {
  for (auto& node : nodes) {
    if (node->kind == html::NodeKind::Element && wanted_id(*node, sections)) return true;
    if (html::visit_elements(*node, [&](html::Node& element) { return wanted_id(element, sections) != nullptr; })) {
      return true;
    }
  }
  return false;
}

// The wrapper's children, parsed as body content the way the page's own
// content would be.
Result<std::vector<std::unique_ptr<html::Node>>> parse_fragment(const std::string& fragment) {
  std::unique_ptr<html::Node> document = TRY(html::parse_document("<div>" + fragment + "</div>"));
  html::Node* wrapper = html::find_first_element(*document, [](const html::Node& n) { return n.name == "div"; });
  if (wrapper == nullptr) return {};
  return std::move(wrapper->children);
}

std::string serialize_all(const std::vector<std::unique_ptr<html::Node>>& nodes) {
  std::string text;
  for (const auto& node : nodes) text += html::serialize(*node);
  return text;
}

// Whether the element holds other content than `expected`, both as the
// parser reads them.
Result<bool> holds_other_than(const html::Node& element, const std::string& expected) {
  return serialize_all(element.children) != serialize_all(TRY(parse_fragment(expected)));
}

// Whether the page may hold an element mapped to the file. A name of plain
// characters is written plainly by the service; any other is looked for by
// parsing.
bool may_map_to(std::string_view page, const MovedStretches& stretches) {
  if (stretches.moved.empty() || page.find("data-source-file") == std::string_view::npos) return false;
  const bool plain = std::ranges::all_of(stretches.file, [](unsigned char c) {
    return std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_';
  });
  return !plain || page.find(stretches.file) != std::string_view::npos;
}

std::string* attribute_value(html::Node& element, std::string_view key) {
  auto found = std::ranges::find(element.attributes, key, &std::pair<std::string, std::string>::first);
  return found == element.attributes.end() ? nullptr : &found->second;
}

// Gives each element mapped to a moved stretch of the file its new one;
// whether any changed.
bool move_stretches(html::Node& document, const MovedStretches& stretches) {
  if (stretches.moved.empty()) return false;
  bool moved = false;
  html::visit_elements(document, [&](html::Node& element) {
    const std::string* file = element.attribute("data-source-file");
    std::string* start = attribute_value(element, "data-source-start");
    std::string* end = attribute_value(element, "data-source-end");
    if (file == nullptr || *file != stretches.file || start == nullptr || end == nullptr) return false;
    auto found = stretches.moved.find(SourceStretch{*start, *end});
    if (found == stretches.moved.end() || found->second == found->first) return false;
    *start = found->second.start;
    *end = found->second.end;
    moved = true;
    return false;
  });
  return moved;
}

// The parser tells few of the doctypes a browser reads in quirks mode; for
// the others its tree is not the browser's (a table closes an open p, which
// the browser keeps it in). Where an empty system identifier decides the
// mode, the rewrite, which drops it, could switch it.
bool parsed_in_browser_mode(const html::Node& document) {
  return (html::browser_mode(document) == html::QuirksMode::Quirks) == (document.quirks == html::QuirksMode::Quirks);
}

// The parser builds some trees that no text parses back to, and content put
// into an element can change how its surroundings read (a div in a p closes
// it). Outside the replaced elements the page must read as it was, for the
// parser and for a browser.
Result<bool> reads_back(html::Node& document, const std::string& written, const Sections& sections) {
  if (!parsed_in_browser_mode(document)) return false;
  std::vector<const html::Node*> replaced;
  for (const auto& [id, element] : index_wanted_ids(document, sections)) replaced.push_back(element);
  std::unique_ptr<html::Node> reread = TRY(html::parse_document(written));
  return html::same_tree(document, *reread, replaced);
}

}  // namespace

Result<std::optional<std::string>> replace_sections_by_id(std::string_view page_html, const Sections& sections) {
  auto replaced = TRY(replace_sections_by_id(page_html, sections, {}, {}));
  if (!replaced) return std::nullopt;
  return std::move(replaced->html);
}

Result<std::optional<ReplacedSections>> replace_sections_by_id(std::string_view page_html, const Sections& sections,
                                                               const Sections& expected,
                                                               const MovedStretches& stretches) {
  const bool has_sections = !sections.empty() && may_contain_id(page_html, sections);
  if (!has_sections && !may_map_to(page_html, stretches)) return std::nullopt;

  std::unique_ptr<html::Node> document = TRY(html::parse_document(page_html));
  bool changed = move_stretches(*document, stretches);
  auto first = index_wanted_ids(*document, sections);
  ReplacedSections replaced;
  for (const auto& [id, content] : sections) {
    auto found = first.find(id);
    if (found == first.end()) continue;
    html::Node& target = *found->second;
    if (auto before = expected.find(id); before != expected.end() && TRY(holds_other_than(target, before->second))) {
      replaced.unexpected.push_back(id);
    }
    std::vector<std::unique_ptr<html::Node>> replacement = TRY(parse_fragment(content));
    const bool reindex = holds_wanted_id(target.children, sections) || holds_wanted_id(replacement, sections);
    target.children = std::move(replacement);
    replaced.replaced_sections = true;
    changed = true;
    if (reindex) first = index_wanted_ids(*document, sections);
  }
  if (!changed) return std::nullopt;
  replaced.html = html::serialize(*document);
  if (!TRY(reads_back(*document, replaced.html, sections))) {
    return fail(Error::with_payload("The page does not read back as written", RewriteDoesNotReadBack{}));
  }
  return replaced;
}

Result<Sections> section_contents(std::string_view page_html, const std::set<std::string>& ids) {
  if (ids.empty() || !may_contain_id(page_html, ids)) return Sections{};
  std::unique_ptr<html::Node> document = TRY(html::parse_document(page_html));
  Sections contents;
  for (const auto& [id, element] : index_wanted_ids(*document, ids)) contents[id] = serialize_all(element->children);
  return contents;
}

}  // namespace tavio
