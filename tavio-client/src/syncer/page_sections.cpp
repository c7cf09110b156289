#include "syncer/page_sections.h"

#include "html/dom.h"

namespace tavio {
namespace {

bool may_contain_id(std::string_view page, const std::map<std::string, std::string>& sections) {
  for (const auto& [id, html] : sections) {
    if (page.find("id=\"" + id + "\"") != std::string_view::npos) return true;
  }
  return false;
}

// The wrapper's children, parsed as body content the way the page's own
// content would be.
std::vector<std::unique_ptr<html::Node>> parse_fragment(const std::string& fragment) {
  std::unique_ptr<html::Node> document = html::parse_document("<div>" + fragment + "</div>");
  html::Node* wrapper = html::find_first_element(*document, [](const html::Node& n) { return n.name == "div"; });
  if (wrapper == nullptr) return {};
  return std::move(wrapper->children);
}

}  // namespace

std::optional<std::string> replace_sections_by_id(std::string_view page_html,
                                                  const std::map<std::string, std::string>& sections) {
  if (sections.empty() || !may_contain_id(page_html, sections)) return std::nullopt;

  std::unique_ptr<html::Node> document = html::parse_document(page_html);
  bool changed = false;
  for (const auto& [id, content] : sections) {
    html::Node* target = html::find_first_element(*document, [&id](const html::Node& n) {
      const std::string* value = n.attribute("id");
      return value != nullptr && *value == id;
    });
    if (target == nullptr) continue;
    target->children = parse_fragment(content);
    changed = true;
  }
  if (!changed) return std::nullopt;
  return html::serialize(*document);
}

}  // namespace tavio
