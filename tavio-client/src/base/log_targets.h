#pragma once

#include <string_view>

// The log targets, one per part of the program; a log filter names them
// ("tavio_client::syncer=debug").
namespace tavio {

inline constexpr std::string_view kApiLog = "tavio_client::api::client";
inline constexpr std::string_view kAuthLog = "tavio_client::auth";
inline constexpr std::string_view kConfigLog = "tavio_client::config";
inline constexpr std::string_view kIndexerLog = "tavio_client::indexer";
inline constexpr std::string_view kSchemaLog = "tavio_client::schema";
inline constexpr std::string_view kSyncerLog = "tavio_client::syncer";
inline constexpr std::string_view kWatcherLog = "tavio_client::watcher";

inline constexpr std::string_view kAppLog = "app_lib";
inline constexpr std::string_view kCommandsLog = "app_lib::commands";
inline constexpr std::string_view kShellLog = "app_lib::shell";
inline constexpr std::string_view kTrayLog = "app_lib::tray";

}  // namespace tavio
