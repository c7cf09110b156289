#include "api/client.h"
#include "auth/auth_error.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "syncer/syncer.h"

namespace tavio {

// Pushes every dirty cached page, "pages" before "site", each in path
// order. A page is marked clean only while its row still holds the content
// that was sent, so an edit stored meanwhile stays dirty.
Result<void> Syncer::sync_cached_pages() {
  auto lists = TRY(
      with_index([](Indexer& index) -> Result<std::pair<std::vector<HtmlPageRecord>, std::vector<HtmlPageRecord>>> {
        auto pages = TRY(index.dirty_html_pages(stored_namespace(CachedPageKind::Html)));
        auto site = TRY(index.dirty_html_pages(stored_namespace(CachedPageKind::Site)));
        return std::pair{std::move(pages), std::move(site)};
      }));

  auto push_all = [&](bool site, const std::vector<HtmlPageRecord>& records) -> Result<void> {
    const std::string_view ns = stored_namespace(site ? CachedPageKind::Site : CachedPageKind::Html);
    for (const HtmlPageRecord& page : records) {
      auto pushed =
          site ? api_->save_site_page(page.path, page.content) : api_->save_html_page(page.path, page.content);
      if (!pushed) {
        if (is_fatal_auth_error(pushed.error())) return fail(std::move(pushed).error());
        if (site) {
          log::warn(kSyncerLog, "Failed to sync site page {}: {}", page.path, pushed.error().message());
        } else {
          log::warn(kSyncerLog, "Failed to sync HTML page {}: {}", page.path, pushed.error().message());
        }
        continue;
      }
      TRY(with_index([&](Indexer& index) { return index.clear_html_page_dirty_if(ns, page.path, page.content); }));
    }
    return {};
  };

  TRY(push_all(false, lists.first));
  return push_all(true, lists.second);
}

}  // namespace tavio
