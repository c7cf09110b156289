#pragma once

#include <expected>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/dispatcher.h"
#include "core/reply_types.h"

// Generated pages ("pages") and site pages ("site") through the local page
// cache of index.db. A dirty row holds an edit the service has not accepted
// yet: reads answer it without asking, and nothing but a save or an
// accepted push replaces it.
namespace tavio::app {

struct AppState;

// The service's copy, cached clean; a clean cached copy when the service
// fails; a dirty cached copy without any request.
std::expected<std::string, AppError> get_html_page(AppState& state, const std::string& path);
std::expected<std::string, AppError> get_site_page(AppState& state, const std::string& path);

// Saves on the service first, then caches the page clean.
std::expected<void, AppError> save_html_page(AppState& state, const std::string& path, const std::string& html);
// Caches the page dirty for the next sync to push; sends nothing.
std::expected<void, AppError> cache_site_page(AppState& state, const std::string& path, const std::string& html);

// The service's page list followed by the cached edits it does not list;
// the cached pages alone when the service cannot be asked.
std::expected<std::vector<RemoteFileInfo>, AppError> get_html_pages(AppState& state);

void add_page_commands(CommandTable& table);

}  // namespace tavio::app
