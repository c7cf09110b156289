#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "access/command_access.h"
#include "assets/asset_store.h"
#include "base/error.h"
#include "context/application_config.h"
#include "context/semver.h"
#include "context/window_icon.h"

// Everything the shell needs before it opens a window, built once at
// start-up from constant data and read-only afterwards.
namespace tavio::app {

struct PackageIdentity {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct AppContext {
  ApplicationConfig config;
  PackageIdentity package;
  RgbaImage default_window_icon;
  // No tray icon (the tray makes its own) and no plugin page scripts.
  std::shared_ptr<const AccessAuthority> access;
  AssetStore assets;
};

// The context of this build. Fails only when a fixed value does not parse
// or the update feed is not https.
Result<AppContext> build_app_context();

// The same over a given configuration and asset table.
Result<AppContext> build_app_context(ApplicationConfig config, const AssetTable& assets);

}  // namespace tavio::app
