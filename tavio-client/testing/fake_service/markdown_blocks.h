#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tavio::testing::fake {

// Bytes [start, end) of a Markdown text.
struct BlockRange {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The top-level blocks of a Markdown text (headings, paragraphs, lists,
// code blocks, tables ...) in order, each from the start of its first line to
// its last non-blank character. A leading metadata block belongs to none of
// them, and neither do the blank lines between blocks, nor a block of white
// space alone (Unicode's spaces, such as U+3000, included).
std::vector<BlockRange> markdown_blocks(std::string_view text);

}  // namespace tavio::testing::fake
