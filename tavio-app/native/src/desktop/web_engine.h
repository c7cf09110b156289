#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string_view>

namespace tavio::app::desktop {

// A web context keeping its storage under `web_data` (caches in
// `web_data`/cache), set up for one application page rather than browsing.
// The caller owns the reference.
WebKitWebContext* new_web_context(const std::filesystem::path& web_data);

// A web view of `context` with the window's settings, already loading a
// blank page so that its web process starts before the application's page
// is asked for. The caller owns the (sunk) reference.
WebKitWebView* new_started_web_view(WebKitWebContext* context);

// Whether `uri` is the blank page a started view shows first.
bool is_start_page(std::string_view uri);

}  // namespace tavio::app::desktop
