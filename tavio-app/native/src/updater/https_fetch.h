#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

// One GET over HTTPS for the updater: plain http is refused (unless the
// limits allow it), also on a redirect, and the certificate must verify.
namespace tavio::app::updater {

struct FetchLimits {
  std::chrono::milliseconds timeout{std::chrono::minutes(5)};
  std::uint64_t max_bytes = 0;
  // PEM certificates trusted instead of the system's (a test's own server).
  std::optional<std::string> trusted_certificates{};
  bool allow_http = false;
};

// Bytes as they arrive: the chunk's size and the announced total, if any.
using FetchProgress = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

bool is_https_url(std::string_view url);

// The body of a 2xx answer. Another status fails with "{what} answered
// {status}" ("404 Not Found"); a larger body than `max_bytes` fails too.
Result<std::string> fetch_https(std::string_view url, std::string_view what, const FetchLimits& limits,
                                const FetchProgress& progress = {});

}  // namespace tavio::app::updater
