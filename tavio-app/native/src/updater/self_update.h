#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "json/value.h"
#include "updater/feed.h"
#include "updater/https_fetch.h"

// The self-updater: asks the configured feed for a newer version, downloads
// its package for this platform, verifies the package's minisign signature
// against the configured key, and puts the new program file in place of the
// running one. Nothing is written before the signature has verified.
namespace tavio::app::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // feed addresses, https only, tried in order
  std::string pubkey;                  // Base64 of the minisign public key's text
  std::string current_version;         // of the running program
  std::string platform = std::string(current_platform());
  std::chrono::milliseconds timeout{std::chrono::minutes(5)};  // per request
  // PEM certificates trusted instead of the system's: a test's own server.
  std::optional<std::string> trusted_certificates{};
  // Plain http to the loopback host allowed too (127.0.0.1, [::1] or
  // localhost): a local service's feed.
  bool insecure_transport = false;
};

// A newer version that the feed offers.
struct Update {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  FeedPackage package;
  json::Value feed;  // the whole document as read
};

// A downloaded package whose signature has verified; only download() makes one.
class VerifiedPackage {
 public:
  const std::string& bytes() const { return bytes_; }

 private:
  explicit VerifiedPackage(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;
  friend Result<VerifiedPackage> download(const UpdaterSettings&, const Update&, const FetchProgress&);
};

// None when the feed's version is not newer than the running one. A feed
// address that is not https fails before anything is sent, unless the
// settings allow plain http to the loopback host and it is one; the package
// address must pass the same rule, and so must every redirect of either.
Result<std::optional<Update>> check(const UpdaterSettings& settings);

// Reports each received chunk to `progress`; fails when the signature does
// not verify against the configured key.
Result<VerifiedPackage> download(const UpdaterSettings& settings, const Update& update, const FetchProgress& progress);

// Writes the package beside `program` (symbolic links followed), with the
// program file's mode, and renames it over the program file: a reader sees
// the old or the new program, never a part of one.
Result<void> install(const VerifiedPackage& package, const std::filesystem::path& program);

}  // namespace tavio::app::updater
