#include "fake_service/page_sources.h"

#include <filesystem>
#include <set>

#include "fake_service/site_render.h"
#include "syncer/page_sections.h"
#include "text/keys.h"

namespace tavio::testing::fake {
namespace {

bool is_markdown(std::string_view path) {
  return lower_case(std::filesystem::path(path).extension().string()) == ".md";
}

// The chunk texts of one source, by element id.
std::map<std::string, std::string> chunk_texts(const std::string& key, const std::string& text) {
  std::map<std::string, std::string> texts;
  for (auto& [id, chunk] : render_site({{key, text}}).chunks) texts[id] = std::move(chunk.content);
  return texts;
}

}  // namespace

std::map<std::string, std::string> markdown_sources(const Site& site) {
  std::map<std::string, std::string> sources;
  for (const auto& [path, file] : site.files) {
    if (is_markdown(path)) sources.emplace(path.starts_with('/') ? path.substr(1) : path, *file.content);
  }
  return sources;
}

void note_page_source(Site& site, const std::string& page_path) {
  const std::string* source = nullptr;  // an index source wins the page, as in a build
  for (const auto& [path, file] : site.files) {
    const std::string_view key = std::string_view(path).substr(path.starts_with('/') ? 1 : 0);
    if (!is_markdown(key) || page_path_of(key) != page_path) continue;
    if (source == nullptr || key == "index.md" || key.ends_with("/index.md")) source = file.content.get();
  }
  if (source == nullptr) {
    site.page_sources.erase(page_path);
  } else {
    site.page_sources[page_path] = *source;
  }
}

std::string keep_unchanged_sections(const std::string& built_page, const std::string& source_key,
                                    const std::string& new_text, const std::string& stored_page,
                                    const std::string& stored_text) {
  const std::map<std::string, std::string> before = chunk_texts(source_key, stored_text);
  std::set<std::string> unchanged;
  for (const auto& [id, text] : chunk_texts(source_key, new_text)) {
    if (auto old = before.find(id); old != before.end() && old->second == text) unchanged.insert(id);
  }
  auto kept = section_contents(stored_page, unchanged);
  if (!kept) return built_page;
  auto merged = replace_sections_by_id(built_page, *kept);
  return merged && *merged ? std::move(**merged) : built_page;
}

}  // namespace tavio::testing::fake
