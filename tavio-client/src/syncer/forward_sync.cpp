#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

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
#include "syncer/forward_pages.h"
#include "syncer/syncer.h"
#include "syncer/text_change.h"
#include "text/keys.h"
#include "text/utf8.h"

namespace tavio {
namespace {

// Bounds of the work one source may cause; no real site comes near them,
// while a hostile or broken file would otherwise take gigabytes.
constexpr std::size_t kRenderGrowth = 16;            // HTML per byte of Markdown
constexpr std::size_t kRenderAllowance = 64 * 1024;  // what any chunk may render to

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

// What one call changes in memory; stored together at its end.
struct ForwardedEdits {
  ChunkManifest manifest;
  ForwardedPages pages;
  std::vector<PendingCacheRow> pending;
  bool missed = false;  // some edit did not reach the pages: a build must bring it
};

// A source's chunks moved through its edit, with the HTML of each whose text
// changed, and what that chunk's text before the edit renders to.
struct RenderedChunks {
  std::map<std::string, ChunkInfo> moved;
  RenderedSections rendered;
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
  if (html::nests_deeper_than(*html, kForwardNestingLimit)) {
    return fail(fmt::format("its HTML nests elements more than {} deep", kForwardNestingLimit));
  }
  if (html::may_abort_parser(*html)) {
    return fail("its HTML has SVG or MathML content the HTML parser could abort on");
  }
  return std::move(*html);
}

// The editor's position, one per UTF-16 unit, of each byte offset of the text.
std::map<std::size_t, std::size_t> editor_positions(std::string_view text, const std::set<std::size_t>& offsets) {
  const std::vector<std::size_t> bytes(offsets.begin(), offsets.end());
  const std::vector<std::size_t> units = utf16_lengths(text, bytes);
  std::map<std::size_t, std::size_t> positions;
  for (std::size_t i = 0; i < bytes.size(); ++i) positions.emplace(bytes[i], units[i]);
  return positions;
}

// Where the chunks' blocks stood before the edit and stand after it, as the
// service writes them on their elements: in the editor's positions, which
// may move though the bytes did not.
MovedStretches moved_stretches(const ChunkManifest& manifest, const std::map<std::string, ChunkInfo>& moved,
                               std::string_view key, std::string_view before, std::string_view after) {
  std::set<std::size_t> old_offsets;
  std::set<std::size_t> new_offsets;
  for (const auto& [id, next] : moved) {
    const ChunkInfo& chunk = manifest.chunks.at(id);
    old_offsets.insert({chunk.start, chunk.end});
    new_offsets.insert({next.start, next.end});
  }
  auto old_at = editor_positions(before, old_offsets);
  auto new_at = editor_positions(after, new_offsets);
  MovedStretches stretches{.file = std::string(key), .moved = {}};
  for (const auto& [id, next] : moved) {
    const ChunkInfo& chunk = manifest.chunks.at(id);
    SourceStretch from{std::to_string(old_at[chunk.start]), std::to_string(old_at[chunk.end])};
    SourceStretch to{std::to_string(new_at[next.start]), std::to_string(new_at[next.end])};
    if (from != to) stretches.moved.try_emplace(std::move(from), std::move(to));
  }
  return stretches;
}

// Every chunk of the source moves; only those whose text changed are
// rendered. The others keep what the pages hold, an edit made in the
// editor among it.
Result<RenderedChunks> render_moved_chunks(const ChunkManifest& manifest, std::string_view key,
                                           const TextChange& change, std::string_view before,
                                           std::string_view text) {
  RenderedChunks rendered;
  for (const auto& [id, chunk] : manifest.chunks) {
    if (chunk.file != key) continue;
    ChunkInfo& next = rendered.moved.emplace(id, chunk).first->second;
    move_chunk(next, change, text);
    if (next.content == chunk.content) continue;
    rendered.rendered.sections[id] = TRY(render_chunk(next.content));
    if (auto built = render_chunk(chunk.content)) rendered.rendered.built[id] = std::move(*built);
  }
  rendered.rendered.stretches = moved_stretches(manifest, rendered.moved, key, before, text);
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

// Whether the replaced text takes part of a chunk of the source along with
// text outside it, as an edit across two blocks does (a block deleted whose
// first words the next block shares, two paragraphs made one): the moved
// range would hold pieces of two blocks, which only a build makes whole.
bool splits_a_chunk(const ChunkManifest& manifest, std::string_view key, const TextChange& change) {
  const uint64_t from = change.start;
  const uint64_t to = change.start + change.old_len;
  return std::ranges::any_of(manifest.chunks, [&](const auto& entry) {
    const ChunkInfo& chunk = entry.second;
    if (chunk.file != key || from >= chunk.end || to <= chunk.start) return false;
    const bool inside = chunk.start <= from && to <= chunk.end;
    const bool covers = from <= chunk.start && chunk.end <= to;
    return !inside && !covers;
  });
}

// Whether every chunk of the source holds the text before the edit: only
// then do their ranges say where the edit lies.
bool describes(const ChunkManifest& manifest, std::string_view key, std::string_view before) {
  return std::ranges::all_of(manifest.chunks, [&](const auto& entry) {
    const ChunkInfo& chunk = entry.second;
    return chunk.file != key || (chunk.start <= chunk.end && chunk.end <= before.size() &&
                                 byte_range_text(before, chunk.start, chunk.end) == chunk.content);
  });
}

// Carries one source's edit into the chunks and pages in memory; an edit
// that cannot reach every page that shows it is left to a build. The
// chunks move only once every one of them has rendered: a skipped source
// leaves its chunks, cache row and pages as they were.
Result<void> forward_edit(const std::string& key, std::string_view before, std::string after, ForwardedEdits& edits,
                          const PageReader& read) {
  if (!describes(edits.manifest, key, before)) {
    log::debug(kSyncerLog, "The chunks of {} do not hold its last known text; a build brings its edit", key);
    edits.missed = true;
  } else {
    const TextChange change = text_change_range(before, after);
    auto rendered = render_moved_chunks(edits.manifest, key, change, before, after);
    if (!rendered) {
      log::warn(kSyncerLog, "Skipped {}: {}", key, rendered.error().message());
      edits.missed = true;
      return {};
    }
    if (splits_a_chunk(edits.manifest, key, change)) {
      log::debug(kSyncerLog, "The edit of {} runs across the end of a block; a build brings it", key);
      edits.missed = true;
    } else {
      for (auto& [id, chunk] : rendered->moved) edits.manifest.chunks[id] = std::move(chunk);
      // Text that no element takes reaches the site only through a build.
      if (adds_uncovered_text(edits.manifest, key, change, after)) edits.missed = true;
      const RenderedSections& pages_change = rendered->rendered;
      if ((!pages_change.sections.empty() || !pages_change.stretches.moved.empty()) &&
          !TRY(rewrite_pages(pages_change, edits.pages, read))) {
        edits.missed = true;
      }
    }
  }
  std::string hash = sha256_hex(after);
  edits.pending.push_back({key, std::move(after), std::move(hash)});
  return {};
}

Result<void> store_edits(Indexer& index, const ForwardedEdits& edits) {
  TRY(index.save_chunk_manifest(edits.manifest));
  TRY(store_rewritten_pages(index, edits.pages));
  for (const PendingCacheRow& row : edits.pending) TRY(index.upsert_source_cache(row.key, row.text, row.hash));
  return {};
}

}  // namespace

Result<void> Syncer::forward_sync(std::span<const std::filesystem::path> paths, KeyResolver& pass) {
  const std::vector<TextSource> sources = TRY(text_sources(paths, root_));
  if (sources.empty()) return {};

  auto manifest = TRY(current_chunk_manifest());
  if (!manifest) {
    for (const TextSource& source : sources) cache_source_or_warn(source.key, source.relative, pass);
    record_change();
    return {};
  }
  ForwardedEdits edits{.manifest = std::move(manifest->manifest), .pages = {}, .pending = {}};
  edits.pages = TRY(with_index(read_forwarded_pages));
  edits.pages.dirty_pages_current = !manifest->replaced;

  const PageReader read = [this](CachedPageKind kind, const std::string& path) { return read_page_again(kind, path); };
  for (const TextSource& source : sources) {
    auto text = source_text(source);
    if (!text) continue;
    auto cached = TRY(last_seen_text(source.key, *text));
    if (!cached) edits.missed = true;
    if (cached && *cached != *text) TRY(forward_edit(source.key, *cached, std::move(*text), edits, read));
  }
  if (edits.pages.any_read_again && !build_unchanged(edits.manifest.buildId)) {
    edits.pages.rewritten.clear();
    edits.missed = true;
  }
  TRY(with_index([&](Indexer& index) { return store_edits(index, edits); }));
  if (edits.missed) record_change();
  return {};
}

// The manifest of the service's latest build: the stored one, moved through
// the edits since, while it is of that build; else the service's, stored at
// once. None when the service cannot supply it.
Result<std::optional<Syncer::ManifestInUse>> Syncer::current_chunk_manifest() {
  auto stored = TRY(with_index([](Indexer& index) { return index.chunk_manifest(); }));
  auto fetched = api_->get_chunk_manifest();
  if (!fetched) {
    log::warn(kSyncerLog, "Chunk manifest unavailable: {}", fetched.error().message());
    return std::nullopt;
  }
  if (stored && stored->buildId == fetched->buildId) return ManifestInUse{std::move(*stored), false};
  if (stored) log::debug(kSyncerLog, "Build {} replaces build {} of the stored chunk manifest", fetched->buildId,
                         stored->buildId);
  TRY(with_index([&](Indexer& index) { return index.save_chunk_manifest(*fetched); }));
  return ManifestInUse{std::move(*fetched), true};
}

// Whether the service's latest build is still `build_id`: pages read since
// the manifest was fetched then belong to it.
bool Syncer::build_unchanged(std::string_view build_id) {
  auto fetched = api_->get_chunk_manifest();
  if (!fetched) {
    log::warn(kSyncerLog, "Chunk manifest unavailable: {}", fetched.error().message());
    return false;
  }
  return fetched->buildId == build_id;
}

// The page as the service holds it, stored clean unless the cached copy
// was changed meanwhile.
std::optional<std::string> Syncer::read_page_again(CachedPageKind kind, const std::string& path) {
  auto page = kind == CachedPageKind::Site ? api_->get_site_page(path) : api_->get_html_page(path);
  if (!page) {
    log::warn(kSyncerLog, "Failed to read page {} again for forward sync: {}", path, page.error().message());
    return std::nullopt;
  }
  auto stored = with_index([&](Indexer& index) { return index.store_fetched_html_page(stored_namespace(kind), path, *page); });
  if (!stored) log::warn(kSyncerLog, "Failed to cache page {}: {}", path, stored.error().message());
  return std::move(*page);
}

// Without a manifest the source is cached as it is, for its next edit to be
// compared with.
void Syncer::cache_source_or_warn(std::string_view key, std::string_view relative, KeyResolver& pass) {
  if (auto cached = cache_source_file(relative, pass); !cached) {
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
