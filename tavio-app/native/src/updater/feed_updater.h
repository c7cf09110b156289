#pragma once

#include <filesystem>
#include <memory>

#include "base/error.h"
#include "context/application_config.h"
#include "updater/self_update.h"
#include "updater/updater.h"

namespace tavio::app {

// The self-updater's settings from the application's configuration: its
// feed, its public key and its version.
updater::UpdaterSettings updater_settings(const ApplicationConfig& config);

// The page's updater commands over the self-updater: the feed is read on
// each check, and an offered update installs over `program`, or where it
// could not be found, fails with that error.
std::shared_ptr<Updater> make_feed_updater(updater::UpdaterSettings settings, Result<std::filesystem::path> program);

// The file of the running program, symbolic links resolved.
Result<std::filesystem::path> running_program();

}  // namespace tavio::app
