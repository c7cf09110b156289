#include "desktop/web_engine.h"

#include <string>

namespace tavio::app::desktop {
namespace {

constexpr std::string_view kStartPage = "about:blank";

// Measured by window_start_bench under Xvfb: compositing made the sign-in
// view's web process some 135 MB larger and its first frame later, and the
// page needs none of it.
WebKitSettings* new_view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace

WebKitWebContext* new_web_context(const std::filesystem::path& web_data) {
  const std::string data = web_data.string();
  const std::string cache = (web_data / "cache").string();
  WebKitWebsiteDataManager* storage = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(storage);
  g_object_unref(storage);
  // One page served from memory: nothing to gain from caching what it left.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

WebKitWebView* new_started_web_view(WebKitWebContext* context) {
  WebKitSettings* settings = new_view_settings();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                              "user-content-manager", content, "settings", settings,
                                                              nullptr)));
  g_object_unref(content);
  g_object_unref(settings);
  webkit_web_view_load_uri(view, std::string(kStartPage).c_str());
  return view;
}

bool is_start_page(std::string_view uri) { return uri == kStartPage; }

}  // namespace tavio::app::desktop
