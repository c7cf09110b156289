#include "fake_service/page_sources.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "fake_service/site_render.h"
#include "syncer/page_sections.h"
#include "text/keys.h"

namespace tavio::testing::fake {
namespace {

bool is_markdown(std::string_view path) {
  return lower_case(std::filesystem::path(path).extension().string()) == ".md";
}

struct Chunk {
  std::string id;
  std::string text;
};

// The chunks of one source, in the order of their blocks.
std::vector<Chunk> chunks_in_order(const std::string& key, const std::string& text) {
  std::vector<std::pair<std::uint64_t, Chunk>> by_start;
  for (auto& [id, chunk] : render_site({{key, text}}).chunks) by_start.push_back({chunk.start, {id, chunk.content}});
  std::ranges::sort(by_start, {}, &std::pair<std::uint64_t, Chunk>::first);
  std::vector<Chunk> chunks;
  for (auto& [start, chunk] : by_start) chunks.push_back(std::move(chunk));
  return chunks;
}

// Pairs (old id, new id) of the blocks that read the same before and after,
// matched in order as the longest common sequence of block texts: a block
// added or removed elsewhere moves the ids of those after it, not their text.
std::vector<std::pair<std::string, std::string>> unchanged_pairs(const std::vector<Chunk>& before,
                                                                 const std::vector<Chunk>& after) {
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
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (before[i].text == after[j].text) {
      pairs.emplace_back(before[i].id, after[j].id);
      ++i;
      ++j;
    } else if (common[i + 1][j] >= common[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

}  // namespace

std::map<std::string, std::string> markdown_sources(const Site& site) {
  std::map<std::string, std::string> sources;
  for (const auto& [path, file] : site.files) {
    if (is_markdown(path)) sources.emplace(path.starts_with('/') ? path.substr(1) : path, *file.content);
  }
  return sources;
}

std::string keep_unchanged_sections(const std::string& built_page, const std::string& source_key,
                                    const std::string& new_text, const std::string& stored_page,
                                    const std::string& stored_text) {
  const std::vector<Chunk> before = chunks_in_order(source_key, stored_text);
  const std::vector<Chunk> after = chunks_in_order(source_key, new_text);
  std::set<std::string> kept_ids;
  const auto pairs = unchanged_pairs(before, after);
  for (const auto& [old_id, new_id] : pairs) kept_ids.insert(old_id);
  auto kept = section_contents(stored_page, kept_ids);
  if (!kept) return built_page;
  std::map<std::string, std::string> sections;
  for (const auto& [old_id, new_id] : pairs) {
    if (auto content = kept->find(old_id); content != kept->end()) sections[new_id] = content->second;
  }
  auto merged = replace_sections_by_id(built_page, sections);
  return merged && *merged ? std::move(**merged) : built_page;
}

}  // namespace tavio::testing::fake
