#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "json/value.h"

// What the page's updater commands need of the self-updater: check the feed,
// download and verify a package, install it. The bridge's updater plugin
// calls it from worker threads, one call at a time per pending update.
namespace tavio::app {

// One step of a download, as the page's progress channel receives it.
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length{};  // Started: the package's size when the server told it
  std::uint64_t chunk_length = 0;               // Progress: bytes received since the last event
};

using DownloadProgress = std::function<void(const DownloadEvent&)>;

// A newer version that the feed offers.
class PendingUpdate {
 public:
  virtual ~PendingUpdate() = default;

  virtual std::string current_version() const = 0;
  virtual std::string version() const = 0;
  virtual std::optional<std::string> date() const = 0;   // the feed's publication date
  virtual std::optional<std::string> notes() const = 0;  // the release notes
  virtual json::Value raw_feed() const = 0;              // the feed document as read

  // Fetches the package and checks its signature; keeps it for `install`.
  virtual Result<> download(const DownloadProgress& progress) = 0;
  // Installs the package that `download` kept; fails when there is none.
  virtual Result<> install() = 0;
};

class Updater {
 public:
  virtual ~Updater() = default;
  // Reads the feed; no value when it offers nothing newer.
  virtual Result<std::unique_ptr<PendingUpdate>> check() = 0;
};

}  // namespace tavio::app
