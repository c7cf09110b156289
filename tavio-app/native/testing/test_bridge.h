#pragma once

#include <memory>

#include "bridge/bridge_core.h"
#include "context/app_context.h"

namespace tavio::testing {

// A bridge with this build's access list over `commands`, for a shell run
// in a test; no updater unless one is given.
inline std::shared_ptr<app::BridgeCore> make_bridge(app::Shell& shell, app::WorkerPool& pool,
                                                    app::CommandHandler commands,
                                                    std::shared_ptr<app::Updater> updater = nullptr) {
  auto context = app::build_app_context();
  if (!context) std::abort();
  return std::make_shared<app::BridgeCore>(app::BridgeParts{
      .access = context->access,
      .app_commands = std::move(commands),
      .shell = &shell,
      .pool = &pool,
      .updater = std::move(updater),
      .app_version = context->config.version,
  });
}

}  // namespace tavio::testing
