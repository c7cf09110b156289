/*
 * Opens the index database without a folder, reporting a failure as an internal error.
 */
#include "commands/page_index.h"

#include "core/app_state.h"

namespace tavio::app {

AppResult<Indexer> open_page_index(AppState& state) {
  return TRY_MAP(Indexer::open_without_folder(state.db_path),
                 AppError::as(AppError::Kind::Internal, "Failed to open indexer"));
}

}  // namespace tavio::app
