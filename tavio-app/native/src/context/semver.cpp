/*
 * Parses strict version texts and orders them by precedence. parse_semver peels the text from the
 * right: the build after the first '+', then the pre-release after the first '-', and what remains
 * must be three dot-separated numbers. split cuts the text on parsing and the pre-release again on
 * comparing. The ordering relies on what the parser lets through, such as numeric identifiers
 * without leading zeros.
 */
#include "context/semver.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tavio::app {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits without a leading zero (0 itself is fine), within 64 bits.
bool number(std::string_view digits, std::uint64_t& out) {
  // The digit test comes first, so signs and spaces are refused and digits[0] exists: "01" fails
  // here, "0" passes.
  if (!is_digits(digits) || (digits.size() > 1 && digits[0] == '0')) return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  // 18446744073709551616 is one past the range: from_chars reports an error and the number is
  // refused instead of wrapping.
  return error == std::errc() && end == digits.data() + digits.size();
}

// The views point into `text`, which must outlive them. Empty parts are kept so that callers can
// refuse them: "a..b" gives "a", "", "b", and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find('.', start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Dot-separated identifiers of ASCII letters, digits and hyphens, none
// empty; numeric ones without a leading zero where `numbers_plain`.
bool identifiers(std::string_view text, bool numbers_plain) {
  for (std::string_view part : split(text)) {
    bool allowed = !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
    std::uint64_t ignored = 0;
    if (!allowed || (numbers_plain && is_digits(part) && !number(part, ignored))) return false;
  }
  return true;
}

std::weak_ordering compare_identifiers(std::string_view a, std::string_view b) {
  bool a_numeric = is_digits(a);
  bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    return a <=> b;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::weak_ordering::less : std::weak_ordering::greater;
  return a <=> b;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The build is cut off first because it may hold hyphens: in "1.0.0+a-b" the '-' must not start
  // a pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (!identifiers(v.build, false)) return fail("Invalid build metadata in version " + std::string(text));
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (!identifiers(v.pre_release, true)) return fail("Invalid pre-release in version " + std::string(text));
  }
  std::vector<std::string_view> numbers = split(core);
  if (numbers.size() != 3 || !number(numbers[0], v.major) || !number(numbers[1], v.minor) ||
      !number(numbers[2], v.patch)) {
    return fail("Invalid version " + std::string(text));
  }
  return v;
}

std::weak_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // false orders below true, so "1.0.0-rc.1" is less than "1.0.0"; two releases compare equal.
    return a.pre_release.empty() <=> b.pre_release.empty();  // the release is the greater
  }
  std::vector<std::string_view> a_parts = split(a.pre_release);
  std::vector<std::string_view> b_parts = split(b.pre_release);
  for (std::size_t i = 0; i < a_parts.size() && i < b_parts.size(); ++i) {
    if (auto c = compare_identifiers(a_parts[i], b_parts[i]); c != 0) return c;
  }
  // When the shared identifiers are equal, the shorter list is lower: "alpha" before "alpha.1".
  return a_parts.size() <=> b_parts.size();
}

}  // namespace tavio::app
