#include "context/semver.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tavio::app {
namespace {

// A numeric part: digits without a leading zero (0 itself is fine).
bool number(std::string_view digits, std::uint64_t& out) {
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return error == std::errc() && end == digits.data() + digits.size();
}

// Dot-separated identifiers of letters, digits and hyphens, none empty.
bool identifiers(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos) {
    return false;
  }
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (!identifiers(v.build)) return fail("Invalid build metadata in version " + std::string(text));
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (!identifiers(v.pre_release)) return fail("Invalid pre-release in version " + std::string(text));
  }
  auto dot1 = core.find('.');
  auto dot2 = dot1 == std::string_view::npos ? dot1 : core.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || !number(core.substr(0, dot1), v.major) ||
      !number(core.substr(dot1 + 1, dot2 - dot1 - 1), v.minor) || !number(core.substr(dot2 + 1), v.patch)) {
    return fail("Invalid version " + std::string(text));
  }
  return v;
}

}  // namespace tavio::app
