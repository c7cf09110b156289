/*
 * Expands permission identifiers into lists of grants per command, and answers from those lists
 * whether a page may run a command. resolve_access compiles the label patterns into one template
 * grant; Resolver::add then follows identifiers through nested sets down to permissions and files
 * a copy of the grant under the key that command_key builds. AccessAuthority::admits looks the
 * same key form up in the denied list and then in the allowed one, so a key in neither is refused.
 */
#include "access/command_access.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace tavio::app {
namespace {

struct Resolver {
  const ManifestMap& manifests;
  CommandGrant grant;
  CommandAccessList list;
  std::set<std::string> open_sets;  // sets being resolved, to catch a set that contains itself

  // `id` is "manifest:name" (the manifest part may hold colons itself) or,
  // inside a manifest, a plain name of that manifest.
  Result<> add(std::string_view id, std::string_view within) {
    std::string manifest_name(within);
    std::string_view name = id;
    // The last colon splits the identifier, since manifest names hold colons:
    // "core:window:allow-close" gives manifest "core:window" and name "allow-close".
    if (auto colon = id.rfind(':'); colon != std::string_view::npos) {
      manifest_name = std::string(id.substr(0, colon));
      name = id.substr(colon + 1);
    }
    auto manifest = manifests.find(manifest_name);
    if (manifest == manifests.end()) return fail(fmt::format("Permission {} names no known plugin", id));
    std::string qualified = manifest_name + ":" + std::string(name);

    const PermissionSet* set = nullptr;
    // Sets are tried before permissions, so a name carried by both means the set.
    if (name == manifest->second.default_set.identifier) {
      set = &manifest->second.default_set;
    } else if (auto found = manifest->second.sets.find(std::string(name)); found != manifest->second.sets.end()) {
      set = &found->second;
    }
    if (set != nullptr) {
      // Holds just the sets on the current path, as the erase below drops a finished one. Two sets
      // may therefore share a member set, while a set met again inside itself fails instead of
      // recursing forever.
      if (!open_sets.insert(qualified).second) return fail(fmt::format("Permission set {} contains itself", qualified));
      for (const std::string& member : set->members) TRY(add(member, manifest_name));
      open_sets.erase(qualified);
      return {};
    }
    auto permission = manifest->second.permissions.find(std::string(name));
    if (permission == manifest->second.permissions.end()) {
      return fail(fmt::format("Permission {} is not defined", qualified));
    }
    // Grants are appended without removing duplicates, so a command reached by two identifiers
    // holds two equal grants.
    for (const std::string& command : permission->second.allow) {
      list.allowed[command_key(manifest_name, command)].push_back(grant);
    }
    for (const std::string& command : permission->second.deny) {
      list.denied[command_key(manifest_name, command)].push_back(grant);
    }
    return {};
  }
};

Result<std::vector<Glob>> compile_all(const std::vector<std::string>& patterns) {
  std::vector<Glob> globs;
  for (const std::string& pattern : patterns) {
    globs.push_back(TRY_CONTEXT(Glob::compile(pattern), "Invalid label pattern in the capability"));
  }
  return globs;
}

bool any_matches(const std::vector<Glob>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const Glob& g) { return g.matches(label); });
}

// Origin kinds must be equal, so a local grant never admits a remote page; a remote grant without
// a URL pattern admits nothing.
bool grant_matches(const CommandGrant& grant, std::string_view window, const PageOrigin& origin) {
  if (grant.origin != origin.kind) return false;
  if (origin.kind == PageOrigin::Kind::Remote && !(grant.remote_url && grant.remote_url->matches(origin.url))) {
    return false;
  }
  // A page's web view carries the label of its window.
  return any_matches(grant.windows, window) || any_matches(grant.webviews, window);
}

bool any_grant_matches(const std::map<std::string, std::vector<CommandGrant>>& grants, std::string_view key,
                       std::string_view window, const PageOrigin& origin) {
  auto found = grants.find(std::string(key));
  if (found == grants.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const CommandGrant& g) { return grant_matches(g, window, origin); });
}

}  // namespace

Capability main_window_capability() {
  return Capability{
      .windows = {"main"},
      .webviews = {},
      .permissions = {"core:default", "shell:default", "dialog:default", "updater:default", "dialog:allow-open",
                      "updater:allow-check"},
  };
}

Result<CommandAccessList> resolve_access(const ManifestMap& manifests, const Capability& capability) {
  CommandGrant grant;
  grant.windows = TRY(compile_all(capability.windows));
  grant.webviews = TRY(compile_all(capability.webviews));
  // The template keeps its default local origin. The empty manifest name passed to add below means
  // a plain name in the capability has no manifest to fall back on.
  Resolver resolver{manifests, std::move(grant), {}, {}};
  for (const std::string& permission : capability.permissions) TRY(resolver.add(permission, ""));
  return std::move(resolver.list);
}

std::string command_key(std::string_view manifest, std::string_view command) {
  std::string_view plugin = manifest;
  // Drops the five characters of "core:"; the manifest named plain "core" has no colon and stays
  // as it is.
  if (plugin.starts_with("core:")) plugin.remove_prefix(5);
  return fmt::format("plugin:{}|{}", plugin, command);
}

bool AccessAuthority::admits(std::string_view key, std::string_view window, const PageOrigin& origin) const {
  // Must come before the allowed lookup, so that a matching denial wins over any number of allowed
  // grants.
  if (any_grant_matches(list_.denied, key, window, origin)) return false;
  return any_grant_matches(list_.allowed, key, window, origin);
}

std::string not_allowed_text(std::string_view key) { return fmt::format("Command {} not allowed by ACL", key); }

}  // namespace tavio::app
