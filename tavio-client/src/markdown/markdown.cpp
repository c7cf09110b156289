/*
 * Renders Markdown to HTML through cmark-gfm. markdown_to_html answers blank text at once, drops a
 * leading metadata block, parses the rest and lets apply_heading_attributes rewrite headings in
 * the tree before the final rendering. markdown_to_html_within adds a size limit, checked by table
 * cells before parsing and by length afterwards.
 */
#include "markdown/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "markdown/heading_attributes.h"
#include "markdown/metadata_block.h"
#include "markdown/table_cells.h"

namespace tavio {
namespace {

// CMARK_OPT_UNSAFE makes cmark write raw HTML as it stands. The blocks that
// apply_heading_attributes builds are raw HTML too, so without it those headings would be left out
// of the output.
constexpr int kOptions = CMARK_OPT_FOOTNOTES | CMARK_OPT_SMART | CMARK_OPT_UNSAFE;
constexpr const char* kExtensions[] = {"table", "strikethrough", "tasklist"};

// Byte length of the Unicode white-space character at the start, or 0.
size_t space_length(std::string_view rest) {
  // The first byte is read unchecked, so rest must not be empty.
  unsigned char c = static_cast<unsigned char>(rest[0]);
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return 1;
  for (std::string_view space : {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                 "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
                                 "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"}) {
    if (rest.starts_with(space)) return space.size();
  }
  return 0;
}

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

std::string take_html(char* rendered) {
  std::string out(rendered);
  std::free(rendered);
  return out;
}

// Heading attributes are not a cmark-gfm feature: the heading is rendered on
// its own and replaced by a raw HTML block with the attributes written in.
void apply_heading_attributes(cmark_node* document, cmark_llist* extensions) {
  // Headings are collected first because replacing nodes during the walk would pull them from
  // under the iterator.
  std::vector<cmark_node*> headings;
  cmark_iter* iter = cmark_iter_new(document);
  for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_HEADING) headings.push_back(node);
  }
  cmark_iter_free(iter);

  for (cmark_node* heading : headings) {
    cmark_node* last = cmark_node_last_child(heading);
    if (last == nullptr || cmark_node_get_type(last) != CMARK_NODE_TEXT) continue;
    const char* literal = cmark_node_get_literal(last);
    auto split = split_heading_attributes(literal ? literal : "");
    if (!split) continue;
    // split->first points into the literal that the next call replaces, and no terminator follows
    // it, so it is copied first.
    std::string remaining(split->first);
    cmark_node_set_literal(last, remaining.c_str());

    std::string html = take_html(cmark_render_html(heading, kOptions, extensions));
    // The renderer writes "<hN>"; the attributes go in before the ">".
    html.insert(3, render_heading_attributes(split->second));
    cmark_node* block = cmark_node_new(CMARK_NODE_HTML_BLOCK);
    cmark_node_set_literal(block, html.c_str());
    // Replacing only unlinks the old heading, so it still has to be freed, which takes its
    // children along.
    cmark_node_replace(heading, block);
    cmark_node_free(heading);
  }
}

}  // namespace

bool is_blank(std::string_view text) {
  while (!text.empty()) {
    size_t n = space_length(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string markdown_to_html(std::string_view text) {
  // cmark would make a paragraph of U+00A0 alone, so such text is answered before parsing.
  if (is_blank(text)) return {};
  static std::once_flag registered;
  // Extensions can be found by name only once registered; call_once makes concurrent first calls
  // wait for that.
  std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);

  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(kOptions));
  for (const char* name : kExtensions) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser.get(), ext);
  }
  std::string_view body = skip_metadata_block(text);
  cmark_parser_feed(parser.get(), body.data(), body.size());
  std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));

  // The list belongs to the parser, which therefore has to live until the last rendering.
  cmark_llist* extensions = cmark_parser_get_syntax_extensions(parser.get());
  apply_heading_attributes(document.get(), extensions);
  return take_html(cmark_render_html(document.get(), kOptions, extensions));
}

std::optional<std::string> markdown_to_html_within(std::string_view text, std::size_t max_bytes) {
  // The shortest form of a cell: "<td></td>" and its line break.
  constexpr std::uint64_t kCellBytes = 10;
  // With 4096 bytes allowed, up to 409 cells pass. Dividing the limit avoids the overflow that
  // multiplying the count could bring.
  if (table_cells_upper_bound(text) > max_bytes / kCellBytes) return std::nullopt;
  std::string html = markdown_to_html(text);
  if (html.size() > max_bytes) return std::nullopt;
  return html;
}

}  // namespace tavio
