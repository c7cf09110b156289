#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The permission data of the shell's plugins, from which the access list of
// the page is resolved.
namespace tavio::app {

struct Permission {
  std::string identifier;
  std::optional<unsigned> version;
  std::optional<std::string> description;
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
  std::optional<std::vector<std::string>> platforms;  // none: every platform
};

// Members are identifiers of permissions or of other sets: plain ones
// ("allow-open") name an entry of the same manifest, prefixed ones
// ("core:path:default") an entry of another manifest.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct PermissionManifest {
  PermissionSet default_set;
  std::map<std::string, Permission> permissions;  // by identifier
  std::map<std::string, PermissionSet> sets;      // further sets, by identifier
};

// Keyed by manifest name: "core", "core:app", ..., "updater".
using ManifestMap = std::map<std::string, PermissionManifest>;

// The 14 manifests the application carries.
ManifestMap permission_manifests();

}  // namespace tavio::app
