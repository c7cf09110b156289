/*
 * Parses the Markdown after any leading metadata block with cmark-gfm and turns the start line of
 * each top-level node into a byte offset. Only the starts come from the parser: a block runs to
 * the next start, less its trailing white space. Offsets count within the body until the ranges
 * are stored, when they are shifted to the whole text.
 */
#include "fake_service/markdown_blocks.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>
#include <mutex>

#include "markdown/markdown.h"
#include "markdown/metadata_block.h"

namespace tavio::testing::fake {
namespace {

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

// Offsets at which each line begins; line 1 is at index 0.
std::vector<std::size_t> line_starts(std::string_view text) {
  // For "a\n\nb" the starts are 0, 2 and 3.
  std::vector<std::size_t> starts{0};
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n') starts.push_back(at + 1);
  }
  return starts;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::vector<BlockRange> markdown_blocks(std::string_view text) {
  static std::once_flag registered;
  std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);
  // The same block syntax as the renderer: tables and footnotes make blocks
  // of their own.
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_FOOTNOTES));
  if (cmark_syntax_extension* table = cmark_find_syntax_extension("table")) {
    cmark_parser_attach_syntax_extension(parser.get(), table);
  }
  const std::string_view body = skip_metadata_block(text);
  const std::size_t offset = text.size() - body.size();
  cmark_parser_feed(parser.get(), body.data(), body.size());
  std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));

  const std::vector<std::size_t> lines = line_starts(body);
  auto line_offset = [&](int line) {
    // Parser lines count from 1; a line below that maps to the first, and one past the last to the
    // end of the body.
    const auto index = static_cast<std::size_t>(line > 0 ? line - 1 : 0);
    return index < lines.size() ? lines[index] : body.size();
  };
  std::vector<std::size_t> starts;
  for (cmark_node* node = cmark_node_first_child(document.get()); node != nullptr; node = cmark_node_next(node)) {
    std::size_t start = line_offset(cmark_node_get_start_line(node));
    // Only rising starts are kept, as the next start serves as an end and must lie after its own
    // block's start.
    if (starts.empty() || start > starts.back()) starts.push_back(start);
  }

  std::vector<BlockRange> blocks;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // In "# A\n\nb\n" the starts are 0 and 5, so the first block is cut from [0, 5) to [0, 3) and
    // the last from [5, 7) to [5, 6).
    std::size_t end = i + 1 < starts.size() ? starts[i + 1] : body.size();
    while (end > starts[i] && is_space(body[end - 1])) --end;
    // A paragraph of Unicode spaces alone renders to nothing, as the client
    // renders it.
    if (!is_blank(body.substr(starts[i], end - starts[i]))) blocks.push_back({offset + starts[i], offset + end});
  }
  return blocks;
}

}  // namespace tavio::testing::fake
