#pragma once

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
AppResult<std::string> get_html_page(AppState& state, const std::string& path);
AppResult<std::string> get_site_page(AppState& state, const std::string& path);

// Saves on the service first, then caches the page clean.
AppResult<void> save_html_page(AppState& state, const std::string& path, const std::string& html);
// Caches the page dirty for the next sync to push; sends nothing.
AppResult<void> cache_site_page(AppState& state, const std::string& path, const std::string& html);

// The service's page list followed by the cached edits it does not list;
// the cached pages alone when the service cannot be asked.
AppResult<std::vector<RemoteFileInfo>> get_html_pages(AppState& state);

void add_page_commands(CommandTable& table);

}  // namespace tavio::app
