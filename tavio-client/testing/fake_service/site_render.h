#pragma once

#include <map>
#include <string>
#include <string_view>

#include "schema/chunk_manifest.h"

namespace tavio::testing::fake {

// What one build makes of a site's Markdown sources.
struct RenderedSite {
  std::map<std::string, std::string> pages;  // whole HTML documents, by page path
  std::unordered_map<std::string, ChunkInfo> chunks;  // by element id
};

// The page path of a source key: "index.md" and "blog/index.md" become
// "index.html" and "blog/index.html"; "blog/post.md" becomes
// "blog/post/index.html", the page of a folder of its own.
std::string page_path_of(std::string_view source_key);

// Whether the source is a folder's "index.md": it wins the page it shares
// with "{folder}.md".
bool is_index_source(std::string_view source_key);

// Renders every source (Markdown text by file key) into its page. Each
// top-level block of a source becomes one element with an id, the source's
// key and the block's range (in UTF-16 units, as the editor counts its text),
// holding the block rendered to HTML as the client renders it, addresses as
// the source gives them; the chunk of the same id holds the block's byte
// range and text. A "class: ..." line in a source's metadata block gives its
// page's <main> those classes.
RenderedSite render_site(const std::map<std::string, std::string>& sources);

}  // namespace tavio::testing::fake
