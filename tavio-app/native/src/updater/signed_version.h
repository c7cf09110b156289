#pragma once

#include <string_view>

#include "base/error.h"

// A release's signature binds its package to one version: the signed
// trusted comment carries a `version:` field beside minisign's own, as in
// "timestamp:1700000000\tfile:tavio\tversion:0.2.0" (fields apart by tabs or
// blanks). The feed is not signed, so without this an older signed package
// could be offered under any newer version number.
namespace tavio::app::updater {

// Fails unless the comment names exactly one version, and that version is
// the `offered` one and newer than the `running` one.
Result<void> check_signed_version(std::string_view trusted_comment, std::string_view offered,
                                  std::string_view running);

}  // namespace tavio::app::updater
