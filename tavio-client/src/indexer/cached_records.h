#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "schema/project_structure.h"

namespace tavio {

// The two kinds of cached page: generated HTML pages and site pages.
enum class CachedPageKind { Html, Site };

// The namespace under which `html_pages` stores the kind.
constexpr std::string_view stored_namespace(CachedPageKind kind) {
  return kind == CachedPageKind::Html ? "pages" : "site";
}

// One row of `html_pages`: a cached page under its kind's namespace.
struct HtmlPageRecord {
  std::string namespace_;
  std::string path;
  std::string content;
  int64_t updated_at = 0;  // Unix seconds of the last write
  bool dirty = false;      // holds local changes not yet pushed

  bool operator==(const HtmlPageRecord&) const = default;
};

// A cached page listed without its content.
struct HtmlPageSummary {
  std::string path;
  int64_t content_length = 0;  // in characters, not bytes
  int64_t updated_at = 0;
  bool dirty = false;

  bool operator==(const HtmlPageSummary&) const = default;
};

// The text of a source file as last cached, to find what an edit changed.
struct SourceCacheEntry {
  std::string path;
  std::string content;
  std::string sha256_hash;
  int64_t updated_at = 0;

  bool operator==(const SourceCacheEntry&) const = default;
};

// A source text to be cached, with the SHA-256 of its bytes.
struct SourceText {
  std::string path;
  std::string content;
  std::string sha256_hash;
};

// The stored project-structure document with its own version counter,
// beside the version field inside the document.
struct StoredProjectStructure {
  ProjectStructure structure;
  int64_t version = 0;  // raised by each local save, the server's after a pull
  bool synced = false;  // false after a local save not yet pushed
  std::optional<int64_t> server_version;

  bool operator==(const StoredProjectStructure&) const = default;
};

}  // namespace tavio
