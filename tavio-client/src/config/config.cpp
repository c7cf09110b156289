/*
 * Moves settings between a Config value and a JSON file whose path is worked out anew on each load
 * and save. A missing file gives the defaults, while one that can't be read or parsed is an error,
 * so a damaged file is not mistaken for an absent one.
 */
#include "config/config.h"

#include "base/file_io.h"
#include "base/file_limits.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "config/paths.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace tavio {
namespace {

constexpr std::string_view kDefaultApiBaseUrl = "https://api.tavio.app";

}  // namespace

Config Config::defaults() { return Config{.api_base_url = std::string(kDefaultApiBaseUrl)}; }

Result<Config> Config::load() {
  auto path = TRY(config_file_path());
  auto text = TRY_CONTEXT(read_text_file(path, kSettingsFileLimit),
                          "Failed to read config from " + quote_text(path.native()));
  // Read errors have already returned above, so an empty optional here means that there is no
  // file.
  if (!text) {
    log::info(kConfigLog, "No config found, using defaults");
    return defaults();
  }
  auto config = TRY_CONTEXT(json::decode<Config>(*text), "Failed to parse config JSON");
  log::info(kConfigLog, "Loaded config from {}", quote_text(path.native()));
  return config;
}

Result<void> Config::save() const {
  auto path = TRY(config_file_path());
  if (path.has_parent_path()) {
    TRY(create_folder(path.parent_path()));
  }
  // The path codec writes bytes unchecked, so this has to come before the encoding.
  if (root_folder && !is_valid_utf8(root_folder->native())) return fail("path contains invalid UTF-8 characters");
  TRY(write_file_atomically(path, json::encode_pretty(*this)));
  log::info(kConfigLog, "Saved config to {}", quote_text(path.native()));
  return {};
}

}  // namespace tavio
