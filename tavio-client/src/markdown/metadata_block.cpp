#include "markdown/metadata_block.h"

namespace tavio {
namespace {

// The line at `pos` without its line end, and the offset after that line end.
std::string_view line_at(std::string_view text, size_t pos, size_t& next) {
  size_t end = text.find('\n', pos);
  next = end == std::string_view::npos ? text.size() : end + 1;
  std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string_view skip_metadata_block(std::string_view text) {
  size_t pos = 0;
  std::string_view opener = line_at(text, 0, pos);
  const bool yaml = opener == "---";
  if (!yaml && opener != "+++") return text;

  size_t first_inside = pos;
  size_t next = pos;
  if (pos >= text.size() || line_at(text, first_inside, next).empty()) return text;

  while (pos < text.size()) {
    std::string_view line = line_at(text, pos, next);
    if (line == opener || (yaml && line == "...")) return text.substr(next);
    pos = next;
  }
  return text;  // never closed: not a metadata block
}

}  // namespace tavio
