/*
 * Turns a map of Markdown sources into HTML pages and a chunk table that ties page elements back
 * to source text. render_site() goes through the sources in key order, settles which source owns
 * each page, and passes its one chunk map to render_source(). That function adds to the map block
 * by block while it builds the page body, so an element and its chunk come from the same step and
 * share an id. No state is kept between calls.
 */
#include "fake_service/site_render.h"

#include <fmt/format.h>


#include "base/sha256.h"
#include "fake_service/markdown_blocks.h"
#include "markdown/markdown.h"
#include "markdown/metadata_block.h"
#include "text/utf8.h"

namespace tavio::testing::fake {
namespace {

constexpr std::string_view kIndexSource = "index.md";

// Works in one pass, so the ampersands it writes are not escaped again. Single quotes stay as they
// are, so attribute values must stand in double quotes.
std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Element ids are the same for a source from build to build, and differ
// between sources.
std::string chunk_id(std::string_view key, std::size_t index) {
  // The index is the block's position, so the third block ends in "-2", and adding a block shifts
  // the ids of those after it.
  return fmt::format("c{}-{}", sha256_hex(key).substr(0, 8), index);
}

// Drops tags and line breaks but leaves entities encoded: "<h1>A &amp; B</h1>" gives "A &amp; B",
// ready to go into a title without more escaping.
std::string text_of(std::string_view html) {
  std::string text;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') in_tag = true;
    else if (c == '>') in_tag = false;
    else if (!in_tag && c != '\n') text += c;
  }
  return text;
}

struct RenderedPage {
  std::string title;
  std::string main_class;
  std::string body;
};

// The value of "class: ..." in the source's metadata block: the classes of
// its page's <main>.
std::string page_class(std::string_view text) {
  // The block's length is the source's size less what remains after skipping it; with no block
  // this is empty and the loop does not run.
  std::string_view metadata = text.substr(0, text.size() - skip_metadata_block(text).size());
  constexpr std::string_view kKey = "class:";
  for (std::size_t at = 0; at < metadata.size();) {
    std::size_t end = metadata.find('\n', at);
    if (end == std::string_view::npos) end = metadata.size();
    std::string_view line = metadata.substr(at, end - at);
    if (line.starts_with(kKey)) {
      line.remove_prefix(kKey.size());
      auto first = line.find_first_not_of(" \t");
      auto last = line.find_last_not_of(" \t\r");
      // For "class: p-8" with a trailing carriage return, first is 1 and last is 3, which leaves
      // "p-8".
      return first == std::string_view::npos ? "" : std::string(line.substr(first, last - first + 1));
    }
    at = end + 1;
  }
  return {};
}

RenderedPage render_source(const std::string& key, std::string_view text,
                           std::unordered_map<std::string, ChunkInfo>& chunks) {
  RenderedPage page;
  page.main_class = page_class(text);
  std::size_t index = 0;
  for (const BlockRange& block : markdown_blocks(text)) {
    std::string content(text.substr(block.start, block.end - block.start));
    std::string html = markdown_to_html(content);
    // Only the first top-level heading with text sets the title. The tag is matched without its
    // closing bracket because it may carry attributes.
    if (page.title.empty() && html.starts_with("<h1")) page.title = text_of(html);
    std::string id = chunk_id(key, index++);
    page.body += fmt::format(R"(<div id="{}" data-source-file="{}" data-source-start="{}" data-source-end="{}">)",
                             id, escape_html(key), utf16_length(text, block.start), utf16_length(text, block.end));
    page.body += html;
    page.body += "</div>\n";
    // Comes last because it moves content away. Chunk ranges stay in bytes: after an "é", a block
    // at bytes 19 to 38 has element range 19 to 37.
    chunks[id] = ChunkInfo{.file = key, .start = block.start, .end = block.end, .content = std::move(content)};
  }
  return page;
}

std::string page_title_fallback(std::string_view page_path) {
  if (page_path == "index.html") return "Home";
  std::string_view folder = page_path.substr(0, page_path.rfind('/'));
  // "blog/post/index.html" gives "post". For "blog/index.html" no slash is left, and npos + 1
  // wraps to 0, which keeps all of "blog".
  return std::string(folder.substr(folder.rfind('/') + 1));
}

}  // namespace

std::string page_path_of(std::string_view source_key) {
  std::string_view stem = source_key.substr(0, source_key.rfind('.'));
  if (is_index_source(source_key)) return std::string(stem) + ".html";
  return std::string(stem) + "/index.html";
}

bool is_index_source(std::string_view source_key) {
  // The slash matters: without it "my-index.md" would count as an index source.
  return source_key == kIndexSource || source_key.ends_with("/" + std::string(kIndexSource));
}

RenderedSite render_site(const std::map<std::string, std::string>& sources) {
  RenderedSite site;
  for (const auto& [key, text] : sources) {
    const std::string path = page_path_of(key);
    // "blog/post.md" and "blog/post/index.md" would share a page: the index wins.
    if (site.pages.contains(path) && !is_index_source(key)) continue;
    // "blog/post.md" sorts before "blog/post/index.md", so its chunks are already in the map when
    // the index takes over the page; left there, they would point at elements no page has.
    std::erase_if(site.chunks, [&](const auto& chunk) { return page_path_of(chunk.second.file) == path; });

    RenderedPage page = render_source(key, text, site.chunks);
    // A heading's text is HTML already; a folder name is not.
    std::string title = page.title.empty() ? escape_html(page_title_fallback(path)) : page.title;
    // Source text reaches the formatter only as arguments, so braces in it are not read as
    // placeholders.
    site.pages[path] = fmt::format(
        "<!doctype html>\n<html><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>{}</title></head>\n"
        "<body>\n<main{}>\n{}</main>\n</body></html>\n",
        title, page.main_class.empty() ? "" : fmt::format(" class=\"{}\"", escape_html(page.main_class)), page.body);
  }
  return site;
}

}  // namespace tavio::testing::fake
