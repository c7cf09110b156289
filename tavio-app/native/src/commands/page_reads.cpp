/*
 * Reads one page for the `get_html_page` and `get_site_page` commands, which differ only in the
 * `PageKind` passed to `read_page`. A dirty cached copy is returned without asking the service.
 * Otherwise the page is fetched and cached, and a clean copy serves only when the fetch fails.
 */
#include "base/log.h"
#include "base/log_targets.h"
#include "commands/page_commands.h"
#include "commands/page_index.h"
#include "core/app_state.h"
#include "core/preconditions.h"

namespace tavio::app {
namespace {

struct PageKind {
  CachedPageKind cache_kind;
  std::string_view page;   // as log lines name it
  std::string_view cache;  // as log lines name its cache
  Result<std::string> (api::ApiClient::*fetch)(std::string_view path) const;
};

constexpr PageKind kHtmlPage{CachedPageKind::Html, "HTML page", "HTML cache", &api::ApiClient::get_html_page};
constexpr PageKind kSitePage{CachedPageKind::Site, "site page", "site cache", &api::ApiClient::get_site_page};

// Sign-in and opening the index come first, and failing either ends the read before any request.
// Later cache failures are only logged.
AppResult<std::string> read_page(AppState& state, const PageKind& kind, const std::string& path) {
  TRY(require_signed_in(state));
  const api::ApiClient& client = *state.api_client;
  log::info(kCommandsLog, "Fetching {}: {}", kind.page, path);
  Indexer index = TRY(open_page_index(state));

  std::optional<std::string> clean_copy;
  // An unreadable row counts as no copy, so the fetch goes on but has nothing to fall back on.
  if (auto cached = index.html_page(stored_namespace(kind.cache_kind), path); !cached) {
    log::warn(kCommandsLog, "Failed to read {} for {}: {}", kind.cache, path, cached.error().message());
  } else if (*cached && (*cached)->dirty) {
    // Returning here keeps the fetched page from hiding or replacing a local edit.
    return std::move((*cached)->content);
  } else if (*cached) {
    clean_copy = std::move((*cached)->content);
  }

  auto fetched = (client.*kind.fetch)(path);
  if (!fetched) {
    if (!clean_copy) return fail(AppError::from(AppError::Kind::Server, fetched.error()));
    log::warn(kCommandsLog, "Falling back to cached {} {}: {}", kind.page, path, fetched.error().message());
    return std::move(*clean_copy);
  }
  if (auto stored = index.store_fetched_html_page(stored_namespace(kind.cache_kind), path, *fetched); !stored) {
    log::warn(kCommandsLog, "Failed to cache {} {}: {}", kind.page, path, stored.error().message());
  }
  // The size must be logged before the content is moved out below.
  log::info(kCommandsLog, "Fetched {}: {} ({} bytes)", kind.page, path, fetched->size());
  return std::move(*fetched);
}

}  // namespace

AppResult<std::string> get_html_page(AppState& state, const std::string& path) {
  return read_page(state, kHtmlPage, path);
}

AppResult<std::string> get_site_page(AppState& state, const std::string& path) {
  return read_page(state, kSitePage, path);
}

}  // namespace tavio::app
