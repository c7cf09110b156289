/*
 * Turns constant lists of command names into the permission manifests from which the page's access
 * list is resolved. Each row of kPlugins ties a manifest name to two lists: every command in the
 * first gets an allow and a deny permission, while the second only decides which allow permissions
 * the default set names. The core manifest has no commands of its own; its default set refers to
 * the default sets of the core:* manifests. A new command therefore goes into its command list,
 * and into the default list only if the default set is to grant it.
 */
#include <algorithm>
#include <span>
#include <string_view>

#include "access/permission_manifest.h"

namespace tavio::app {
namespace {

using Names = std::span<const std::string_view>;

// One plugin: every command it has, and the commands its default set allows.
struct PluginCommands {
  // The key in the manifest map, and also what stands before the last colon in a prefixed member:
  // "core:path" in "core:path:default".
  std::string_view manifest;
  Names commands;
  // Spelled with underscores like the commands. Nothing checks that a name here also occurs in
  // commands; a stray one would give the default set a member with no permission behind it.
  Names default_allows;
};

constexpr std::string_view kAppCommands[] = {
    "app_hide",        "app_show",          "bundle_type",    "default_window_icon",
    "fetch_data_store_identifiers",         "identifier",     "name",
    "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
    "set_dock_visibility", "shell_version", "version"};
// Half of the fourteen commands. Hiding or showing the application, its theme and its data stores
// are among those that need a permission of their own.
constexpr std::string_view kAppDefault[] = {"version",           "name",           "shell_version",
                                            "identifier",        "bundle_type",    "register_listener",
                                            "remove_listener"};

// Stands in both columns of kPlugins, so a command added here is at once part of the default set.
// The image, menu, path, resources, tray, dialog, log and updater lists work the same way.
constexpr std::string_view kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};

constexpr std::string_view kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};

constexpr std::string_view kMenuCommands[] = {
    "append",           "create_default",     "get",
    "insert",           "is_checked",         "is_enabled",
    "items",            "new",                "popup",
    "prepend",          "remove",             "remove_at",
    "set_accelerator",  "set_as_app_menu",    "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled",      "set_icon",           "set_text",
    "text"};

constexpr std::string_view kPathCommands[] = {"basename",    "dirname", "extname", "is_absolute",
                                              "join",        "normalize", "resolve", "resolve_directory"};

constexpr std::string_view kResourcesCommands[] = {"close"};

constexpr std::string_view kTrayCommands[] = {
    "get_by_id",    "new",          "remove_by_id",    "set_icon",
    "set_icon_as_template",         "set_menu",        "set_show_menu_on_left_click",
    "set_temp_dir_path",            "set_title",       "set_tooltip",
    "set_visible"};

constexpr std::string_view kWebviewCommands[] = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print",         "reparent",              "set_webview_focus",
    "set_webview_position",    "set_webview_size", "set_webview_zoom",    "webview_close",
    "webview_position",        "webview_size"};
// Three queries and internal_toggle_devtools; creating, moving or closing a webview is not granted
// by default.
constexpr std::string_view kWebviewDefault[] = {"get_all_webviews", "webview_position", "webview_size",
                                                "internal_toggle_devtools"};

constexpr std::string_view kWindowCommands[] = {
    "available_monitors", "center",          "close",           "create",
    "current_monitor",    "cursor_position", "destroy",         "get_all_windows",
    "hide",               "inner_position",  "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",     "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",   "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",    "is_resizable",    "is_visible",
    "maximize",           "minimize",        "monitor_from_point", "outer_position",
    "outer_size",         "primary_monitor", "request_user_attention", "scale_factor",
    "set_always_on_top",  "set_decorations", "set_focus",       "set_fullscreen",
    "set_icon",           "set_max_size",    "set_min_size",    "set_position",
    "set_resizable",      "set_size",        "set_skip_taskbar", "set_title",
    "show",               "start_dragging",  "theme",           "title",
    "toggle_maximize",    "unmaximize",      "unminimize"};
// Queries, and internal_toggle_maximize as the one command that changes a window. Others such as
// close, set_size and toggle_maximize stay outside the default set.
constexpr std::string_view kWindowDefault[] = {
    "get_all_windows",    "scale_factor",    "inner_position",  "outer_position",
    "inner_size",         "outer_size",      "is_fullscreen",   "is_minimized",
    "is_maximized",       "is_focused",      "is_decorated",    "is_resizable",
    "is_maximizable",     "is_minimizable",  "is_closable",     "is_visible",
    "is_enabled",         "title",           "current_monitor", "primary_monitor",
    "monitor_from_point", "available_monitors", "cursor_position", "theme",
    "is_always_on_top",   "internal_toggle_maximize"};

constexpr std::string_view kDialogCommands[] = {"ask", "confirm", "message", "open", "save"};

constexpr std::string_view kLogCommands[] = {"log"};

constexpr std::string_view kShellCommands[] = {"execute", "kill", "open", "spawn", "stdin_write"};
// The default set grants open alone; execute, kill, spawn and stdin_write each take a permission
// of their own.
constexpr std::string_view kShellDefault[] = {"open"};

constexpr std::string_view kUpdaterCommands[] = {"check", "download", "download_and_install", "install"};

constexpr PluginCommands kPlugins[] = {
    {"core:app", kAppCommands, kAppDefault},
    {"core:event", kEventCommands, kEventCommands},
    {"core:image", kImageCommands, kImageCommands},
    {"core:menu", kMenuCommands, kMenuCommands},
    {"core:path", kPathCommands, kPathCommands},
    {"core:resources", kResourcesCommands, kResourcesCommands},
    {"core:tray", kTrayCommands, kTrayCommands},
    {"core:webview", kWebviewCommands, kWebviewDefault},
    {"core:window", kWindowCommands, kWindowDefault},
    {"dialog", kDialogCommands, kDialogCommands},
    {"log", kLogCommands, kLogCommands},
    {"shell", kShellCommands, kShellDefault},
    {"updater", kUpdaterCommands, kUpdaterCommands},
};

// Names the default sets of all nine core:* rows of kPlugins. The dialog, log, shell and updater
// sets are not reached through core, and a new core:* row joins it only when it is added here too.
constexpr std::string_view kCoreDefaultMembers[] = {
    "core:path:default",  "core:event:default", "core:window:default",
    "core:webview:default", "core:app:default", "core:image:default",
    "core:resources:default", "core:menu:default", "core:tray:default"};

// "set_focus" -> "set-focus"
std::string dashed(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Builds two permissions per command and one default member per default command: the shell row,
// with five commands and one default, gives ten permissions and the single member "allow-open".
// Version, description and platforms stay unset, so the permissions hold on every platform.
PermissionManifest plugin_manifest(const PluginCommands& plugin) {
  PermissionManifest manifest;
  manifest.default_set.identifier = "default";
  for (std::string_view command : plugin.commands) {
    // Only the identifier gets dashes. The allow and deny lists below keep the command's own
    // spelling, so "stdin_write" is listed under "allow-stdin-write".
    std::string allow = "allow-" + dashed(command);
    std::string deny = "deny-" + dashed(command);
    Permission& allows = manifest.permissions[allow];
    allows.identifier = allow;
    allows.allow = {std::string(command)};
    Permission& denies = manifest.permissions[deny];
    denies.identifier = deny;
    denies.deny = {std::string(command)};
  }
  for (std::string_view command : plugin.default_allows) {
    manifest.default_set.members.push_back("allow-" + dashed(command));
  }
  return manifest;
}

}  // namespace

// Builds a fresh map on each call, so a caller may change its copy freely. The 14 entries are core
// and the 13 rows of kPlugins; two rows with the same name would leave only the later one.
ManifestMap permission_manifests() {
  ManifestMap manifests;
  PermissionManifest& core = manifests["core"];
  core.default_set.identifier = "default";
  core.default_set.members.assign(std::begin(kCoreDefaultMembers), std::end(kCoreDefaultMembers));
  for (const PluginCommands& plugin : kPlugins) manifests[std::string(plugin.manifest)] = plugin_manifest(plugin);
  return manifests;
}

}  // namespace tavio::app
