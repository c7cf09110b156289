#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavio::app {

// A semantic version: "1.2.3", optionally "-pre.release" and "+build".
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

Result<SemVer> parse_semver(std::string_view text);

}  // namespace tavio::app
