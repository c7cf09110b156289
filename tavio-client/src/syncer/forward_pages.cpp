#include "syncer/forward_pages.h"

#include "base/log.h"
#include "base/log_targets.h"
#include "html/nesting.h"
#include "html/parser_abort.h"

namespace tavio {
namespace {

constexpr CachedPageKind kPageKinds[] = {CachedPageKind::Html, CachedPageKind::Site};

// No real site comes near it, while a hostile or broken page would
// otherwise take gigabytes to parse.
constexpr std::size_t kPageLimit = 16 * kMiB;

bool unrewritable(const HtmlPageRecord& page) {
  if (page.content.size() > kPageLimit) {
    log::warn(kSyncerLog, "Cached page {} is larger than {} MiB; it is not rewritten", page.path, kPageLimit / kMiB);
    return true;
  }
  if (html::nests_deeper_than(page.content, kForwardNestingLimit)) {
    log::warn(kSyncerLog, "Cached page {} nests elements more than {} deep; it is not rewritten", page.path,
              kForwardNestingLimit);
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

// The page's copy that the service holds now, in `page`; false when it is
// not to be had.
bool make_current(HtmlPageRecord& page, CachedPageKind kind, ForwardedPages& pages, const PageReader& read) {
  if (pages.rewritten[kind].contains(page.path) || pages.read_again[kind].contains(page.path)) return true;
  if (pages.unreadable[kind].contains(page.path)) return false;
  if (page.dirty) return pages.dirty_pages_current;
  auto current = read(kind, page.path);
  if (!current) {
    pages.unreadable[kind].insert(page.path);
    return false;
  }
  pages.read_again[kind].insert(page.path);
  pages.any_read_again = true;
  page.content = std::move(*current);
  return true;
}

// The page's rewrite; none where it holds no section. A rewrite that would
// not read back as written is not made (`refused`), as for a page the
// parser cannot parse safely.
Result<std::optional<ReplacedSections>> rewrite_of(const HtmlPageRecord& page, const RenderedSections& rendered,
                                                   bool& refused) {
  auto replaced = replace_sections_by_id(page.content, rendered.sections, rendered.built, rendered.stretches);
  if (!replaced && replaced.error().payload<RewriteDoesNotReadBack>()) {
    log::warn(kSyncerLog, "Cached page {} does not read back as written; it is not rewritten", page.path);
    refused = true;
    return std::nullopt;
  }
  return replaced;
}

}  // namespace

Result<ForwardedPages> read_forwarded_pages(Indexer& index) {
  ForwardedPages read;
  for (CachedPageKind kind : kPageKinds) {
    std::vector<HtmlPageRecord>& list = read.pages[kind] = TRY(index.html_pages(stored_namespace(kind)));
    // The next build replaces such a page anyway.
    if (std::erase_if(list, unrewritable) > 0) read.dropped = true;
  }
  if (read.pages[CachedPageKind::Html].empty() && read.pages[CachedPageKind::Site].empty()) {
    log::debug(kSyncerLog, "No cached HTML pages available for forward sync");
  }
  return read;
}

// Where an element held other than its chunk's old text renders to, the
// source's change replaces an edit.
Result<bool> rewrite_pages(const RenderedSections& rendered, ForwardedPages& pages, const PageReader& read) {
  bool took_sections = false;
  bool left = false;
  for (CachedPageKind kind : kPageKinds) {
    for (HtmlPageRecord& page : pages.pages[kind]) {
      auto replaced = TRY(rewrite_of(page, rendered, left));
      if (!replaced) continue;
      const std::string cached = page.content;
      if (!make_current(page, kind, pages, read)) {
        left = true;
        continue;
      }
      if (page.content != cached) {
        replaced = TRY(rewrite_of(page, rendered, left));
        if (!replaced) {
          left = true;  // the service's copy no longer holds the chunks, or would not read back
          continue;
        }
      }
      for (const std::string& id : replaced->unexpected) {
        log::warn(kSyncerLog, "Cached page {} held an edit of chunk {}; the edited source replaces it", page.path,
                  id);
      }
      pages.rewritten[kind].try_emplace(page.path, page.content);
      page.content = std::move(replaced->html);
      took_sections = took_sections || replaced->replaced_sections;
    }
  }
  return (took_sections || rendered.sections.empty()) && !left && !pages.dropped;
}

Result<void> store_rewritten_pages(Indexer& index, const ForwardedPages& pages) {
  for (CachedPageKind kind : kPageKinds) {
    auto rewritten = pages.rewritten.find(kind);
    if (rewritten == pages.rewritten.end()) continue;
    for (const HtmlPageRecord& page : pages.pages.at(kind)) {
      auto read = rewritten->second.find(page.path);
      if (read == rewritten->second.end()) continue;
      auto written = TRY(index.replace_html_page_if(stored_namespace(kind), page.path, read->second, page.content));
      if (!written) log::debug(kSyncerLog, "Cached page {} was saved meanwhile; its save is kept", page.path);
    }
  }
  return {};
}

}  // namespace tavio
