/*
 * Builds the list of HTML pages from the service's list and the local cache. The cache is read
 * before the request, so it can stand in when the service fails. Otherwise the service's entries
 * come first, dirty flags it has overtaken are cleared, and unlisted dirty pages follow.
 */
#include <unordered_map>
#include <unordered_set>

#include "base/log.h"
#include "base/log_targets.h"
#include "commands/page_commands.h"
#include "commands/page_index.h"
#include "core/app_state.h"
#include "core/preconditions.h"

namespace tavio::app {
namespace {

RemoteFileInfo cached_entry(const HtmlPageSummary& row) {
  return RemoteFileInfo{row.path, row.content_length, row.updated_at};
}

// Needs a strictly later time on the service: with equal times, or none given, the local edit
// stays dirty.
bool overtaken(const HtmlPageSummary& row, const api::CraftPageEntry& listed) {
  return row.dirty && listed.modifiedAt && *listed.modifiedAt > row.updated_at;
}

}  // namespace

AppResult<std::vector<RemoteFileInfo>> get_html_pages(AppState& state) {
  TRY(require_signed_in(state));
  const api::ApiClient& client = *state.api_client;
  log::info(kCommandsLog, "Fetching HTML pages list");
  Indexer index = TRY(open_page_index(state));
  const std::string_view cache = stored_namespace(CachedPageKind::Html);
  const std::vector<HtmlPageSummary> rows = TRY_MAP(index.html_page_summaries(cache),
                                                    AppError::as(AppError::Kind::Internal, "Failed to read HTML cache"));

  auto listed = client.list_html_pages();
  std::vector<RemoteFileInfo> reply;
  if (!listed) {
    log::warn(kCommandsLog, "Failed to fetch HTML pages list from server: {}", listed.error().message());
    // With nothing cached there is no list to fall back on, so the service's error is returned
    // instead of an empty list.
    if (rows.empty()) return fail(AppError::from(AppError::Kind::Server, listed.error()));
    for (const HtmlPageSummary& row : rows) reply.push_back(cached_entry(row));
    return reply;
  }

  // Keys and pointers refer into `rows`, which must stay unchanged while this map is in use.
  std::unordered_map<std::string_view, const HtmlPageSummary*> cached;
  for (const HtmlPageSummary& row : rows) cached.emplace(row.path, &row);
  std::unordered_set<std::string_view> listed_paths;
  for (const api::CraftPageEntry& entry : *listed) {
    reply.push_back(RemoteFileInfo{entry.path, entry.size, entry.modifiedAt});
    listed_paths.insert(entry.path);
    auto row = cached.find(entry.path);
    if (row == cached.end() || !overtaken(*row->second, entry)) continue;
    // Passes the row as it was read, for the comparison with what is stored now. A failure is
    // logged and the listing goes on.
    if (auto cleared = index.clear_html_page_dirty_if_unchanged(cache, *row->second); !cleared) {
      log::warn(kCommandsLog, "Failed to clear stale HTML cache flag for {}: {}", entry.path, cleared.error().message());
    }
  }
  for (const HtmlPageSummary& row : rows) {
    // `insert` succeeds only for a path the service did not list, so no page appears twice. Clean
    // rows missing from the service's list are left out.
    if (row.dirty && listed_paths.insert(row.path).second) reply.push_back(cached_entry(row));
  }
  log::info(kCommandsLog, "Fetched {} HTML page files", reply.size());
  return reply;
}

}  // namespace tavio::app
