#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "api/client.h"
#include "base/file_io.h"
#include "base/file_limits.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "html/nesting.h"
#include "html/parser_abort.h"
#include "indexer/key_path.h"
#include "markdown/markdown.h"
#include "syncer/page_sections.h"
#include "syncer/syncer.h"
#include "syncer/text_change.h"
#include "text/keys.h"

namespace tavio {
namespace {

constexpr CachedPageKind kPageKinds[] = {CachedPageKind::Html, CachedPageKind::Site};

// Bounds of the work one source or page may cause; no real site comes near
// them, while a hostile or broken file would otherwise take gigabytes.
constexpr std::size_t kPageLimit = 16 * kMiB;
constexpr std::size_t kRenderGrowth = 16;          // HTML per byte of Markdown
constexpr std::size_t kRenderAllowance = 64 * 1024;  // what any chunk may render to
// Real pages nest a few dozen elements deep; parsing is quadratic in depth.
constexpr std::size_t kNestingLimit = 512;

struct Source {
  std::string key;
  std::filesystem::path path;  // as given: the file's real name on disk
};

struct PendingCacheRow {
  std::string key;
  std::string text;
  std::string hash;
};

// The path relative to `root`, when it lies under it (compared lexically,
// component by component).
std::optional<std::filesystem::path> relative_to(const std::filesystem::path& path, const std::filesystem::path& root) {
  std::filesystem::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::nullopt;
  return relative;
}

Result<std::string> read_source(const std::filesystem::path& path) {
  auto text = TRY(read_text_file(path, kSourceFileLimit));
  if (!text) return fail(os_error(std::make_error_code(std::errc::no_such_file_or_directory)));
  return std::move(*text);
}

std::size_t render_limit(std::string_view markdown) {
  return std::max(kRenderGrowth * markdown.size(), kRenderAllowance);
}

// Oversized or too deeply nested pages, and those the parser could abort
// on, stay as they are; the next build replaces them anyway.
void drop_unrewritable_pages(std::vector<HtmlPageRecord>& pages) {
  std::erase_if(pages, [](const HtmlPageRecord& page) {
    if (page.content.size() > kPageLimit) {
      log::warn(kSyncerLog, "Cached page {} is larger than {} MiB; it is not rewritten", page.path, kPageLimit / kMiB);
      return true;
    }
    if (html::nests_deeper_than(page.content, kNestingLimit)) {
      log::warn(kSyncerLog, "Cached page {} nests elements more than {} deep; it is not rewritten", page.path,
                kNestingLimit);
      return true;
    }
    if (html::may_abort_parser(page.content)) {
      log::warn(kSyncerLog,
                "Cached page {} has SVG or MathML content the HTML parser could abort on; it is not rewritten",
                page.path);
      return true;
    }
    return false;
  });
}

// Moves the chunk through the change and cuts it to the new text.
void move_chunk(ChunkInfo& chunk, const TextChange& change, std::string_view new_text) {
  ByteRange moved = merge_change_range({chunk.start, chunk.end}, change);
  const uint64_t length = new_text.size();
  chunk.start = std::min(moved.start, length);
  chunk.end = std::max(chunk.start, std::min(moved.end, length));
  chunk.content = byte_range_text(new_text, chunk.start, chunk.end);
}

}  // namespace

Result<void> Syncer::forward_sync(std::span<const std::filesystem::path> paths) {
  std::vector<Source> sources;
  for (const std::filesystem::path& path : paths) {
    if (!is_text_source(path)) continue;
    auto relative = relative_to(path, root_);
    if (!relative) return fail(path_not_under_root_error(path, root_));
    sources.push_back({path_key(*relative), path});
  }
  if (sources.empty()) return {};

  auto stored = TRY(with_index([](Indexer& index) { return index.chunk_manifest(); }));
  ChunkManifest manifest;
  if (stored) {
    manifest = std::move(*stored);
  } else {
    auto fetched = api_->get_chunk_manifest();
    if (!fetched) {
      log::warn(kSyncerLog, "Chunk manifest unavailable: {}", fetched.error().message());
      for (const Source& source : sources) {
        auto relative = relative_to(source.path, root_);
        auto cached = cache_source_file(relative->generic_string());
        if (!cached) log::warn(kSyncerLog, "Failed to cache source file {}: {}", source.key, cached.error().message());
      }
      return {};
    }
    TRY(with_index([&](Indexer& index) { return index.save_chunk_manifest(*fetched); }));
    manifest = std::move(*fetched);
  }

  std::map<CachedPageKind, std::vector<HtmlPageRecord>> pages;
  TRY(with_index([&](Indexer& index) -> Result<void> {
    for (CachedPageKind kind : kPageKinds) pages[kind] = TRY(index.html_pages(stored_namespace(kind)));
    return {};
  }));
  for (auto& [kind, list] : pages) drop_unrewritable_pages(list);
  if (pages[CachedPageKind::Html].empty() && pages[CachedPageKind::Site].empty()) {
    log::debug(kSyncerLog, "No cached HTML pages available for forward sync");
  }

  // Per kind, the content each rewritten page had when it was read.
  std::map<CachedPageKind, std::map<std::string, std::string>> rewritten;
  std::vector<PendingCacheRow> pending;
  for (const Source& source : sources) {
    auto text = read_source(source.path);
    if (!text) {
      log::warn(kSyncerLog, "Failed to read {}: {}", source.key, text.error().message());
      continue;
    }
    auto cached = TRY(with_index([&](Indexer& index) { return index.source_cache_entry(source.key); }));
    if (!cached) {
      TRY(with_index(
          [&](Indexer& index) { return index.upsert_source_cache(source.key, *text, sha256_hex(*text)); }));
      continue;
    }
    if (cached->content == *text) continue;

    // The chunks move only once every one of them has rendered: a skipped
    // source leaves its chunks, cache row and pages as they were.
    const TextChange change = text_change_range(cached->content, *text);
    std::map<std::string, ChunkInfo> moved;
    std::map<std::string, std::string> sections;
    std::string refusal;  // why the source is skipped, when it is
    for (const auto& [id, chunk] : manifest.chunks) {
      if (chunk.file != source.key) continue;
      ChunkInfo& next = moved.emplace(id, chunk).first->second;
      move_chunk(next, change, *text);
      auto html = markdown_to_html_within(next.content, render_limit(next.content));
      if (!html) {
        refusal = fmt::format("its HTML would be more than {} times its size", kRenderGrowth);
        break;
      }
      // Raw HTML passes through Markdown, and the section is parsed too.
      if (html::nests_deeper_than(*html, kNestingLimit)) {
        refusal = fmt::format("its HTML nests elements more than {} deep", kNestingLimit);
        break;
      }
      if (html::may_abort_parser(*html)) {
        refusal = "its HTML has SVG or MathML content the HTML parser could abort on";
        break;
      }
      sections[id] = std::move(*html);
    }
    if (!refusal.empty()) {
      log::warn(kSyncerLog, "Skipped {}: {}", source.key, refusal);
      continue;
    }
    for (auto& [id, chunk] : moved) manifest.chunks[id] = std::move(chunk);
    if (!sections.empty()) {
      for (CachedPageKind kind : kPageKinds) {
        for (HtmlPageRecord& page : pages[kind]) {
          // Pages and sections the parser would refuse are dropped above.
          if (auto html = TRY(replace_sections_by_id(page.content, sections))) {
            rewritten[kind].try_emplace(page.path, page.content);
            page.content = std::move(*html);
          }
        }
      }
    }
    std::string hash = sha256_hex(*text);
    pending.push_back({source.key, std::move(*text), std::move(hash)});
  }

  return with_index([&](Indexer& index) -> Result<void> {
    TRY(index.save_chunk_manifest(manifest));
    for (CachedPageKind kind : kPageKinds) {
      for (const HtmlPageRecord& page : pages[kind]) {
        auto read = rewritten[kind].find(page.path);
        if (read == rewritten[kind].end()) continue;
        auto written = TRY(index.replace_html_page_if(stored_namespace(kind), page.path, read->second, page.content));
        if (!written) log::debug(kSyncerLog, "Cached page {} was saved meanwhile; its save is kept", page.path);
      }
    }
    for (const PendingCacheRow& row : pending) {
      TRY(index.upsert_source_cache(row.key, row.text, row.hash));
    }
    return {};
  });
}

}  // namespace tavio
