#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Release versions as the update feed writes them: MAJOR.MINOR.PATCH with an
// optional pre-release after "-" and build metadata after "+" (ignored in
// comparisons). A leading "v" is accepted.
namespace tavio::app::updater {

class SemVer {
 public:
  static std::optional<SemVer> parse(std::string_view text);

  // Precedence: numbers first, then a pre-release sorts before its release,
  // identifier by identifier (numeric ones by value, below textual ones).
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }

 private:
  std::uint64_t major_ = 0;
  std::uint64_t minor_ = 0;
  std::uint64_t patch_ = 0;
  std::vector<std::string> pre_release_;
};

}  // namespace tavio::app::updater
