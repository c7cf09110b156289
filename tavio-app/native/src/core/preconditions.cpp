/*
 * Guards that turn a missing sign-in or folder into a command's error.
 */
#include "core/preconditions.h"

namespace tavio::app {

AppResult<void> require_signed_in(const AppState& state) {
  if (!state.api_client->is_authenticated()) return fail(AppError::not_authenticated());
  return {};
}

AppResult<HeldFolder> require_folder(const AppState& state) {
  // The test and the returned folder share one read lock.
  HeldFolder::Guard folder = state.current_folder->read();
  if (!*folder) return fail(AppError::no_folder_selected());
  return HeldFolder(std::move(folder));
}

}  // namespace tavio::app
