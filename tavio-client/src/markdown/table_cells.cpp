#include "markdown/table_cells.h"

namespace tavio {
namespace {

// The line without the quote markers and indentation in front of it.
std::string_view line_content(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t>");
  return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

// The columns of a delimiter row such as "| :-- | --: |", or 0 when the
// line is none. Only its characters are checked, which may take a line for
// a delimiter row that the parser does not: the bound stays an upper one.
std::uint64_t delimiter_columns(std::string_view content) {
  std::uint64_t columns = 0;
  bool in_dashes = false;
  bool any_pipe = false;
  for (char c : content) {
    if (c == '-') {
      if (!in_dashes) ++columns;
      in_dashes = true;
      continue;
    }
    if (c == '|') {
      any_pipe = true;
    } else if (c != ':' && c != ' ' && c != '\t' && c != '\r') {
      return 0;
    }
    if (c == '|') in_dashes = false;
  }
  return any_pipe ? columns : 0;
}

}  // namespace

std::uint64_t table_cells_upper_bound(std::string_view markdown) {
  std::uint64_t cells = 0;
  std::uint64_t columns = 0;  // of the table the lines may still belong to
  while (!markdown.empty()) {
    std::size_t end = markdown.find('\n');
    std::string_view line = markdown.substr(0, end);
    markdown.remove_prefix(end == std::string_view::npos ? markdown.size() : end + 1);

    std::string_view content = line_content(line);
    if (content.empty() || content == "\r") {
      columns = 0;
      continue;
    }
    if (std::uint64_t found = delimiter_columns(content); found > 0) {
      columns = found;
      cells += 2 * columns;  // the header row and the delimiter row
      continue;
    }
    cells += columns;
  }
  return cells;
}

}  // namespace tavio
