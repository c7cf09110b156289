// The update feed document and the versions it offers. The first byte
// picks: a feed, which must write out as a text that reads back to the
// same text; or versions, one per line, each of which prints as a text
// that parses to it, and which order consistently among themselves.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "context/semver.h"
#include "fuzz_check.h"
#include "json/record.h"
#include "updater/feed.h"

namespace {

using tavio::app::SemVer;

void feed(std::string_view text) {
  auto read = tavio::json::decode<tavio::app::updater::Feed>(text);
  if (!read) return;
  const std::string written = tavio::json::encode(*read);
  auto again = tavio::json::decode<tavio::app::updater::Feed>(written);
  FUZZ_CHECK(again);
  FUZZ_CHECK(tavio::json::encode(*again) == written);
}

std::string print(const SemVer& v) {
  std::string text = fmt::format("{}.{}.{}", v.major, v.minor, v.patch);
  if (!v.pre_release.empty()) text += "-" + v.pre_release;
  if (!v.build.empty()) text += "+" + v.build;
  return text;
}

bool same_precedence(const SemVer& a, const SemVer& b) {
  return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.pre_release == b.pre_release;
}

void versions(std::string_view text) {
  std::vector<SemVer> parsed;
  for (std::size_t start = 0; start <= text.size() && parsed.size() < 8;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (auto v = tavio::app::parse_semver(text.substr(start, end - start))) {
      auto again = tavio::app::parse_semver(print(*v));
      FUZZ_CHECK(again && *again == *v);
      parsed.push_back(std::move(*v));
    }
    start = end + 1;
  }
  for (const SemVer& a : parsed) {
    for (const SemVer& b : parsed) {
      const auto ab = a <=> b;
      FUZZ_CHECK((ab == 0) == same_precedence(a, b));
      FUZZ_CHECK(ab == 0 ? (b <=> a) == 0 : ab < 0 ? (b <=> a) > 0 : (b <=> a) < 0);
      for (const SemVer& c : parsed) {
        if (a < b && b <= c) FUZZ_CHECK(a < c);
        if (a <= b && b <= c) FUZZ_CHECK(a <= c);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    feed(text);
  } else {
    versions(text);
  }
  return 0;
}
