/*
 * Picks a platform's package from a parsed feed and supplies the version parser and platform key
 * for the updater.
 */
#include "updater/feed.h"

#include <fmt/format.h>

namespace tavio::app::updater {

Result<FeedPackage> package_for(const Feed& feed, std::string_view platform) {
  if (feed.platforms) {
    auto entry = feed.platforms->find(std::string(platform));
    if (entry != feed.platforms->end()) return entry->second;
  }
  // Also reached when `platforms` exists but lacks this key.
  if (feed.url && feed.signature) return FeedPackage{*feed.url, *feed.signature};
  return fail(fmt::format("The update feed offers no package for {}", platform));
}

Result<SemVer> parse_release_version(std::string_view text) {
  // Drops a single lowercase "v": "v1.2.0" is parsed as "1.2.0".
  if (text.starts_with('v')) text.remove_prefix(1);
  return parse_semver(text);
}

std::string_view current_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
#error "no update platform key for this processor"
#endif
}

}  // namespace tavio::app::updater
