#include "commands/page_index.h"

#include "core/app_state.h"

namespace tavio::app {

AppResult<Indexer> open_page_index(AppState& state) {
  std::filesystem::path folder = state.current_folder->get().value_or(".");
  return TRY_MAP(Indexer::open(state.db_path, folder), AppError::as(AppError::Kind::Internal, "Failed to open indexer"));
}

}  // namespace tavio::app
