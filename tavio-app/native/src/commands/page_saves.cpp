/*
 * Stores pages in two ways. `save_html_page` sends the page to the service and then caches it
 * clean, while `cache_site_page` only writes the index and marks the row dirty.
 */
#include "base/log.h"
#include "base/log_targets.h"
#include "commands/page_commands.h"
#include "commands/page_index.h"
#include "core/app_state.h"
#include "core/preconditions.h"

namespace tavio::app {
AppResult<void> save_html_page(AppState& state, const std::string& path, const std::string& html) {
  TRY(require_signed_in(state));
  const api::ApiClient& client = *state.api_client;
  log::info(kCommandsLog, "Saving HTML page: {} ({} bytes)", path, html.size());
  // The service comes first: a refusal returns here, before the index is opened, and leaves the
  // cached copy as it was.
  TRY_MAP(client.save_html_page(path, html), AppError::as(AppError::Kind::Server));
  Indexer index = TRY(open_page_index(state));
  // The service already has the page, so a failed cache write is only logged.
  if (auto cached = index.upsert_html_page(stored_namespace(CachedPageKind::Html), path, html, false); !cached) {
    log::warn(kCommandsLog, "Failed to cache HTML page {}: {}", path, cached.error().message());
  }
  log::info(kCommandsLog, "Saved HTML page: {}", path);
  return {};
}

AppResult<void> cache_site_page(AppState& state, const std::string& path, const std::string& html) {
  TRY(require_signed_in(state));
  log::info(kCommandsLog, "Caching site page: {} ({} bytes)", path, html.size());
  Indexer index = TRY(open_page_index(state));
  // The editor reports the save as done on success, so a lost edit must fail.
  TRY_MAP(index.upsert_html_page(stored_namespace(CachedPageKind::Site), path, html, true),
          AppError::as(AppError::Kind::Internal, "Failed to cache site page " + path));
  return {};
}

}  // namespace tavio::app
