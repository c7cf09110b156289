#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.h"
#include "json/record.h"

namespace tavio {

// The settings file config.json in the per-user configuration folder.
struct Config {
  std::optional<std::string> subdomain{};
  std::optional<std::filesystem::path> root_folder{};  // the folder bound at start-up
  std::string api_base_url;
  bool show_debug_logs = false;

  bool operator==(const Config&) const = default;

  // The built-in settings, used when there is no file.
  static Config defaults();

  // Reads the file afresh; the defaults when there is none.
  static Result<Config> load();
  // Rewrites the whole file, atomically, creating its folder when needed.
  Result<void> save() const;

  static constexpr std::string_view json_name = "Config";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("subdomain", &Config::subdomain),
        json::field("root_folder", &Config::root_folder),
        json::field("api_base_url", &Config::api_base_url),
        json::field("show_debug_logs", &Config::show_debug_logs).defaulted(),
    };
  }
};

}  // namespace tavio

// A path in JSON is a string. Writing takes it as it is: callers that may
// hold a path that is not UTF-8 check before encoding.
template <>
struct tavio::json::Codec<std::filesystem::path> {
  static bool read(Reader& r, std::filesystem::path& out) {
    std::string text;
    if (!r.read_string(text)) return false;
    out = std::move(text);
    return true;
  }
  static void write(Writer& w, const std::filesystem::path& path) { w.string(path.native()); }
};
