#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_limits.h"
#include "indexer/indexer.h"
#include "syncer/page_sections.h"

// The cached pages one forward sync rewrites: read once, rewritten in
// memory by each edited source, stored together at its end.
namespace tavio {

// Real pages nest a few dozen elements deep; parsing is quadratic in depth.
constexpr std::size_t kForwardNestingLimit = 512;

// The service's current copy of a cached page, stored clean; none when the
// service could not give it (the reader logs why).
using PageReader = std::function<std::optional<std::string>(CachedPageKind, const std::string& path)>;

struct ForwardedPages {
  std::map<CachedPageKind, std::vector<HtmlPageRecord>> pages;
  // Dirty pages stand on the build whose manifest was stored; with another
  // build's manifest they are not rewritten.
  bool dirty_pages_current = true;
  // Per kind, the content each rewritten page had when it was read.
  std::map<CachedPageKind, std::map<std::string, std::string>> rewritten;
  // Per kind, the clean pages read again from the service, and those that
  // could not be.
  std::map<CachedPageKind, std::set<std::string>> read_again;
  std::map<CachedPageKind, std::set<std::string>> unreadable;
  bool any_read_again = false;  // then the build they belong to is to be checked
  bool dropped = false;  // some page was too large or deep to be rewritten
};

// Both kinds of cached pages, without those that cannot be rewritten.
Result<ForwardedPages> read_forwarded_pages(Indexer& index);

// A source's chunks rendered anew, what each chunk's text before the edit
// renders to, and where the edit moved the stretches of its blocks.
struct RenderedSections {
  std::map<std::string, std::string> sections;
  std::map<std::string, std::string> built;
  MovedStretches stretches;
};

// Rewrites, in memory, the pages that hold the sections or moved stretches.
// A page is rewritten only as the service holds it now: a dirty page as it
// stands, a clean one after `read` gave it again. Whether some page took
// each section, where there are any, and none that holds one or a moved
// stretch was left as it was.
Result<bool> rewrite_pages(const RenderedSections& rendered, ForwardedPages& pages, const PageReader& read);

// Stores the rewritten pages dirty; a page saved meanwhile through another
// connection keeps that save.
Result<void> store_rewritten_pages(Indexer& index, const ForwardedPages& pages);

}  // namespace tavio
