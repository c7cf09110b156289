#include "base/log.h"
#include "commands/page_commands.h"
#include "commands/page_index.h"
#include "core/app_state.h"

namespace tavio::app {
namespace {

constexpr const char* kTarget = "app_lib::commands";

}  // namespace

std::expected<void, AppError> save_html_page(AppState& state, const std::string& path, const std::string& html) {
  const api::ApiClient& client = *state.api_client;
  if (!client.is_authenticated()) return std::unexpected(AppError::not_authenticated());
  log::info(kTarget, "Saving HTML page: {} ({} bytes)", path, html.size());
  if (auto saved = client.save_html_page(path, html); !saved) {
    return std::unexpected(AppError::server(saved.error().message()));
  }
  auto index = open_page_index(state);
  if (!index) return std::unexpected(std::move(index.error()));
  if (auto cached = index->upsert_html_page("pages", path, html, false); !cached) {
    log::warn(kTarget, "Failed to cache HTML page {}: {}", path, cached.error().message());
  }
  log::info(kTarget, "Saved HTML page: {}", path);
  return {};
}

std::expected<void, AppError> cache_site_page(AppState& state, const std::string& path, const std::string& html) {
  if (!state.api_client->is_authenticated()) return std::unexpected(AppError::not_authenticated());
  log::info(kTarget, "Caching site page: {} ({} bytes)", path, html.size());
  auto index = open_page_index(state);
  if (!index) return std::unexpected(std::move(index.error()));
  // The editor reports the save as done on success, so a lost edit must fail.
  if (auto cached = index->upsert_html_page("site", path, html, true); !cached) {
    return std::unexpected(AppError::internal("Failed to cache site page " + path + ": " + cached.error().message()));
  }
  return {};
}

}  // namespace tavio::app
