// The forward sync's work on hostile input: Markdown rendered within its
// bound, then written into a page. The input is "markdown\0page".
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "html/dom.h"
#include "html/same_tree.h"
#include "markdown/markdown.h"
#include "syncer/page_sections.h"

namespace {

// Outside the element whose content was replaced, the rewritten page reads
// as the page did.
void check_reads_as_the_page(std::string_view page, const std::string& rewritten) {
  auto before = tavio::html::parse_document(page);
  auto after = tavio::html::parse_document(rewritten);
  FUZZ_CHECK(before && after);
  const tavio::html::Node* section = tavio::html::find_first_element(**before, [](const tavio::html::Node& node) {
    const std::string* id = node.attribute("id");
    return id != nullptr && *id == "s";
  });
  FUZZ_CHECK(section != nullptr);
  FUZZ_CHECK(tavio::html::same_tree(**before, **after, {&section, 1}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\0');
  std::string_view markdown = input.substr(0, split);
  std::string_view page = split == std::string_view::npos ? "<div id=\"s\"></div>" : input.substr(split + 1);

  const std::size_t limit = 16 * markdown.size() + 4096;
  auto html = tavio::markdown_to_html_within(markdown, limit);
  if (html) FUZZ_CHECK(html->size() <= limit);
  std::map<std::string, std::string> sections{{"s", html.value_or("")}};
  auto rewritten = tavio::replace_sections_by_id(page, sections);
  if (rewritten && *rewritten) {
    // A rewritten page reads back as a page holding the same section.
    FUZZ_CHECK((*rewritten)->find("id=\"s\"") != std::string::npos);
    check_reads_as_the_page(page, **rewritten);
  }
  return 0;
}
