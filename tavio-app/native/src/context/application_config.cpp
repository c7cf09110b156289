/*
 * Supplies the built-in configuration, lets a caller swap its update feed, and checks the feed's
 * transport. with_update_feed records whether plain http is allowed, and check_updater_settings
 * later acts on that flag, so the decision is made once, when the feed is chosen.
 */
#include "context/application_config.h"

#include <algorithm>
#include <cctype>

#include "context/url.h"

// Settings of the build (see the CMake cache): the feed and the key that signs
// the packages.
#ifndef TAVIO_UPDATE_FEED
#error "TAVIO_UPDATE_FEED is set by the build"
#endif
#ifndef TAVIO_UPDATER_PUBKEY
#error "TAVIO_UPDATER_PUBKEY is set by the build"
#endif

namespace tavio::app {

TitleBarStyle title_bar_style_from(std::string_view text) {
  std::string lower(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char can hold for non-ASCII text.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "overlay") return TitleBarStyle::Overlay;
  if (lower == "transparent") return TitleBarStyle::Transparent;
  return TitleBarStyle::Visible;
}

ApplicationConfig application_config() {
  // Only what departs from the WindowSettings defaults, or is worth pinning, is set here.
  WindowSettings main;
  main.label = "main";
  main.title = "Tavio";
  main.width = 1024;
  main.height = 768;
  main.min_width = 800;
  main.min_height = 600;
  main.center = true;
  main.drag_drop_enabled = false;
  main.hidden_title = true;
  main.title_bar_style = TitleBarStyle::Overlay;

  return ApplicationConfig{
      .product_name = "Tavio",
      .version = "0.1.7",
      .identifier = "site.tavio.app",
      .windows = {main},
      .build = {.dev_url = "http://localhost:5173/", .frontend_dist = "../dist"},
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
      .csp = std::nullopt,
      .dev_csp = std::nullopt,
      .updater = {.endpoints = {TAVIO_UPDATE_FEED}, .pubkey = TAVIO_UPDATER_PUBKEY, .windows_install_mode = "passive"},
  };
}

ApplicationConfig with_update_feed(ApplicationConfig config, const std::string& feed) {
  auto url = parse_url(feed);
  config.updater.endpoints = {feed};
  // Recomputed for the new feed, so no earlier exemption carries over. A feed that does not parse
  // leaves it false and is reported later by check_updater_settings.
  config.updater.insecure_transport = url && is_loopback_http(*url);
  return config;
}

Result<> check_updater_settings(const UpdaterSettings& settings) {
  for (const std::string& endpoint : settings.endpoints) {
    // Parsing comes first, so even with insecure_transport a malformed endpoint is refused. An
    // empty list passes.
    Url url = TRY_CONTEXT(parse_url(endpoint), "Invalid updater endpoint " + endpoint);
    if (url.scheme != "https" && !settings.insecure_transport) return fail("The configured updater endpoint must use a secure protocol like `https`.");
  }
  return {};
}

}  // namespace tavio::app
