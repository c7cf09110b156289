/*
 * Ties a package to the version it was signed as, by reading a version: field from the signature's
 * trusted comment and comparing it with the offered and the running version. The comment has to be
 * verified before it is passed in, since no signature is checked here.
 */
#include "updater/signed_version.h"

#include <fmt/format.h>

#include <optional>

#include "updater/feed.h"

namespace tavio::app::updater {
namespace {

constexpr std::string_view kVersionField = "version:";
constexpr std::string_view kFieldSeparators = "\t ";

// An empty optional means that no field names a version. The view returned points into the
// comment.
Result<std::optional<std::string_view>> named_version(std::string_view comment) {
  std::optional<std::string_view> named;
  while (!comment.empty()) {
    std::size_t end = comment.find_first_of(kFieldSeparators);
    std::string_view field = comment.substr(0, end);
    if (field.starts_with(kVersionField)) {
      if (named) return fail("The update signature names more than one version");
      named = field.substr(kVersionField.size());
    }
    if (end == std::string_view::npos) break;
    // Adjacent separators give empty fields, which match nothing and are passed over.
    comment.remove_prefix(end + 1);
  }
  return named;
}

}  // namespace

Result<void> check_signed_version(std::string_view trusted_comment, std::string_view offered,
                                  std::string_view running) {
  auto named = TRY(named_version(trusted_comment));
  if (!named) {
    return fail(fmt::format("The update signature names no version, so the package cannot be taken for version {}",
                            offered));
  }
  auto signed_version = parse_release_version(*named);
  if (!signed_version) return fail(fmt::format("The update signature's version {} is not a semantic version", *named));
  auto offered_version = parse_release_version(offered);
  // An offered version that cannot be parsed counts as a mismatch.
  if (!offered_version || *signed_version != *offered_version) {
    return fail(fmt::format("The update package is signed as version {}, not as the offered version {}", *named,
                            offered));
  }
  auto running_version = parse_release_version(running);
  // Equal is refused too: a package signed as 0.1.7 does not replace a running 0.1.7.
  if (!running_version || *signed_version <= *running_version) {
    return fail(fmt::format("The update package's version {} is not newer than the running version {}", *named,
                            running));
  }
  return {};
}

}  // namespace tavio::app::updater
