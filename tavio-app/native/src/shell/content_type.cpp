/*
 * Maps a path to a media type by comparing its ending with a fixed table, with a generic binary
 * type as the fallback.
 */
#include "shell/content_type.h"

#include <array>
#include <utility>

namespace tavio::app {

std::string_view content_type_of(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // No extension is the ending of another, so the table's order does not matter. The comparison
    // is case-sensitive: "a.PNG" gets the fallback.
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace tavio::app
