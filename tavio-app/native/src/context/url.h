#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavio::app {

// An absolute URL with a host: "scheme://host[:port][/path...]"; an IPv6
// host keeps its brackets ("[::1]").
struct Url {
  std::string scheme;  // lower case
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;  // "/" when none is given
};

Result<Url> parse_url(std::string_view text);

// Plain http to this machine by one of its plain names: 127.0.0.1, [::1] or
// localhost. Nothing else is let through without TLS.
bool is_loopback_http(const Url& url);

}  // namespace tavio::app
