/*
 * Assembles the start-up context from a configuration and an asset table, checking the fixed
 * values first and returning at the first failure. The overload without arguments supplies this
 * build's own data.
 */
#include "context/app_context.h"

#include "context/url.h"

#ifndef TAVIO_AUTHORS
#error "TAVIO_AUTHORS is set by the build"
#endif

namespace tavio::app {

Result<AppContext> build_app_context() { return build_app_context(application_config(), embedded_asset_table()); }

Result<AppContext> build_app_context(ApplicationConfig config, const AssetTable& assets) {
  // The parsed address is dropped; the call is there to reject a malformed one.
  TRY_CONTEXT(parse_url(config.build.dev_url), "Invalid development server address");
  TRY(check_updater_settings(config.updater));
  SemVer version = TRY(parse_semver(config.version));
  ManifestMap manifests = permission_manifests();
  CommandAccessList list =
      TRY_CONTEXT(resolve_access(manifests, main_window_capability()), "Invalid command access list");

  // The product name is copied here because config is moved into the result below.
  PackageIdentity package{
      .name = config.product_name,
      .version = std::move(version),
      .authors = TAVIO_AUTHORS,
      .description = "Native desktop application for Tavio CMS",
      .package_name = "tavio-app",
  };
  // The manifests can be moved now that resolve_access has read them.
  auto access = std::make_shared<const AccessAuthority>(std::move(manifests), std::move(list));
  return AppContext{std::move(config), std::move(package), default_window_icon(), std::move(access),
                    AssetStore(assets)};
}

}  // namespace tavio::app
