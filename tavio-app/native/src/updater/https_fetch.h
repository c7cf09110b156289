#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

// One GET over HTTPS for the updater: every address, each redirect's too, is
// checked before it is asked (https, or plain http to the loopback host when
// the limits allow it), and the certificate must verify.
namespace tavio::app::updater {

struct FetchLimits {
  std::chrono::milliseconds timeout{std::chrono::minutes(5)};
  std::uint64_t max_bytes = 0;
  // PEM certificates trusted instead of the system's (a test's own server).
  std::optional<std::string> trusted_certificates{};
  // Plain http to the loopback host too: a local service's feed.
  bool loopback_http = false;
};

// Bytes as they arrive: the chunk's size and the announced total, if any.
using FetchProgress = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

// The rule for every address the updater fetches: https, or, with
// `loopback_http`, plain http to 127.0.0.1, [::1] or localhost.
bool allowed_address(std::string_view url, bool loopback_http);

// The body of a 2xx answer, after at most 5 redirects. Another status fails
// with "{what} answered {status}" ("404 Not Found"); a larger body than
// `max_bytes` fails too, and so does a redirect to an address the rule
// refuses, before it is followed.
Result<std::string> fetch_https(std::string_view url, std::string_view what, const FetchLimits& limits,
                                const FetchProgress& progress = {});

}  // namespace tavio::app::updater
