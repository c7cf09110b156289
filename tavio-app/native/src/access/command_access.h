#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/page_origin.h"
#include "access/permission_manifest.h"
#include "base/error.h"
#include "json/value.h"
#include "schema/glob.h"

// Which plugin commands ("plugin:" + plugin + "|" + command) the page may
// invoke, resolved from the plugins' permission manifests and the one
// capability of the application. The application's own commands are not
// governed by it.
namespace tavio::app {

struct AccessScope {
  std::vector<json::Value> allow;
  std::vector<json::Value> deny;
};

struct CommandGrant {
  // Local, or remote with the URL pattern it admits.
  PageOrigin::Kind origin = PageOrigin::Kind::Local;
  std::optional<Glob> remote_url;
  std::vector<Glob> windows;   // over window labels
  std::vector<Glob> webviews;  // over web-view labels
  std::optional<std::uint64_t> scope_id;
};

struct CommandAccessList {
  std::map<std::string, std::vector<CommandGrant>> allowed;  // by command key
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<std::uint64_t, AccessScope> command_scopes;
  std::map<std::string, AccessScope> global_scopes;  // by manifest name
  bool has_app_permissions = false;
};

// What the application grants: permission identifiers ("core:default",
// "dialog:allow-open") to the listed windows, for local pages only.
struct Capability {
  std::vector<std::string> windows{};
  std::vector<std::string> webviews{};
  std::vector<std::string> permissions{};
};

// The application's one capability: window `main`.
Capability main_window_capability();

// Every permission the capability names, through the sets it names, adds
// one grant to each command it allows (or denies). Fails on an identifier
// that no manifest holds, on a set that contains itself, and on a window
// pattern that does not compile.
Result<CommandAccessList> resolve_access(const ManifestMap& manifests, const Capability& capability);

// "plugin:window|title" for the command `title` of manifest "core:window";
// "plugin:dialog|open" for `open` of "dialog".
std::string command_key(std::string_view manifest, std::string_view command);

// The shell's access authority: the manifests it was made from and the
// resolved list. Read-only once made, so any thread may ask it.
class AccessAuthority {
 public:
  AccessAuthority(ManifestMap manifests, CommandAccessList list)
      : manifests_(std::move(manifests)), list_(std::move(list)) {}

  // Whether the page in `window` (a web view of the same label) may run
  // the plugin command `key`: a matching denied grant refuses, else a
  // matching allowed grant admits.
  bool admits(std::string_view key, std::string_view window, const PageOrigin& origin) const;

  const ManifestMap& manifests() const { return manifests_; }
  const CommandAccessList& list() const { return list_; }

 private:
  ManifestMap manifests_;
  CommandAccessList list_;
};

// The refusal of a plugin command outside the list: "Command {} not allowed by ACL".
std::string not_allowed_text(std::string_view key);

}  // namespace tavio::app
