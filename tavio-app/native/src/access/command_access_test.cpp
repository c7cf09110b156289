/*
 * Checks the access list that the real manifests and the main window's capability resolve to, and
 * the answers an authority gives from it. The shared helper resolved() builds that list; one test
 * compares it key by key with a written-out table, and the parameterized cases ask an
 * AccessAuthority about single commands, windows and origins. The remaining tests alter the list,
 * the manifests or the capability to reach denial, resolution errors and other window patterns. A
 * change to a default set or to the capability that alters the granted commands has to be matched
 * in the table and its counts.
 */
#include "access/command_access.h"

#include <gtest/gtest.h>

#include <map>

namespace tavio::app {
namespace {

// The keys the main window is granted, by plugin, as the application's
// capability resolves them.
const std::map<std::string, std::vector<std::string>> kGranted = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version", "version"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                "primary_monitor", "scale_factor", "theme", "title"}},
};

// Uses EXPECT because ASSERT cannot return from a function with a value. After a failed resolution
// the caller gets an empty list, so it goes on to fail on its contents instead of reading a
// missing value.
CommandAccessList resolved() {
  auto list = resolve_access(permission_manifests(), main_window_capability());
  EXPECT_TRUE(list) << list.error().chain();
  return list ? std::move(*list) : CommandAccessList{};
}

// Compares whole maps from key to number of grants, so a missing command, an extra one and a wrong
// number of grants all fail.
TEST(CommandAccessList, GrantsExactlyTheKeysOfTheFourDefaultSets) {
  CommandAccessList list = resolved();
  std::map<std::string, std::size_t> expected;
  for (const auto& [plugin, commands] : kGranted) {
    for (const std::string& command : commands) expected["plugin:" + plugin + "|" + command] = 1;
  }
  // Two grants here, because the capability names dialog:allow-open and updater:allow-check
  // besides the default sets that already hold them, and resolution keeps both.
  expected["plugin:dialog|open"] = 2;
  expected["plugin:updater|check"] = 2;
  std::map<std::string, std::size_t> grants;
  for (const auto& [key, list_grants] : list.allowed) grants[key] = list_grants.size();
  EXPECT_EQ(grants, expected);
  // The table's rows add up to this: 7 app, 5 dialog, 4 event, 5 image, 22 menu, 8 path, 1
  // resources, 1 shell, 11 tray, 4 updater, 4 webview and 26 window commands. The doubled grants
  // add no keys.
  EXPECT_EQ(grants.size(), 98u);
  EXPECT_TRUE(list.denied.empty());
  EXPECT_TRUE(list.command_scopes.empty());
  EXPECT_TRUE(list.global_scopes.empty());
  EXPECT_FALSE(list.has_app_permissions);
  // All grants are copies of one template, so they must agree: local pages, the single pattern
  // "main", no web-view pattern and no scope.
  for (const auto& [key, key_grants] : list.allowed) {
    for (const CommandGrant& grant : key_grants) {
      EXPECT_EQ(grant.origin, PageOrigin::Kind::Local) << key;
      // ASSERT rather than EXPECT, since the next line reads the first element.
      ASSERT_EQ(grant.windows.size(), 1u) << key;
      EXPECT_EQ(grant.windows[0].pattern(), "main");
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_FALSE(grant.scope_id);
    }
  }
}

// The names are compared in the order the map yields them, so a new manifest belongs at its sorted
// place in this list. The allow and deny pairs are sampled through set_focus, not checked for all
// commands.
TEST(PermissionManifests, CarryFourteenPluginsWithAnAllowAndADenyPerCommand) {
  ManifestMap manifests = permission_manifests();
  std::vector<std::string> names;
  for (const auto& [name, manifest] : manifests) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                             "core:resources", "core:tray", "core:webview", "core:window", "dialog",
                                             "log", "shell", "updater"}));
  // The core manifest's default set names the default sets of other manifests, which is how
  // "core:default" alone reaches nine plugins through nested resolution.
  EXPECT_EQ(manifests["core"].default_set.members,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  const PermissionManifest& window = manifests["core:window"];
  EXPECT_EQ(window.permissions.at("allow-set-focus").allow, std::vector<std::string>{"set_focus"});
  EXPECT_EQ(window.permissions.at("deny-set-focus").deny, std::vector<std::string>{"set_focus"});
  // These two permissions are defined but not granted: the ShellExecute and LogLog cases below
  // expect refusal, which therefore comes from the capability and not from a missing definition.
  EXPECT_TRUE(manifests["shell"].permissions.contains("allow-execute"));
  EXPECT_TRUE(manifests["log"].permissions.contains("allow-log"));
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct AdmissionCase {
  const char* name;
  const char* key;
  const char* window;
  PageOrigin origin;
  bool admitted;
};

class Admission : public ::testing::TestWithParam<AdmissionCase> {};

// The authority is built from the real manifests and list for each case, so no case can affect
// another.
TEST_P(Admission, FollowsTheList) {
  AccessAuthority authority(permission_manifests(), resolved());
  const AdmissionCase& c = GetParam();
  EXPECT_EQ(authority.admits(c.key, c.window, c.origin), c.admitted);
}

// The refusals fall into groups: keys that no grant holds, such as window close or the miscased
// "Dialog"; a granted key asked from another window, where "main2" shows that the pattern has to
// match the whole label; and remote pages, which local grants do not cover. "get_sync_status"
// lacks the plugin form and so is in neither list; the authority answers false for an application
// command too.
INSTANTIATE_TEST_SUITE_P(
    Keys, Admission,
    ::testing::Values(
        AdmissionCase{"DialogOpen", "plugin:dialog|open", "main", PageOrigin::local(), true},
        AdmissionCase{"GrantedTwice", "plugin:updater|check", "main", PageOrigin::local(), true},
        AdmissionCase{"WindowTitle", "plugin:window|title", "main", PageOrigin::local(), true},
        AdmissionCase{"WindowClose", "plugin:window|close", "main", PageOrigin::local(), false},
        AdmissionCase{"WindowSetTitle", "plugin:window|set_title", "main", PageOrigin::local(), false},
        AdmissionCase{"ShellExecute", "plugin:shell|execute", "main", PageOrigin::local(), false},
        AdmissionCase{"LogLog", "plugin:log|log", "main", PageOrigin::local(), false},
        AdmissionCase{"AppHide", "plugin:app|app_hide", "main", PageOrigin::local(), false},
        AdmissionCase{"UnknownPlugin", "plugin:fs|read_file", "main", PageOrigin::local(), false},
        AdmissionCase{"CaseMatters", "plugin:Dialog|open", "main", PageOrigin::local(), false},
        AdmissionCase{"AppCommandName", "get_sync_status", "main", PageOrigin::local(), false},
        AdmissionCase{"OtherWindow", "plugin:dialog|open", "settings", PageOrigin::local(), false},
        AdmissionCase{"WindowPrefix", "plugin:dialog|open", "main2", PageOrigin::local(), false},
        AdmissionCase{"RemotePage", "plugin:dialog|open", "main", PageOrigin::remote("https://example.com/"), false},
        AdmissionCase{"RemoteShellOpen", "plugin:shell|open", "main", PageOrigin::remote("http://127.0.0.1/"),
                      false}),
    [](const auto& p) { return std::string(p.param.name); });

// Copies the allowed grants into the denied list, so both match the same window and origin and
// only the order of the lookups decides. The save command, left without a denial, shows that the
// refusal is confined to its key.
TEST(Admission, ADeniedGrantRefusesFirst) {
  CommandAccessList list = resolved();
  list.denied["plugin:dialog|open"] = list.allowed["plugin:dialog|open"];
  AccessAuthority authority(permission_manifests(), std::move(list));
  EXPECT_FALSE(authority.admits("plugin:dialog|open", "main", PageOrigin::local()));
  EXPECT_TRUE(authority.admits("plugin:dialog|save", "main", PageOrigin::local()));
}

// Reaches the three resolution errors in turn: no manifest "fs", then a known manifest without the
// name "allow-fly", then a looping set.
TEST(ResolveAccess, RefusesWhatNoManifestDefines) {
  ManifestMap manifests = permission_manifests();
  auto unknown = resolve_access(manifests, Capability{.windows = {"main"}, .permissions = {"fs:default"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "Permission fs:default names no known plugin");
  auto undefined = resolve_access(manifests, Capability{.windows = {"main"}, .permissions = {"dialog:allow-fly"}});
  ASSERT_FALSE(undefined);
  EXPECT_EQ(undefined.error().message(), "Permission dialog:allow-fly is not defined");

  // Done after the first two checks, which need the manifests unaltered. The default set now lists
  // itself last, so its other members resolve first and the repeated name then meets its own open
  // entry; the whole result is an error, not a partial list.
  manifests["dialog"].default_set.members.push_back("dialog:default");
  auto looped = resolve_access(manifests, Capability{.windows = {"main"}, .permissions = {"dialog:default"}});
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().message(), "Permission set dialog:default contains itself");
}

// The wildcard admits "editor-1", while "main" gets nothing, since window labels come from the
// capability alone. The dialog command is refused even in the matching window because just
// shell:default was named.
TEST(ResolveAccess, GrantsGoToTheCapabilitysWindows) {
  auto list = resolve_access(permission_manifests(),
                             Capability{.windows = {"editor-*"}, .permissions = {"shell:default"}});
  ASSERT_TRUE(list);
  AccessAuthority authority(permission_manifests(), std::move(*list));
  EXPECT_TRUE(authority.admits("plugin:shell|open", "editor-1", PageOrigin::local()));
  EXPECT_FALSE(authority.admits("plugin:shell|open", "main", PageOrigin::local()));
  EXPECT_FALSE(authority.admits("plugin:dialog|open", "editor-1", PageOrigin::local()));
}

// Pins the exact wording, with the key inserted unchanged.
TEST(NotAllowedText, NamesTheKey) {
  EXPECT_EQ(not_allowed_text("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
}

}  // namespace
}  // namespace tavio::app
