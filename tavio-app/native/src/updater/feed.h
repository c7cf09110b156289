#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.h"
#include "context/semver.h"
#include "json/record.h"

// The update feed document: the offered version with its notes, and a
// package (address and minisign signature) per platform, or one for all.
namespace tavio::app::updater {

struct FeedPackage {
  std::string url;
  std::string signature;

  static constexpr std::string_view json_name = "FeedPackage";
  static constexpr auto json_fields() {
    return std::tuple{json::field("url", &FeedPackage::url), json::field("signature", &FeedPackage::signature)};
  }
};

struct Feed {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, FeedPackage>> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;

  static constexpr std::string_view json_name = "Feed";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("version", &Feed::version),           json::field("notes", &Feed::notes).defaulted(),
        json::field("pub_date", &Feed::pub_date).defaulted(), json::field("platforms", &Feed::platforms).defaulted(),
        json::field("url", &Feed::url).defaulted(),       json::field("signature", &Feed::signature).defaulted(),
    };
  }
};

// The package for `platform` ("linux-x86_64"): its entry under `platforms`,
// else the document's own `url` and `signature`.
Result<FeedPackage> package_for(const Feed& feed, std::string_view platform);

// A version as feeds and release signatures write it: "1.2.0", or the tag
// name "v1.2.0".
Result<SemVer> parse_release_version(std::string_view text);

// The platform key of this build: "linux-x86_64" or "linux-aarch64".
std::string_view current_platform();

}  // namespace tavio::app::updater
