#include "commands/page_index.h"

#include "core/app_state.h"

namespace tavio::app {

std::expected<Indexer, AppError> open_page_index(AppState& state) {
  std::filesystem::path folder = state.current_folder->get().value_or(".");
  auto index = Indexer::open(state.db_path, folder);
  if (!index) return std::unexpected(AppError::internal("Failed to open indexer: " + index.error().message()));
  return std::move(*index);
}

}  // namespace tavio::app
