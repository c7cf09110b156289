#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavio::app {

// An absolute URL with a host: "scheme://host[:port][/path...]".
struct Url {
  std::string scheme;  // lower case
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;  // "/" when none is given
};

Result<Url> parse_url(std::string_view text);

}  // namespace tavio::app
