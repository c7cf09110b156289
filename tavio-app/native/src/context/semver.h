#pragma once

#include <compare>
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

  // Equal fields; two versions of one precedence may differ in their build.
  friend bool operator==(const SemVer&, const SemVer&) = default;
  // Precedence: numbers first, then a pre-release sorts before its release,
  // identifier by identifier (numeric ones by value, below textual ones);
  // the build is left out.
  friend std::weak_ordering operator<=>(const SemVer& a, const SemVer& b);
};

Result<SemVer> parse_semver(std::string_view text);

}  // namespace tavio::app
