/*
 * Reads version texts into SemVer values and orders them by semantic version precedence. parse()
 * cuts the text from the back, build metadata first, then the pre-release, then the three numbers,
 * and gives nothing if a piece breaks the rules. The comparison relies on what parse() has
 * refused, above all leading zeros in numeric identifiers.
 */
#include "updater/semver.h"

#include <algorithm>
#include <charconv>

namespace tavio::app::updater {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
  // A lone "0" passes, "01" does not.
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 18446744073709551615 is the largest value that fits; one more is out of range and refused, not
  // wrapped.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Keeps empty parts, so "a..b" gives "a", "" and "b" and the caller can refuse the empty one. The
// views point into the given text.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  bool a_numeric = is_digits(a);
  bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // Compares by length, so that 2 sorts below 11 without converting either; at equal length,
    // text order is numeric order.
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    return a <=> b;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // Cut off before the dash is looked for, because metadata may contain one: "1.2.3+a-b" has no
  // pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split(text.substr(plus + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  SemVer version;
  // Only the first dash separates; later ones belong to an identifier, as in "1.2.3-a-b".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(part) || (is_digits(part) && !number(part))) return std::nullopt;
      // Copied into a string, so the version does not depend on the parsed text.
      version.pre_release_.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  std::vector<std::string_view> core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]);
  auto minor = number(core[1]);
  auto patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major_ = *major;
  version.minor_ = *minor;
  version.patch_ = *patch;
  return version;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major_ <=> b.major_; c != 0) return c;
  if (auto c = a.minor_ <=> b.minor_; c != 0) return c;
  if (auto c = a.patch_ <=> b.patch_; c != 0) return c;
  bool a_release = a.pre_release_.empty();
  bool b_release = b.pre_release_.empty();
  // An empty list means a release, which ranks above its pre-releases: 0.1.7 is greater than
  // 0.1.7-rc.1.
  if (a_release || b_release) {
    if (a_release == b_release) return std::strong_ordering::equal;
    return a_release ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  for (std::size_t i = 0; i < a.pre_release_.size() && i < b.pre_release_.size(); ++i) {
    if (auto c = compare_identifiers(a.pre_release_[i], b.pre_release_[i]); c != 0) return c;
  }
  // With all shared identifiers equal, the longer list is greater: alpha sorts below alpha.1.
  return a.pre_release_.size() <=> b.pre_release_.size();
}

}  // namespace tavio::app::updater
