#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

// The application's configuration, fixed when the program is built.
namespace tavio::app {

enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class WindowTheme { Light, Dark };

// "overlay" and "transparent" in any case; any other text is the visible style.
TitleBarStyle title_bar_style_from(std::string_view text);

// One window, with the shell's defaults for everything the application leaves alone.
struct WindowSettings {
  std::string label;
  bool create = true;
  std::string url = "index.html";  // within the application's own content
  std::string title = "Tavio";
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool drag_drop_enabled = true;
  bool hidden_title = false;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool focus = true, focusable = true, visible = true, decorations = true, shadow = true;
  bool allow_link_preview = true;
  bool fullscreen = false, transparent = false, maximized = false, always_on_bottom = false;
  bool always_on_top = false, visible_on_all_workspaces = false, content_protected = false;
  bool skip_taskbar = false, accept_first_mouse = false, incognito = false;
  bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false, use_https_scheme = false;
  bool javascript_disabled = false, disable_input_accessory_view = false;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  std::optional<WindowTheme> theme;  // none: follow the system
  std::optional<bool> devtools, background_throttling, prevent_overflow;
  std::optional<std::string> background_color, user_agent, window_classname, tabbing_identifier;
  std::optional<std::string> additional_browser_args, parent, proxy_url, data_directory, data_store_identifier;
  std::optional<std::string> window_effects, traffic_light_position;
};

struct BuildSettings {
  std::string dev_url;        // the development server
  std::string frontend_dist;  // the web build, relative to the configuration's folder
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // the update feed; https only, unless insecure_transport
  // The minisign public key: Base64 of the key's two-line text form.
  std::string pubkey;
  std::string windows_install_mode;  // "passive"
  // Plain http for the feed and its packages, given to a feed on the
  // loopback host alone (with_update_feed); signatures are checked all the same.
  bool insecure_transport = false;
};

struct ApplicationConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  BuildSettings build;
  std::vector<std::string> icons;  // packaging icons, in order
  std::optional<std::string> csp;      // none: the page gets no content security policy
  std::optional<std::string> dev_csp;  // the same during development
  UpdaterSettings updater;             // the only plugin with settings
};

// The configuration as this build fixes it.
ApplicationConfig application_config();

// The configuration with its update feed at `feed` instead: a local
// service's, such as the one `make run` starts. Plain http is let through
// for a feed on the loopback host only.
ApplicationConfig with_update_feed(ApplicationConfig config, const std::string& feed);

// Refuses a feed endpoint that is not an https URL (any URL with
// insecure_transport).
Result<> check_updater_settings(const UpdaterSettings& settings);

}  // namespace tavio::app
