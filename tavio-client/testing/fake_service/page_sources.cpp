#include "fake_service/page_sources.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include "fake_service/site_render.h"
#include "markdown/markdown.h"
#include "syncer/page_sections.h"
#include "text/keys.h"

namespace tavio::testing::fake {
namespace {

bool is_markdown(std::string_view path) {
  return lower_case(std::filesystem::path(path).extension().string()) == ".md";
}

std::string_view source_key_of(std::string_view remote_path) {
  return remote_path.substr(remote_path.starts_with('/') ? 1 : 0);
}

// The blocks of one source, in order, each with its element's id.
std::vector<ElementBasis> blocks_in_order(const std::string& key, const std::string& text) {
  std::vector<std::pair<std::uint64_t, ElementBasis>> by_start;
  for (auto& [id, chunk] : render_site({{key, text}}).chunks) by_start.push_back({chunk.start, {id, chunk.content}});
  std::ranges::sort(by_start, {}, &std::pair<std::uint64_t, ElementBasis>::first);
  std::vector<ElementBasis> blocks;
  for (auto& [start, block] : by_start) blocks.push_back(std::move(block));
  return blocks;
}

// Pairs (index before, index after) of the blocks that read the same, in
// order, matched as the longest common sequence of their texts: a block
// added or removed elsewhere moves the ids of those after it, not their text.
std::vector<std::pair<std::size_t, std::size_t>> unchanged_pairs(const std::vector<ElementBasis>& before,
                                                                 const std::vector<ElementBasis>& after) {
  const std::size_t n = before.size();
  const std::size_t m = after.size();
  // common[i][j]: the length of the longest common sequence of before[i..] and after[j..].
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[i][j] = before[i].text == after[j].text ? common[i + 1][j + 1] + 1
                                                     : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (before[i].text == after[j].text) {
      pairs.emplace_back(i++, j++);
    } else if (common[i + 1][j] >= common[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

// For each element of `before`, the block of `after` it stands on: the one
// that reads the same, or, between two such, the one in its place where as
// many elements as blocks lie between them (each edited where it stands).
// None where the elements and blocks between do not pair up.
std::vector<std::optional<std::size_t>> placed_blocks(const std::vector<ElementBasis>& before,
                                                      const std::vector<ElementBasis>& after) {
  std::vector<std::optional<std::size_t>> placed(before.size());
  auto anchors = unchanged_pairs(before, after);
  anchors.emplace_back(before.size(), after.size());
  std::size_t i = 0;
  std::size_t j = 0;
  for (const auto& [anchor_before, anchor_after] : anchors) {
    if (anchor_before - i == anchor_after - j) {
      for (std::size_t k = 0; i + k < anchor_before; ++k) placed[i + k] = j + k;
    }
    if (anchor_before < before.size()) placed[anchor_before] = anchor_after;
    i = anchor_before + 1;
    j = anchor_after + 1;
  }
  return placed;
}

// The text of the source the page is built from as the service holds it
// now, with its key: an index source wins the page, as in a build.
std::optional<std::pair<std::string, const std::string*>> page_source(const Site& site, const std::string& page_path) {
  std::optional<std::pair<std::string, const std::string*>> found;
  for (const auto& [path, file] : site.files) {
    const std::string_view key = source_key_of(path);
    if (!is_markdown(key) || page_path_of(key) != page_path) continue;
    if (!found || is_index_source(key)) found.emplace(std::string(key), file.content.get());
  }
  return found;
}

// The block's text rendered as a build renders it into its element,
// serialised as a page's element contents are read.
std::optional<std::string> rendered_content(const std::string& block_text) {
  constexpr std::string_view kId = "block";
  auto contents = section_contents(
      fmt::format("<!doctype html>\n<div id=\"{}\">{}</div>\n", kId, markdown_to_html(block_text)), {std::string(kId)});
  if (!contents || !contents->contains(std::string(kId))) return std::nullopt;
  return std::move(contents->at(std::string(kId)));
}

// The elements with the texts `pushed` gives for some of them.
std::vector<ElementBasis> with_pushed(std::vector<ElementBasis> elements, const ElementTexts& pushed) {
  for (ElementBasis& element : elements) {
    if (auto text = pushed.find(element.id); text != pushed.end()) element.text = text->second;
  }
  return elements;
}

std::set<std::string> ids_of(const std::vector<ElementBasis>& elements) {
  std::set<std::string> ids;
  for (const ElementBasis& element : elements) ids.insert(element.id);
  return ids;
}

}  // namespace

std::map<std::string, std::string> markdown_sources(const Site& site) {
  std::map<std::string, std::string> sources;
  for (const auto& [path, file] : site.files) {
    if (is_markdown(path)) sources.emplace(source_key_of(path), *file.content);
  }
  return sources;
}

std::vector<ElementBasis> element_bases(const std::string& source_key, const std::string& built_text,
                                        const ElementTexts& pushed) {
  return with_pushed(blocks_in_order(source_key, built_text), pushed);
}

std::string keep_unchanged_sections(const std::string& built_page, const std::string& source_key,
                                    const std::string& new_text, const std::string& stored_page,
                                    const std::vector<ElementBasis>& stored_bases) {
  const std::vector<ElementBasis> after = blocks_in_order(source_key, new_text);
  const auto pairs = unchanged_pairs(stored_bases, after);
  std::set<std::string> kept_ids;
  for (const auto& [old_at, new_at] : pairs) kept_ids.insert(stored_bases[old_at].id);
  auto kept = section_contents(stored_page, kept_ids);
  if (!kept) return built_page;
  std::map<std::string, std::string> sections;
  for (const auto& [old_at, new_at] : pairs) {
    if (auto content = kept->find(stored_bases[old_at].id); content != kept->end()) {
      sections[after[new_at].id] = content->second;
    }
  }
  auto merged = replace_sections_by_id(built_page, sections);
  return merged && *merged ? std::move(**merged) : built_page;
}

void note_pushed_elements(Site& site, const std::string& page_path, const std::string& pushed_page) {
  auto built_text = site.page_sources.find(page_path);
  auto stored_page = site.site_pages.find(page_path);
  if (built_text == site.page_sources.end() || stored_page == site.site_pages.end()) return;
  auto source = page_source(site, page_path);
  if (!source) return;
  const auto& [key, current_text] = *source;
  auto noted = site.pushed_bases.find(page_path);
  ElementTexts bases = noted == site.pushed_bases.end() ? ElementTexts{} : noted->second;
  const std::vector<ElementBasis> built = blocks_in_order(key, built_text->second);
  const std::vector<ElementBasis> before = with_pushed(built, bases);
  const std::set<std::string> ids = ids_of(before);
  auto stored = section_contents(stored_page->second.content, ids);
  auto pushed = section_contents(pushed_page, ids);
  if (!stored || !pushed) return;

  const std::vector<ElementBasis> now = blocks_in_order(key, *current_text);
  const std::vector<std::optional<std::size_t>> placed = placed_blocks(before, now);
  for (std::size_t at = 0; at < before.size(); ++at) {
    const std::string& id = before[at].id;
    auto content = pushed->find(id);
    auto was = stored->find(id);
    if (content == pushed->end() || (was != stored->end() && was->second == content->second)) continue;
    std::optional<std::string> basis;
    for (const std::string* older : {&built[at].text, &before[at].text}) {
      if (!basis && rendered_content(*older) == content->second) basis = *older;
    }
    if (!basis && placed[at]) basis = now[*placed[at]].text;
    if (basis) bases[id] = std::move(*basis);
  }
  if (noted == site.pushed_bases.end() ? !bases.empty() : bases != noted->second) {
    site.pushed_bases[page_path] = std::move(bases);
  }
}

}  // namespace tavio::testing::fake
