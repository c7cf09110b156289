#include <fmt/format.h>

#include <algorithm>
#include <cctype>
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

struct TextSource {
  std::string key;
  std::filesystem::path path;  // as given: the file's real name on disk
  std::string relative;        // as given, below the bound folder
};

struct PendingCacheRow {
  std::string key;
  std::string text;
  std::string hash;
};

using CachedPages = std::map<CachedPageKind, std::vector<HtmlPageRecord>>;

// What one call changes in memory; stored together at its end.
struct ForwardedEdits {
  ChunkManifest manifest;
  CachedPages pages;
  // Per kind, the content each rewritten page had when it was read.
  std::map<CachedPageKind, std::map<std::string, std::string>> rewritten;
  std::vector<PendingCacheRow> pending;
  bool uncovered = false;  // some source gained text that no chunk takes
};

// A source's chunks moved through its edit, with the HTML of each whose text
// changed, and what that chunk's text before the edit renders to.
struct RenderedChunks {
  std::map<std::string, ChunkInfo> moved;
  std::map<std::string, std::string> sections;
  std::map<std::string, std::string> built;
};

// The path relative to `root`, when it lies under it (compared lexically,
// component by component).
std::optional<std::filesystem::path> relative_to(const std::filesystem::path& path, const std::filesystem::path& root) {
  std::filesystem::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::nullopt;
  return relative;
}

// The Markdown and text files among `paths`; fails on the first that is not
// under `root`, before anything is done.
Result<std::vector<TextSource>> text_sources(std::span<const std::filesystem::path> paths,
                                             const std::filesystem::path& root) {
  std::vector<TextSource> sources;
  for (const std::filesystem::path& path : paths) {
    if (!is_text_source(path)) continue;
    auto relative = relative_to(path, root);
    if (!relative) return fail(path_not_under_root_error(path, root));
    sources.push_back({path_key(*relative), path, relative->generic_string()});
  }
  return sources;
}

Result<std::string> read_source(const std::filesystem::path& path) {
  auto text = TRY(read_text_file(path, kSourceFileLimit));
  if (!text) return fail(os_error(std::make_error_code(std::errc::no_such_file_or_directory)));
  return std::move(*text);
}

// A source that cannot be read is skipped: its cache row, chunks and pages
// stay as they were.
std::optional<std::string> source_text(const TextSource& source) {
  auto text = read_source(source.path);
  if (text) return std::move(*text);
  log::warn(kSyncerLog, "Failed to read {}: {}", source.key, text.error().message());
  return std::nullopt;
}

Result<CachedPages> read_cached_pages(Indexer& index) {
  CachedPages pages;
  for (CachedPageKind kind : kPageKinds) pages[kind] = TRY(index.html_pages(stored_namespace(kind)));
  return pages;
}

bool unrewritable(const HtmlPageRecord& page) {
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
}

// Oversized or too deeply nested pages, and those the parser could abort
// on, stay as they are; the next build replaces them anyway. The chunks and
// the source cache are brought up to date even when no page is left.
void keep_rewritable_pages(CachedPages& pages) {
  for (auto& [kind, list] : pages) std::erase_if(list, unrewritable);
  if (pages[CachedPageKind::Html].empty() && pages[CachedPageKind::Site].empty()) {
    log::debug(kSyncerLog, "No cached HTML pages available for forward sync");
  }
}

std::size_t render_limit(std::string_view markdown) {
  return std::max(kRenderGrowth * markdown.size(), kRenderAllowance);
}

// Moves the chunk through the change and cuts it to the new text.
void move_chunk(ChunkInfo& chunk, const TextChange& change, std::string_view new_text) {
  ByteRange moved = merge_change_range({chunk.start, chunk.end}, change);
  const uint64_t length = new_text.size();
  chunk.start = std::min(moved.start, length);
  chunk.end = std::max(chunk.start, std::min(moved.end, length));
  chunk.content = byte_range_text(new_text, chunk.start, chunk.end);
}

// The chunk's HTML, or why the source is skipped. Raw HTML passes through
// Markdown, and the section is parsed too.
Result<std::string> render_chunk(std::string_view markdown) {
  auto html = markdown_to_html_within(markdown, render_limit(markdown));
  if (!html) return fail(fmt::format("its HTML would be more than {} times its size", kRenderGrowth));
  if (html::nests_deeper_than(*html, kNestingLimit)) {
    return fail(fmt::format("its HTML nests elements more than {} deep", kNestingLimit));
  }
  if (html::may_abort_parser(*html)) {
    return fail("its HTML has SVG or MathML content the HTML parser could abort on");
  }
  return std::move(*html);
}

// Every chunk of the source moves; only those whose text changed are
// rendered. The others keep what the pages hold, an edit made in the
// editor among it.
Result<RenderedChunks> render_moved_chunks(const ChunkManifest& manifest, std::string_view key,
                                           const TextChange& change, std::string_view text) {
  RenderedChunks rendered;
  for (const auto& [id, chunk] : manifest.chunks) {
    if (chunk.file != key) continue;
    ChunkInfo& next = rendered.moved.emplace(id, chunk).first->second;
    move_chunk(next, change, text);
    if (next.content == chunk.content) continue;
    rendered.sections[id] = TRY(render_chunk(next.content));
    if (auto built = render_chunk(chunk.content)) rendered.built[id] = std::move(*built);
  }
  return rendered;
}

// Whether the text the change put in holds more than white space outside
// every chunk of the source: no element of a page can show it.
bool adds_uncovered_text(const ChunkManifest& manifest, std::string_view key, const TextChange& change,
                         std::string_view text) {
  std::vector<ByteRange> ranges;
  for (const auto& [id, chunk] : manifest.chunks) {
    if (chunk.file == key) ranges.push_back({chunk.start, chunk.end});
  }
  std::ranges::sort(ranges, {}, &ByteRange::start);
  const uint64_t end = std::min<uint64_t>(change.start + change.new_len, text.size());
  uint64_t covered_to = 0;  // the end of the chunks that begin at or before the byte
  auto next = ranges.begin();
  for (uint64_t at = change.start; at < end; ++at) {
    for (; next != ranges.end() && next->start <= at; ++next) covered_to = std::max(covered_to, next->end);
    if (at >= covered_to && !std::isspace(static_cast<unsigned char>(text[at]))) return true;
  }
  return false;
}

// The page's rewrite, or none where it stays as it is. A rewrite that would
// not read back as written is not stored, as a page the parser cannot
// parse safely.
Result<std::optional<ReplacedSections>> rewrite_of(const HtmlPageRecord& page, const RenderedChunks& rendered) {
  auto replaced = replace_sections_by_id(page.content, rendered.sections, rendered.built);
  if (!replaced && replaced.error().payload<RewriteDoesNotReadBack>()) {
    log::warn(kSyncerLog, "Cached page {} does not read back as written; it is not rewritten", page.path);
    return std::nullopt;
  }
  return replaced;
}

// Pages and sections the parser would refuse are dropped before. Where an
// element held other than its chunk's old text renders to, the source's
// change replaces an edit.
Result<void> rewrite_pages(const RenderedChunks& rendered, ForwardedEdits& edits) {
  for (CachedPageKind kind : kPageKinds) {
    for (HtmlPageRecord& page : edits.pages[kind]) {
      auto replaced = TRY(rewrite_of(page, rendered));
      if (!replaced) continue;
      for (const std::string& id : replaced->unexpected) {
        log::warn(kSyncerLog, "Cached page {} held an edit of chunk {}; the edited source replaces it", page.path,
                  id);
      }
      edits.rewritten[kind].try_emplace(page.path, page.content);
      page.content = std::move(replaced->html);
    }
  }
  return {};
}

// Carries one source's edit into the chunks and pages in memory. The chunks
// move only once every one of them has rendered: a skipped source leaves
// its chunks, cache row and pages as they were.
Result<void> forward_edit(const std::string& key, std::string_view before, std::string after, ForwardedEdits& edits) {
  const TextChange change = text_change_range(before, after);
  auto rendered = render_moved_chunks(edits.manifest, key, change, after);
  if (!rendered) {
    log::warn(kSyncerLog, "Skipped {}: {}", key, rendered.error().message());
    return {};
  }
  for (auto& [id, chunk] : rendered->moved) edits.manifest.chunks[id] = std::move(chunk);
  if (adds_uncovered_text(edits.manifest, key, change, after)) edits.uncovered = true;
  if (!rendered->sections.empty()) TRY(rewrite_pages(*rendered, edits));
  std::string hash = sha256_hex(after);
  edits.pending.push_back({key, std::move(after), std::move(hash)});
  return {};
}

// A page saved meanwhile through another connection (the editor) keeps
// that save: the rewrite was made from its older content.
Result<void> store_rewritten_pages(Indexer& index, CachedPageKind kind, const ForwardedEdits& edits) {
  auto rewritten = edits.rewritten.find(kind);
  if (rewritten == edits.rewritten.end()) return {};
  for (const HtmlPageRecord& page : edits.pages.at(kind)) {
    auto read = rewritten->second.find(page.path);
    if (read == rewritten->second.end()) continue;
    auto written = TRY(index.replace_html_page_if(stored_namespace(kind), page.path, read->second, page.content));
    if (!written) log::debug(kSyncerLog, "Cached page {} was saved meanwhile; its save is kept", page.path);
  }
  return {};
}

Result<void> store_edits(Indexer& index, const ForwardedEdits& edits) {
  TRY(index.save_chunk_manifest(edits.manifest));
  for (CachedPageKind kind : kPageKinds) TRY(store_rewritten_pages(index, kind, edits));
  for (const PendingCacheRow& row : edits.pending) TRY(index.upsert_source_cache(row.key, row.text, row.hash));
  return {};
}

}  // namespace

Result<void> Syncer::forward_sync(std::span<const std::filesystem::path> paths) {
  const std::vector<TextSource> sources = TRY(text_sources(paths, root_));
  if (sources.empty()) return {};

  auto manifest = TRY(known_chunk_manifest());
  if (!manifest) {
    for (const TextSource& source : sources) cache_source_or_warn(source.key, source.relative);
    return {};
  }
  ForwardedEdits edits{.manifest = std::move(*manifest), .pages = {}, .rewritten = {}, .pending = {}};
  edits.pages = TRY(with_index(read_cached_pages));
  keep_rewritable_pages(edits.pages);

  for (const TextSource& source : sources) {
    auto text = source_text(source);
    if (!text) continue;
    auto cached = TRY(last_seen_text(source.key, *text));
    if (cached && *cached != *text) TRY(forward_edit(source.key, *cached, std::move(*text), edits));
  }
  TRY(with_index([&](Indexer& index) { return store_edits(index, edits); }));
  // Text that no element takes reaches the site only through a build.
  if (edits.uncovered) record_change();
  return {};
}

// The stored manifest, else the service's, stored at once; none when the
// service cannot supply it.
Result<std::optional<ChunkManifest>> Syncer::known_chunk_manifest() {
  auto stored = TRY(with_index([](Indexer& index) { return index.chunk_manifest(); }));
  if (stored) return stored;
  auto fetched = api_->get_chunk_manifest();
  if (!fetched) {
    log::warn(kSyncerLog, "Chunk manifest unavailable: {}", fetched.error().message());
    return std::nullopt;
  }
  TRY(with_index([&](Indexer& index) { return index.save_chunk_manifest(*fetched); }));
  return std::move(*fetched);
}

// Without a manifest the source is cached as it is, for its next edit to be
// compared with.
void Syncer::cache_source_or_warn(std::string_view key, std::string_view relative) {
  if (auto cached = cache_source_file(relative); !cached) {
    log::warn(kSyncerLog, "Failed to cache source file {}: {}", key, cached.error().message());
  }
}

// What the source cache held for the key; a key it did not hold is cached
// with `text`, and there is no edit to forward.
Result<std::optional<std::string>> Syncer::last_seen_text(const std::string& key, std::string_view text) {
  auto cached = TRY(with_index([&](Indexer& index) { return index.source_cache_entry(key); }));
  if (cached) return std::move(cached->content);
  const std::string hash = sha256_hex(text);
  TRY(with_index([&](Indexer& index) { return index.upsert_source_cache(key, text, hash); }));
  return std::nullopt;
}

}  // namespace tavio
